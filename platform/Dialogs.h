#pragma once
// Modal dialogs of the windowing runtime: message box, input box, file, colour and font choosers.
// The program uses QtDialogs; tests script the answers (ScriptedDialogs), so none ever blocks.
#include "platform/qt/TextFont.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// Message box styles and answers, with the runtime's numbers.
namespace MsgBox {
enum Style : int {
    OkOnly = 0,
    OkCancel = 1,
    YesNoCancel = 3,
    YesNo = 4,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64
};
enum Answer : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };
} // namespace MsgBox

// A font as the font dialog shows and returns it (a dialog may give no name or a size of 0).
using FontChoice = TextFont;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Texts are ANSI. Returns one of MsgBox::Answer.
    virtual int messageBox(const std::string& text, int style, const std::string& title) = 0;
    // Returns the entered text, or the empty text on Cancel. Positions in twips; below 1 = centred.
    virtual std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                                 int leftTwips = 0, int topTwips = 0, bool masked = false) = 0;
    // The program's own text prompt (SHOW_INPUT_BOX): modal, topmost, the program's events served
    // meanwhile; positions and sizes in twips, a value below 1 asks for the default (a width
    // below 1 keeps the previous call's width). Returns the text with every CR and LF removed,
    // or the empty text on Cancel. Without a box of the program's own, the runtime's input box.
    virtual std::string SHOW_INPUT_BOX(const std::string& prompt, const std::string& title,
                                       const std::string& defaultText, int leftTwips, int topTwips, int heightTwips,
                                       int widthTwips) {
        (void)heightTwips;
        (void)widthTwips;
        return inputBox(prompt, title, defaultText, leftTwips, topTwips);
    }
    // A chosen file's local path, or empty when cancelled.
    virtual std::string fileOpen(const std::string& title, const std::string& filter,
                                 const std::string& initialDir) = 0;
    virtual std::string fileSave(const std::string& title, const std::string& filter,
                                 const std::string& initialDir) = 0;
    // A colour as the runtime writes it (&H00BBGGRR), or nothing when cancelled.
    virtual std::optional<uint32_t> colour(uint32_t initial) = 0;
    // The input box telling Cancel (nothing) from an empty OK (the empty text).
    virtual std::optional<std::string> inputBoxOrCancel(const std::string& prompt, const std::string& title,
                                                        const std::string& defaultText) {
        std::string text = inputBox(prompt, title, defaultText);
        if (text.empty())
            return std::nullopt;
        return text;
    }
    // The font dialog with its effects (strikethrough, underline); nothing when cancelled.
    virtual std::optional<FontChoice> font(const FontChoice&) { return std::nullopt; }
};

} // namespace corvane
