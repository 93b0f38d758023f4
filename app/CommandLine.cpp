/*
 * Holds the command line as one text and finds each switch by substring search. An upper-cased
 * copy of the same length sits alongside it, so case-insensitive switches are found in the copy
 * and their values are read from the original at the same offset.
 */
#include "app/CommandLine.h"

#include "pipeline/Numbers.h"

#include <algorithm>

namespace corvane {

namespace {
// Only a to z are changed and every other byte stays, so the result is exactly as long as the
// input and offsets found in it hold in the original.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Removes spaces only, not tabs; a text of nothing but spaces gives an empty string.
std::string trimBlanks(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}
} // namespace

CommandLine::CommandLine(std::string text) : m_text(std::move(text)), m_upper(upperAscii(m_text)) {}

// Joined by single blanks; an empty argument after the first still adds its blank, so {"a", "",
// "b"} gives "a  b".
CommandLine CommandLine::fromArguments(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty())
            text += ' ';
        text += a;
    }
    return CommandLine(std::move(text));
}

bool CommandLine::namesInstance() const {
    return m_text.find("/#") != std::string::npos;
}

std::optional<std::string> CommandLine::instanceName() const {
    const auto p = m_text.find("/#");
    if (p == std::string::npos)
        return std::nullopt;
    // The closing "#" is looked for from the second character of the name on, so the name
    // holds at least one character ("/##a#" names "#a").
    const auto q = m_text.find('#', p + 3);
    if (q == std::string::npos)
        return std::nullopt;
    // A name of blanks only, as in "/# #", gives an empty string rather than nothing, and
    // instanceNameError accepts it.
    return trimBlanks(m_text.substr(p + 2, q - p - 2));
}

std::string CommandLine::instanceNameError() const {
    if (!namesInstance())
        return {};
    const auto name = instanceName();
    if (!name)
        return "The instance name is not closed: write it as /#NAME# (for example /#Line2#).";
    if (name->find('/') != std::string::npos || name->find('\\') != std::string::npos ||
        name->find("..") != std::string::npos)
        return "The instance name \"" + *name +
               "\" cannot hold \"/\", \"\\\" or \"..\": it names a folder "
               "beside the configuration folder.";
    return {};
}

std::optional<int> CommandLine::separatorCode() const {
    static const std::string kSwitch = "/CMD_SEP=";
    const auto p = m_upper.find(kSwitch);
    if (p == std::string::npos)
        return std::nullopt;
    // Up to three characters are taken from m_text at the offset found in m_upper; fewer are taken
    // near the end of the text, and only one of them needs to be a digit.
    const std::string digits = m_text.substr(p + kSwitch.size(), 3);
    if (std::none_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int whole = toWhole(readNumber(digits));
    if (whole < 0 || whole > 255)
        return std::nullopt;
    return whole;
}

// The needle must already be upper case, since only m_upper is searched.
bool CommandLine::containsAnyCase(const std::string& upperNeedle) const {
    return m_upper.find(upperNeedle) != std::string::npos;
}

bool CommandLine::twoKeyEvents() const {
    return containsAnyCase("/KP2EVENTS");
}
// -HIDEPRG and -CORRUPT are searched in m_text, so their case must be exact.
bool CommandLine::hideProgram() const {
    return m_text.find("-HIDEPRG") != std::string::npos;
}
bool CommandLine::noDisplayNotice() const {
    return m_text.find("-CORRUPT") != std::string::npos;
}
bool CommandLine::keyboardConfigMode() const {
    return containsAnyCase("/CFG");
}

} // namespace corvane
