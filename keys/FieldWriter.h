#pragma once
// The field writer: puts a text straight into a text field of another program's window, or
// presses one of its buttons, without touching the keyboard focus ({TX_FIELD[ and
// {CLICK_BUTTON[). The window is the first visible top-level window, front to back, whose row
// "<window id>,<title>" contains the given title in any letter case (the id's digits count, an
// empty title takes the frontmost window). Its fields and its buttons are numbered 1, 2, ... per
// kind in the order of the window's accessibility tree, as the field finder lists them. Texts
// are ANSI. Built on the WindowSystem (keys/WindowFieldWriter); tests use
// tests/support/RecordingFieldWriter.h.
#include <string>

namespace corvane {

class FieldWriter {
public:
    // The text that makes SEND_TO_FIELD press a button instead of writing (exactly so).
    static constexpr const char* CLICK_BUTTON = "[[CLICKBUTTON]]";

    virtual ~FieldWriter() = default;
    // Replaces the whole text of field n of the window; true when it was written.
    virtual bool writeField(const std::string& title, int n, const std::string& text) = 0;
    // Presses button n of the window; true when it was pressed.
    virtual bool clickButton(const std::string& title, int n) = 0;

    // SEND_TO_FIELD(WIN_TITLE, WIN_CTRL_ID, TEXT_TO_WRITE): presses button id when the text is
    // exactly "[[CLICKBUTTON]]", otherwise writes the text into field id. Failures are ignored.
    void SEND_TO_FIELD(const std::string& title, int id, const std::string& text) {
        if (text == CLICK_BUTTON)
            clickButton(title, id);
        else
            writeField(title, id, text);
    }
};

} // namespace corvane
