#pragma once
// The system clipboard's plain text, as ANSI text. The program uses QtClipboard.
#include <chrono>
#include <functional>
#include <string>

namespace corvane {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The text on the clipboard; empty when it holds no text or cannot be read.
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
    // Puts the text on the clipboard for one paste: runs paste (the keys that make the focused
    // program read the clipboard) and returns once a program has read the text, or once the
    // bound has passed; true when it was read. While it waits only the clipboard's own requests
    // are answered: no timer, socket or input event of this program runs.
    virtual bool offerForPaste(const std::string& text, const std::function<void()>& paste,
                               std::chrono::milliseconds bound) {
        (void)bound;
        setText(text);
        paste();
        return true;
    }
};

} // namespace corvane
