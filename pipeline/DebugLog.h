#pragma once
// ADD_DEBUG: one entry per received line, command and send, in the main window's debugger list
// (LST_DEBUG) and, while the debugger window is open, in that window's list; each list keeps
// its last 100 entries. An entry shows at most kMaxShownText characters of its text (and their
// codes): a longer text is shown cut, followed by its length, so the lists stay small whatever
// the lines (100 routed lines of 1 MiB would otherwise hold half a gigabyte).
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

class Clock;
class ControlSet;
class DebuggerWindowList;
struct ProgramState;

class DebugLog {
public:
    static constexpr int kMaxEntries = 100;
    static constexpr size_t kMaxShownText = 1024;

    DebugLog(ControlSet& main, ProgramState& state, const Clock& clock);

    // The debugger window registers while open (null when it closes).
    void setDebuggerWindow(DebuggerWindowList* window) { m_window = window; }

    void ADD_DEBUG(std::string_view text, std::string_view label);

    // The entry as ADD_DEBUG writes it, for the given form (true = HEX) and date-time text; a text
    // longer than kMaxShownText is cut there and followed by "... (N characters)".
    static std::string formatEntry(std::string_view text, std::string_view label, bool hex, std::string_view stamp);
    // " [DD-MM-YYYY HH:MM:SS]" at the clock's current time.
    std::string stamp() const;

private:
    ControlSet& m_main;
    ProgramState& m_state;
    const Clock& m_clock;
    DebuggerWindowList* m_window = nullptr;
    mutable long long m_stampSecond = -1;
    mutable std::string m_stampText;
};

} // namespace corvane
