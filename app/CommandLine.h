#pragma once
// The program's command line as one text, as the start-up reads it: each switch is found by a
// substring search anywhere in the text.
//   "/#NAME#"     named instance (exact case)
//   "/CMD_SEP=n"  parameter separator: the character with code n (any case)
//   "/KP2EVENTS"  key capture reports presses and releases (any case)
//   "-HIDEPRG"    creates the hidden-mode marker HIDEPRG.TXT (exact case)
//   "-CORRUPT"    no display notice (exact case)
//   "/CFG"        the keyboard window opens in configuration mode (any case)
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class CommandLine {
public:
    explicit CommandLine(std::string text = {});
    // The arguments after the program's name, joined by blanks.
    static CommandLine fromArguments(const std::vector<std::string>& arguments);

    const std::string& text() const { return m_text; }

    // Whether the text holds "/#" at all: such a start never tests for other copies.
    bool namesInstance() const;
    // The instance name as written between "/#" and the next "#" (at least one character
    // after "/#"), blanks around it removed; nothing when "/#" is missing or not closed.
    std::optional<std::string> instanceName() const;
    // Why the instance name cannot be used, or empty when it can (or none is given): a
    // "/#" without its closing "#", or a name that would reach outside the configuration root.
    std::string instanceNameError() const;

    // The separator code from "/CMD_SEP=": the number read from the three characters after
    // the "=", rounded; nothing when the switch is missing, those characters hold no digit,
    // or the code is outside 0..255 (the separator then stays as it is).
    std::optional<int> separatorCode() const;

    bool twoKeyEvents() const;       // "/KP2EVENTS"
    bool hideProgram() const;        // "-HIDEPRG"
    bool noDisplayNotice() const;    // "-CORRUPT"
    bool keyboardConfigMode() const; // "/CFG"

private:
    bool containsAnyCase(const std::string& upperNeedle) const;

    std::string m_text;
    std::string m_upper;
};

} // namespace corvane
