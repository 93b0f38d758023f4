/*
 * A fake desktop: tests lay out windows by id with a title, rectangle, owner pid and client host,
 * and can give a window a form of numbered fields and buttons. Every call the program makes reads
 * or updates these public maps, and its requests are recorded for the test to check: titles asked
 * for, on-top, taskbar and frame flags, field texts and button presses. The stacking list sets the
 * front-to-back order used by both topLevelWindows and the title search.
 */
#pragma once
#include "platform/WindowSystem.h"

#include <algorithm>
#include <map>
#include <vector>

namespace corvane::test {

// A desktop the test lays out: windows with titles, rectangles and owners, one of them active.
// Activation by title matches as the real one does and makes the window active.
class FakeWindowSystem : public WindowSystem {
public:
    struct Window {
        std::string title;
        WindowRect rect;
        int64_t pid = 1000;
        std::string className;
        std::string machine; // the host its client names, empty for none
    };
    std::map<WindowId, Window> windows;
    // The front entry is the most recently added or activated window; activate moves a window to
    // the front without removing the others.
    std::vector<WindowId> stacking; // front to back
    // Zero means no window is active; findByTitle also returns zero when nothing matches.
    WindowId active = 0;
    std::vector<std::string> activations; // titles asked for, in order
    std::map<WindowId, bool> onTop, skipTaskbar;
    std::map<WindowId, bool> frameResizable; // the last frame functions asked for

    // A new window goes to the front of the stacking order but does not become active; only
    // activate or activateByTitle changes active.
    void addWindow(WindowId id, std::string title, WindowRect rect = {}, int64_t pid = 1000, std::string machine = {}) {
        windows[id] = Window{std::move(title), rect, pid, {}, std::move(machine)};
        stacking.insert(stacking.begin(), id);
    }

    WindowId foregroundWindow() override { return active; }
    Activation activateByTitle(const std::string& title) override {
        activations.push_back(title);
        const WindowId w = findByTitle(title);
        // An unknown title gives id zero, and the short-circuit then skips activate, so the result
        // is {0, false} and active is left as it was.
        return Activation{w, w && activate(w)};
    }
    std::string windowTitle(WindowId w) override {
        auto it = windows.find(w);
        return it == windows.end() ? std::string() : it->second.title;
    }
    bool activate(WindowId w) override {
        // An unknown id leaves both active and the stacking order as they were.
        if (!windows.count(w))
            return false;
        active = w;
        std::erase(stacking, w);
        stacking.insert(stacking.begin(), w);
        return true;
    }
    std::vector<TopLevelWindow> topLevelWindows() override {
        std::vector<TopLevelWindow> out;
        for (WindowId w : stacking)
            out.push_back({w, windows[w].title, windows[w].className});
        return out;
    }
    std::optional<WindowRect> windowRect(WindowId w) override {
        auto it = windows.find(w);
        if (it == windows.end())
            return std::nullopt;
        return it->second.rect;
    }
    void setAlwaysOnTop(WindowId w, bool on) override { onTop[w] = on; }
    void setSkipTaskbar(WindowId w, bool on) override { skipTaskbar[w] = on; }
    // Only the resizable flag is kept; the second flag is accepted and ignored.
    void setFrameFunctions(WindowId w, bool resizable, bool) override { frameResizable[w] = resizable; }
    int64_t windowProcessId(WindowId w) override {
        auto it = windows.find(w);
        return it == windows.end() ? 0 : it->second.pid;
    }
    std::string windowClientMachine(WindowId w) override {
        auto it = windows.find(w);
        return it == windows.end() ? std::string() : it->second.machine;
    }

    // Fields and buttons of a window as its accessibility shows them (numbered from 1); a window
    // without a form, or with accessible false, answers nothing.
    struct Form {
        bool accessible = true;
        std::vector<std::string> fieldNames;
        std::vector<std::string> fieldTexts; // what was written into each field
        std::vector<std::string> buttons;    // captions
        std::vector<int> presses;            // numbers of the buttons pressed, in order
    };
    std::map<WindowId, Form> forms;
    // This counts every call, including those for windows without a form or with an inaccessible
    // one.
    int controlQueries = 0; // calls of windowControls

    // Field names are numbered from 1, e.g. fields = 2 gives "Field 1" and "Field 2", each with an
    // empty text, matching the 1-based numbers windowControls hands out.
    Form& addForm(WindowId w, int fields, std::vector<std::string> buttons) {
        Form& f = forms[w];
        for (int i = 1; i <= fields; ++i)
            f.fieldNames.push_back("Field " + std::to_string(i));
        f.fieldTexts.assign(static_cast<size_t>(fields), std::string());
        f.buttons = std::move(buttons);
        return f;
    }
    ForeignControls windowControls(WindowId w, ControlKind kind) override {
        ++controlQueries;
        ForeignControls out;
        auto it = forms.find(w);
        if (it == forms.end() || !it->second.accessible)
            return out;
        out.accessible = true;
        const auto& names = kind == ControlKind::Field ? it->second.fieldNames : it->second.buttons;
        for (size_t i = 0; i < names.size(); ++i)
            out.controls.push_back({static_cast<int>(i) + 1, names[i]});
        return out;
    }
    bool setFieldText(WindowId w, int n, const std::string& text) override {
        auto it = forms.find(w);
        // n is 1-based, so n = 1 writes fieldTexts[0]; zero, negative or too-high numbers fail
        // without changing anything.
        if (it == forms.end() || !it->second.accessible || n < 1 ||
            static_cast<size_t>(n) > it->second.fieldTexts.size())
            return false;
        it->second.fieldTexts[static_cast<size_t>(n) - 1] = text;
        return true;
    }
    bool pressButton(WindowId w, int n) override {
        auto it = forms.find(w);
        if (it == forms.end() || !it->second.accessible || n < 1 || static_cast<size_t>(n) > it->second.buttons.size())
            return false;
        it->second.presses.push_back(n);
        return true;
    }

private:
    // Only ASCII A to Z are folded, so the title comparison ignores case for those letters alone.
    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    // An exact match ranks above a prefix match: the first pass looks for an exact
    // case-insensitive title, front to back. Only if that finds nothing does the second pass take
    // the frontmost title that starts with the text. An empty text matches only a window whose
    // title is empty.
    WindowId findByTitle(const std::string& title) {
        const std::string t = lower(title);
        for (WindowId w : stacking)
            if (lower(windows[w].title) == t)
                return w;
        for (WindowId w : stacking)
            if (!t.empty() && lower(windows[w].title).starts_with(t))
                return w;
        return 0;
    }
};

} // namespace corvane::test
