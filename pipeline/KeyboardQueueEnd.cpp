// The keyboard queue at the program's end: every line not reported yet is reported, what is
// dropped told in one message.
#include "pipeline/KeyboardQueue.h"

#include "keys/KeyboardOutput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyboardQueueTexts.h"
#include "pipeline/PipelineServices.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace corvane {

using keyboard_queue::cutText;
using keyboard_queue::linesText;

namespace {

// How long the end waits at most for a window to read the keys of its cut line.
constexpr std::chrono::milliseconds kReadAtEnd{1000};

} // namespace

void KeyboardQueue::programEnds(std::chrono::steady_clock::time_point deadline,
                                std::chrono::steady_clock::time_point finishBy) {
    if (m_ended)
        return;
    m_ended = true;
    KeyboardOutput* keyboard = m_services.keyboard;
    // A stop inside the typing of a text: what its call typed until the stop counts. A call that
    // has sent every key of its text (it waits for the display or runs the loop after its last key)
    // has typed it: its line is not cut.
    bool inFlightSent = false;
    if (m_inFlight != 0) {
        const auto it = m_lines.find(m_inFlight);
        if (it != m_lines.end() && keyboard) {
            it->second.typed += std::max(0, keyboard->typedSoFar() - m_inFlightBefore);
            if (it->second.typed > 0 && it->second.window == 0)
                it->second.window = target();
            inFlightSent = !keyboard->keysLeft();
        }
    }
    // Not inside a typing call (the end came while one yielded): the lines begun go on while they may.
    if (m_inFlight == 0)
        finishBegunLines(keyboard, std::min(deadline, finishBy));
    struct Cut {
        int typed;
        std::uint64_t window;
        std::string text;
    };
    std::vector<Cut> cuts;
    std::optional<Cut> sent; // the line in flight, all of its keys sent
    int notBegun = 0;
    std::vector<std::pair<std::uint64_t, LineDone::Outcome>> outcomes;
    for (const auto& [line, state] : m_lines) {
        if (state.dropped) {
            outcomes.emplace_back(line, LineDone::Outcome::Dropped);
            continue;
        }
        const bool waits = pending(line) || (line == m_inFlight && !inFlightSent);
        if (waits && (state.window != 0 || state.typed > 0)) {
            cuts.push_back({state.typed, state.window, lineText(line)});
            outcomes.emplace_back(line, LineDone::Outcome::Dropped);
        } else if (waits && kept(state.from)) {
            outcomes.emplace_back(line, LineDone::Outcome::NotTyped);
        } else if (waits) {
            ++notBegun;
            outcomes.emplace_back(line, LineDone::Outcome::Dropped);
        } else {
            // Everything it handed on was typed; its call is cut short by the end.
            outcomes.emplace_back(line, LineDone::Outcome::Typed);
            if (line == m_inFlight)
                sent = Cut{state.typed, state.window, lineText(line)};
        }
    }
    m_pending.clear();
    m_inFlight = 0;
    // One message for what the end drops: each cut line with how much of it was typed (sent, when
    // its window has not read them all), and the lines not begun.
    std::vector<std::string> parts;
    const auto readBy = std::min(deadline, std::chrono::steady_clock::now() + kReadAtEnd);
    for (const Cut& cut : cuts) {
        const bool read = !keyboard || cut.window == 0 || keyboard->keysRead(cut.window, readBy);
        parts.push_back(read ? cutText(cut.typed)
                             : "1 line cut: " + std::to_string(cut.typed) + " characters sent, not all read");
        m_cutAtEnd.push_back(cutBeforeEndText(cut.typed, true, read, cut.text));
    }
    if (sent && keyboard && sent->window != 0 && !keyboard->keysRead(sent->window, readBy)) {
        parts.push_back("1 line of " + std::to_string(sent->typed) + " characters sent, not all read");
        m_cutAtEnd.push_back(cutBeforeEndText(sent->typed, false, false, sent->text));
    }
    if (notBegun > 0)
        parts.push_back(linesText(notBegun) + " not typed");
    if (!parts.empty()) {
        std::string said;
        for (const std::string& part : parts)
            said += (said.empty() ? "" : "; ") + part;
        said += ": the program ends";
        if (m_services.debug)
            m_services.debug->ADD_DEBUG(said, "KB dropped:");
        std::fprintf(stderr, "selvarin: keyboard text dropped: %s\n", said.c_str());
    }
    for (const auto& [line, outcome] : outcomes)
        report(line, outcome);
    setTimer(0);
}

} // namespace corvane
