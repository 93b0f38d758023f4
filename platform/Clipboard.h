#pragma once
// The system clipboard's plain text, as ANSI text. The program uses QtClipboard.
#include <string>

namespace corvane {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The text on the clipboard; empty when it holds no text or cannot be read.
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
};

} // namespace corvane
