#pragma once
// What the command language uses of the keyboard window F_KEYBOARD and its editor F_CTRL: the
// keys B_TOUCH (index = the key's number from 0; Caption = the key's text, Visible, BackColor),
// loading a named layout and saving the current one. The keyboard window's own work implements
// this; tests use tests/support/FakeKeyboardWindowServices.h.
#include <string>

namespace corvane {

class Control;

class KeyboardWindowServices {
public:
    virtual ~KeyboardWindowServices() = default;
    // Count of the B_TOUCH array (indexes 0..count-1).
    virtual int B_TOUCH_Count() = 0;
    // Key i; null for a key removed from the middle of the array.
    virtual Control* B_TOUCH(int i) = 0;
    // F_CTRL.B_LOAD_CFG(CFG_NAME): replaces the keys with the layout's files of the instance
    // folder (a name without files leaves only the first key, bearing that name).
    virtual void B_LOAD_CFG(const std::string& name) = 0;
    // F_CTRL.B_SAVENOW_CFG_Click: saves the current layout under its current name, every key
    // (hidden ones too) keeping its record.
    virtual void B_SAVENOW_CFG_Click() = 0;
};

} // namespace corvane
