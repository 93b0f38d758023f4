#pragma once
// The program's loaded windows as the button commands walk them: the test adds button windows
// (AFF_B_NO, B_ACTION, INP_B_TXT) and windows without a button number, then reads back their
// visibility, captions and colours. INP_B_TXT's change relabels B_ACTION, as a button does.
#include "buttons/ButtonServices.h"
#include "platform/controls/ControlSet.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

class FakeButtonServices : public ButtonServices {
public:
    struct Window {
        ControlSet controls;
        bool visible = true;
    };
    std::vector<std::unique_ptr<Window>> windows;

    // A button window numbered by the caption (as written, "01" included).
    Window& addButton(const std::string& number, const std::string& caption) {
        Window& w = add();
        w.controls.add("AFF_B_NO", Control::Kind::Label).setText(number);
        Control& action = w.controls.add("B_ACTION", Control::Kind::Button);
        action.setText(caption);
        Control& stored = w.controls.add("INP_B_TXT", Control::Kind::TextBox);
        stored.setText(caption);
        stored.setHandler([&action, &stored] { action.setText(stored.text()); });
        return w;
    }
    // A window without a button number (the main window, an editor...).
    Window& addOtherWindow() {
        Window& w = add();
        w.controls.add("B_ACTION", Control::Kind::Button).setText("other");
        return w;
    }
    Window& button(size_t position) { return *windows.at(position); }
    std::string caption(size_t position) { return button(position).controls.get("B_ACTION").text(); }
    std::string stored(size_t position) { return button(position).controls.get("INP_B_TXT").text(); }

    int loadedWindowCount() override { return static_cast<int>(windows.size()); }
    ControlSet* loadedWindow(int i) override {
        return i >= 0 && i < loadedWindowCount() ? &windows[static_cast<size_t>(i)]->controls : nullptr;
    }
    void setWindowVisible(int i, bool visible) override {
        if (i >= 0 && i < loadedWindowCount())
            windows[static_cast<size_t>(i)]->visible = visible;
    }

private:
    Window& add() {
        windows.push_back(std::make_unique<Window>());
        return *windows.back();
    }
};

} // namespace corvane::test
