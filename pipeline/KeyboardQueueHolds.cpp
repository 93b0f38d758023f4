// What the keyboard queue holds and lets go: lines whose window was closed, lines that waited too
// long, why held text waits, and the mark that says so.
#include "pipeline/KeyboardQueue.h"

#include "keys/KeyboardOutput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyboardQueueTexts.h"
#include "pipeline/PipelineServices.h"
#include "platform/Clock.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>
#include <set>

namespace corvane {

using keyboard_queue::cutText;
using keyboard_queue::linesText;

const char* KeyboardQueue::markFor(HeldFor why) {
    switch (why) {
    case HeldFor::PinnedByOther:
        return kPinnedMark;
    case HeldFor::SilentTarget:
        return kNotAnsweringMark;
    case HeldFor::Gap:
    case HeldFor::Answer:
        break;
    }
    return nullptr;
}

// Why held text waits, for the mark: a begun line whose window does not have the focus waits for
// a click (a line for a named window, for that window: noteWindowWait); a line held back for the
// focused window, begun or held at its first key, waits for what the output said (a key another
// window holds comes before a target that does not answer).
void KeyboardQueue::noteWhyRestsWait() {
    m_restAway = false;
    m_restMark = nullptr;
    for (const Entry& e : m_pending) {
        const auto line = m_lines.find(e.text.line);
        const std::uint64_t begun = line == m_lines.end() ? 0 : line->second.window;
        if (begun != 0 && begun != target()) {
            m_restAway = m_restAway || e.text.window != begun;
            continue;
        }
        // A line held at its first key was held for the window its typing was for (named on its
        // rest from its next try on).
        const std::uint64_t window = begun != 0 ? begun : e.rest ? (e.rest->window ? e.rest->window : e.heldIn) : 0;
        const char* mark = e.rest && window != 0 && window == target() ? markFor(e.rest->heldFor) : nullptr;
        if (mark && m_restMark != kPinnedMark)
            m_restMark = mark;
    }
    noteWindowWait();
    for (Entry& e : m_pending)
        if (e.rest && (m_noTarget || m_restAway || m_restMark || m_waitsFor))
            e.waitedLong = true;
}

// A line waits for the window activated for it once the queue no longer activates it again: the
// mark names the window, and the debug log says so once.
void KeyboardQueue::noteWindowWait() {
    const std::uint64_t wanted = windowWanted();
    m_waitsFor = wanted != 0 && !mayReactivate(wanted) ? wanted : 0;
    if (m_waitsFor != 0 && m_waitsFor != m_waitsForSaid && m_services.debug)
        m_services.debug->ADD_DEBUG("for the window " + windowName(m_waitsFor) + ", which does not have the focus",
                                    "KB waiting:");
    m_waitsForSaid = m_waitsFor;
}

std::uint64_t KeyboardQueue::windowWanted() const {
    const std::uint64_t focused = target();
    for (const Entry& e : m_pending) {
        const auto line = m_lines.find(e.text.line);
        const std::uint64_t begun = line == m_lines.end() ? 0 : line->second.window;
        const std::uint64_t wanted = e.text.window;
        if (wanted == 0 || wanted == focused || questionHolds(e) || (begun != 0 && begun != wanted))
            continue;
        return wanted;
    }
    return 0;
}

bool KeyboardQueue::mayReactivate(std::uint64_t window) const {
    if (!m_services.windows || window == 0 || m_focus.own || m_focus.prompt || m_questionFrom != 0)
        return false;
    const auto it = m_reactivations.find(window);
    return it == m_reactivations.end() || it->second.tries < kReactivations;
}

bool KeyboardQueue::reactivate() {
    const std::uint64_t window = windowWanted();
    if (!mayReactivate(window))
        return false;
    Reactivation& again = m_reactivations[window];
    const QDateTime now = m_services.clock ? m_services.clock->now() : QDateTime();
    if (again.last.isValid() && now.isValid() && again.last.msecsTo(now) < kReactivateGapMs)
        return false; // the tick comes back after the gap
    ++again.tries;
    again.last = now;
    return m_services.windows->activate(window);
}

std::string KeyboardQueue::windowName(std::uint64_t window) const {
    return "\"" +
           (m_services.windows ? GET_WINDOW_TEXT(*m_services.windows, window) : "<" + std::to_string(window) + ">") +
           "\"";
}

// Windows destroyed (told by the output as it happens; or found gone now): their begun lines are
// dropped, told with how much was typed. A line all of whose text was typed is merely let go.
void KeyboardQueue::dropGone(KeyboardOutput* keyboard) {
    std::vector<std::uint64_t> drop;
    for (auto& [line, state] : m_lines) {
        if (state.window == 0 || state.dropped)
            continue;
        const bool gone = m_gone.count(state.window) || (keyboard && !keyboard->windowExists(state.window));
        if (!gone)
            continue;
        if (pending(line))
            drop.push_back(line);
        else
            state.window = 0;
    }
    m_gone.clear();
    for (const std::uint64_t line : drop)
        dropLine(line, "its window was closed");
}

// A begun line is dropped when another program's window has had the focus for kMaxWaitSeconds
// (the program's own windows, no window and an open question do not count); a kept line waits.
void KeyboardQueue::dropBegun(KeyboardOutput* keyboard) {
    const QDateTime now = m_services.clock ? m_services.clock->now() : QDateTime();
    const bool counts = target() != 0 && !m_focus.prompt && m_questionFrom == 0;
    std::vector<std::uint64_t> drop;
    for (auto& [line, state] : m_lines) {
        if (state.window == 0 || state.dropped || !pending(line))
            continue;
        if (state.window == target()) {
            state.awayMs = 0;
            state.awayFrom = QDateTime();
            continue;
        }
        if (state.awayFrom.isValid() && now.isValid()) {
            state.awayMs += state.awayFrom.msecsTo(now);
            state.awayFrom = QDateTime();
        }
        if (counts && now.isValid())
            state.awayFrom = now;
        if (state.awayMs > kMaxWaitSeconds * 1000 && !kept(state.from))
            drop.push_back(line);
    }
    for (const std::uint64_t line : drop) {
        const std::uint64_t window = m_lines[line].window;
        dropLine(line, "another window had the focus for 30 s");
        // The window's claims on borrowed keycodes go with its line.
        if (keyboard)
            keyboard->releaseWindow(window);
    }
}

void KeyboardQueue::dropLine(std::uint64_t line, const std::string& why) {
    LineState& state = m_lines[line];
    state.dropped = true;
    m_cutLines.push_back(state.typed);
    if (m_services.debug)
        m_services.debug->ADD_DEBUG(cutText(state.typed) + ": " + why, "KB dropped:");
    std::erase_if(m_pending, [&](const Entry& e) { return e.text.line == line; });
    finishIfDone(line);
}

// A line not begun that has waited longer than kMaxWaitSeconds goes, whole; kept lines wait. A
// line held back for a key another window holds waits for that claim instead (the output bounds
// it), and the lines not begun behind it do not age meanwhile. What the output held back for a
// line that goes is let go with it.
void KeyboardQueue::dropExpired(KeyboardOutput* keyboard) {
    if (m_pending.empty() || !m_services.clock)
        return;
    const QDateTime now = m_services.clock->now();
    const auto pinned = [](const Entry& e) { return e.rest && e.rest->heldFor == HeldFor::PinnedByOther; };
    const bool claimWaits = std::any_of(m_pending.begin(), m_pending.end(), pinned);
    std::set<std::uint64_t> lines;
    std::set<std::uint64_t> heldFor;    // windows the output holds keys back for, for lines that go
    std::set<std::uint64_t> forWindows; // the windows activated for lines that go
    for (Entry& e : m_pending) {
        const LineState& state = m_lines[e.text.line];
        if (state.window != 0 || kept(state.from))
            continue;
        if (claimWaits) {
            if (!pinned(e))
                e.since = now;
            continue;
        }
        if (e.since.msecsTo(now) > kMaxWaitSeconds * 1000) {
            lines.insert(e.text.line);
            // Not asked again yet since it was held: held for the window its typing was for then
            // (whatever window has the focus now).
            const std::uint64_t window = e.rest ? (e.rest->window ? e.rest->window : e.heldIn) : 0;
            if (window != 0)
                heldFor.insert(window);
            if (e.text.window != 0)
                forWindows.insert(e.text.window);
        }
    }
    if (lines.empty())
        return;
    // A line goes whole: its "{TX_KEYB[" text with it.
    std::erase_if(m_pending, [&](const Entry& e) { return lines.count(e.text.line) > 0; });
    if (keyboard)
        for (const std::uint64_t window : heldFor)
            keyboard->dropHeldKeys(window);
    m_droppedLines += static_cast<int>(lines.size());
    if (m_services.debug) {
        std::string windows;
        for (const std::uint64_t window : forWindows)
            windows += (windows.empty() ? " for the window " : ", ") + windowName(window);
        m_services.debug->ADD_DEBUG(linesText(static_cast<int>(lines.size())) + " waited over 30 s" + windows +
                                        (m_focus.own ? " with an own window in front" : "") + ": not typed",
                                    "KB dropped:");
    }
    for (const std::uint64_t line : lines) {
        m_lines[line].dropped = true;
        finishIfDone(line);
    }
}

// The mark says why text waits (a click into the target window, a key another window holds, a
// target that does not answer) and what was dropped since the user last looked; it goes when
// neither holds. A rest that waits only for a keycode's gap, the target's pace or the focus to
// settle shows nothing: it goes within a second.
void KeyboardQueue::showMark() {
    std::string text;
    if (m_waitsFor != 0)
        text = kWindowMark + windowName(m_waitsFor);
    else if (m_noTarget || m_restAway)
        text = kWaitingMark;
    else if (m_restMark)
        text = m_restMark;
    // Short enough for the mark's narrow place; the debugger list has each line's figures.
    const int cut = static_cast<int>(m_cutLines.size());
    const int dropped = m_droppedLines + cut;
    if (dropped > 0 && !text.empty())
        text += "; " + linesText(dropped) + " dropped";
    else if (cut == 0 && dropped > 0)
        // "30 s" stays on one line: the mark wraps its words in its narrow place.
        text = "Keys dropped: " + linesText(dropped) + " waited over 30\xA0s";
    else if (cut == 1 && dropped == 1)
        text = "Keys dropped: " + cutText(m_cutLines.front());
    else if (dropped > 0)
        text = "Keys dropped: " + linesText(dropped) + (cut == dropped ? " cut" : " (" + std::to_string(cut) + " cut)");
    if (text.empty() && !m_cutBeforeStart.empty()) {
        const std::string& first = m_cutBeforeStart.front();
        const bool maybe = first.find(" may be cut") != std::string::npos;
        text = (maybe ? "Keys not read: " : "Keys dropped: ") + first.substr(0, first.find(':'));
    }
    if (text.empty()) {
        hideMark();
        return;
    }
    Control* mark = m_services.main ? m_services.main->find("AFF_KB_WAITING") : nullptr;
    if (!mark)
        return;
    mark->setText(text);
    if (mark->tag() != "1") {
        // Shown at once; from now on it blinks with the port's fault mark.
        mark->setTag("1");
        mark->setVisible(true);
    }
}

void KeyboardQueue::hideMark() {
    Control* mark = m_services.main ? m_services.main->find("AFF_KB_WAITING") : nullptr;
    if (!mark || mark->tag() != "1")
        return;
    mark->setTag("0");
    mark->setVisible(false);
    mark->setText("");
}

} // namespace corvane
