#pragma once
// A person's keyboard for end-to-end tests: a keyboard device of its own (a second master with
// its XTest slave), so its keys come from another device than the core XTest keyboard the
// program types with, and the key capture sees them as a person's.
// Link X11::Xi and X11::Xtst to use it.

namespace corvane::test {

class PersonKeyboard {
public:
    PersonKeyboard();
    ~PersonKeyboard();
    PersonKeyboard(const PersonKeyboard&) = delete;
    PersonKeyboard& operator=(const PersonKeyboard&) = delete;

    bool ready() const { return m_device != nullptr; }
    // Presses and releases the key that gives the keysym in the present keymap.
    void tap(unsigned long keysym);

private:
    void* m_display = nullptr; // Display*
    void* m_device = nullptr;  // XDevice*
    int m_master = 0;
};

} // namespace corvane::test
