#pragma once
// The keyboard window's keys B_TOUCH as the key commands see them, with the layout loads and
// saves recorded (a save records every key's caption at that moment).
#include "kbwindow/KeyboardWindowServices.h"
#include "platform/controls/ControlSet.h"

#include <string>
#include <vector>

namespace corvane::test {

class FakeKeyboardWindowServices : public KeyboardWindowServices {
public:
    ControlSet keys;
    std::vector<int> removed;                    // indexes passed over (removed keys)
    std::vector<std::string> loads;              // names given to B_LOAD_CFG
    std::vector<std::vector<std::string>> saves; // captions of all keys at each save

    explicit FakeKeyboardWindowServices(int count = 0) {
        for (int i = 0; i < count; ++i)
            keys.add("B_TOUCH", Control::Kind::Label, i).setText("K" + std::to_string(i));
    }
    Control& key(int i) { return keys.get("B_TOUCH", i); }

    int B_TOUCH_Count() override { return static_cast<int>(keys.all().size()); }
    Control* B_TOUCH(int i) override {
        for (int r : removed)
            if (r == i)
                return nullptr;
        return keys.find("B_TOUCH", i);
    }
    void B_LOAD_CFG(const std::string& name) override { loads.push_back(name); }
    void B_SAVENOW_CFG_Click() override {
        std::vector<std::string> captions;
        for (int i = 0; i < B_TOUCH_Count(); ++i)
            captions.push_back(key(i).text());
        saves.push_back(std::move(captions));
    }
};

} // namespace corvane::test
