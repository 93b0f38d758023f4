// The keyboard queue at the program's end: the line under way is finished where its window takes
// keys, and what the end cuts is told again at the next start.
#include "keys/KeyboardOutput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/PipelineServices.h"
#include "platform/UnloadRequest.h"

#include <algorithm>
#include <thread>

namespace corvane {

namespace {
// How often the end looks again whether a begun line's window takes its keys.
constexpr std::chrono::milliseconds kFinishPoll{5};
// How much of a cut line's text its telling shows.
constexpr size_t kToldText = 60;

// A line's text on one line of the record and the debugger list.
std::string shownText(const std::string& text) {
    std::string shown = text.substr(0, kToldText);
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text.size() > kToldText ? shown + "..." : shown;
}
} // namespace

std::string KeyboardQueue::cutBeforeEndText(int typed, bool cut, bool read, const std::string& text) {
    const std::string n = std::to_string(typed) + " characters";
    const std::string what = !cut   ? "may be cut: " + n + " sent, not all read"
                             : read ? "was cut after " + n
                                    : "was cut after " + n + " sent, not all read";
    return "the last line before the end " + what + ": " + shownText(text);
}

std::string KeyboardQueue::lineText(std::uint64_t line) const {
    if (line == m_inFlight)
        return m_inFlightText;
    const auto it =
        std::find_if(m_pending.begin(), m_pending.end(), [&](const Entry& e) { return e.text.line == line; });
    return it == m_pending.end() ? std::string() : it->text.text;
}

// The text of lines begun before the end goes on into their windows, one after the other, while
// the typing may still finish a line and each window takes its keys (it has the focus, and the
// output lets its held keys go); no line that has not begun is typed. A window that does not take
// them in that time keeps its line cut, and programEnds tells it.
void KeyboardQueue::finishBegunLines(KeyboardOutput* keyboard, std::chrono::steady_clock::time_point until) {
    if (!keyboard)
        return;
    while (!typingMustEnd() && std::chrono::steady_clock::now() < until) {
        const auto begun = std::find_if(m_pending.begin(), m_pending.end(), [&](const Entry& e) {
            const auto it = m_lines.find(e.text.line);
            return it != m_lines.end() && it->second.window != 0 && !it->second.dropped;
        });
        if (begun == m_pending.end())
            return;
        // A rest cut by the stop of the typing stays cut; a target found silent is not waited for.
        if (begun->rest && (begun->rest->stopped || begun->rest->targetSilent))
            return;
        const std::uint64_t window = m_lines[begun->text.line].window;
        if (begun->rest && begun->rest->window == 0)
            begun->rest->window = window;
        if (keyboard->focusedWindow() != window || (begun->rest && !keyboard->heldKeysMayGo(*begun->rest))) {
            std::this_thread::sleep_for(kFinishPoll);
            continue;
        }
        const size_t pick = static_cast<size_t>(begun - m_pending.begin());
        Entry entry = std::move(*begun);
        m_pending.erase(begun);
        const int typedBefore = entry.rest ? entry.rest->typed : 0;
        m_inFlight = entry.text.line;
        m_inFlightBefore = typedBefore;
        m_inFlightText = entry.text.text;
        keyboard->finishLineAtEnd(true);
        type(entry, window);
        keyboard->finishLineAtEnd(false);
        m_inFlight = 0;
        afterTyped(keyboard, std::move(entry), pick, window, typedBefore);
    }
}

void KeyboardQueue::tellCutBeforeStart(const std::vector<std::string>& told) {
    for (const std::string& t : told) {
        m_cutBeforeStart.push_back(t);
        if (m_services.debug)
            m_services.debug->ADD_DEBUG(t, "KB dropped:");
    }
    showMark();
}

} // namespace corvane
