#pragma once
// The keyboard output the router and the keystroke keywords use: the keystroke engine
// API_SEND_KEYS and the key sender in brace notation ("{ENTER}", "+a", "{TAB 3}"...), used
// when the engine is switched off. Built by the keystroke work on the KeySynth seam; tests
// use tests/support/RecordingKeyboardOutput.h.
#include <string>

namespace corvane {

class KeyboardOutput {
public:
    virtual ~KeyboardOutput() = default;
    // Types the line through the keystroke engine; the engine leaves its key stream in the line.
    virtual void API_SEND_KEYS(std::string& line) = 0;
    // Types the text in the key sender's brace notation; false (nothing typed) for a word it
    // does not know. With wait, returns once the keys are processed.
    virtual bool sendKeys(const std::string& text, bool wait) = 0;
    // One raw key event (keybd_event): virtual-key code, scan code, flags (2 = key up).
    virtual void keybdEvent(int virtualKey, int scanCode, int flags) = 0;
    // Whether one of the program's own windows has the focus: neither way of typing types then
    // (the keyboard text waits, pipeline/KeyboardQueue).
    virtual bool ownWindowInFront() = 0;
};

} // namespace corvane
