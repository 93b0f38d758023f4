// The keyboard queue's lines: the calls that begin and end them, the texts sent, and the one
// report of each line. Its drain is in KeyboardQueueDrain.cpp, what it drops and the mark in
// KeyboardQueueHolds.cpp, the program's end in KeyboardQueueEnd.cpp.
#include "pipeline/KeyboardQueue.h"

#include "keys/KeyboardOutput.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "platform/Clock.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>

namespace corvane {

KeyboardQueue::KeyboardQueue(PipelineServices& services) : m_services(services) {}

// The keyboard output outlives the queue (it was made first).
KeyboardQueue::~KeyboardQueue() {
    if (m_listening) {
        m_listening->onHeldKeysMayGo({});
        m_listening->onWindowGone({});
    }
}

// Keys held back for a target's answer go on as soon as it comes: the timer ticks at once. A
// window that is destroyed is noted at once (its id may be given to a new window) and its begun
// lines dropped at the next drain, which comes at once.
void KeyboardQueue::listen(KeyboardOutput* keyboard) {
    if (!keyboard || keyboard == m_listening)
        return;
    m_listening = keyboard;
    keyboard->onHeldKeysMayGo([this] {
        m_kicked = true;
        if (!m_pending.empty())
            setTimer(1);
    });
    keyboard->onWindowGone([this](std::uint64_t window) {
        if (std::none_of(m_lines.begin(), m_lines.end(), [&](const auto& l) { return l.second.window == window; }))
            return;
        m_gone.insert(window);
        setTimer(1);
    });
}

void KeyboardQueue::lineCallBegins(std::uint64_t call, const std::string& idFrom) {
    // A question open now: this line and the later ones came after it (they may answer it).
    noteQuestion();
    m_lastCall = std::max(m_lastCall, call);
    LineState& line = m_lines[call];
    line.from = idFrom;
    line.hasCall = true;
    line.running = true;
    line.afterEnd = m_ended;
}

void KeyboardQueue::lineCallEnds(std::uint64_t call) {
    const auto it = m_lines.find(call);
    if (it == m_lines.end())
        return;
    it->second.running = false;
    if (it->second.afterEnd) {
        // Refused at the end: a kept line goes back untyped, any other was dropped.
        report(call, kept(it->second.from) ? LineDone::Outcome::NotTyped : LineDone::Outcome::Dropped);
        return;
    }
    finishIfDone(call);
    // Its window may take other lines now.
    if (!m_pending.empty()) {
        try {
            drain();
        } catch (...) {
            // The timer tries again.
            setTimer(kTickMs);
        }
    }
}

void KeyboardQueue::send(Text text) {
    if (text.line == 0)
        text.line = ++m_ownNumber;
    LineState& line = m_lines[text.line];
    if (line.from.empty())
        line.from = text.from;
    if (text.window == 0)
        text.window = line.wanted;
    // Nothing more of a line that was dropped and told, and nothing once the program ends.
    if (m_ended || line.dropped || line.afterEnd) {
        finishIfDone(text.line);
        return;
    }
    Entry entry;
    if (m_services.clock)
        entry.since = m_services.clock->now();
    entry.text = std::move(text);
    m_pending.push_back(std::move(entry));
    drain();
}

void KeyboardQueue::lineIsFor(std::uint64_t line, std::uint64_t window) {
    if (const auto it = m_lines.find(line); it != m_lines.end())
        it->second.wanted = window;
}

void KeyboardQueue::TIM_KB_WAIT_Timer() {
    drain();
}

void KeyboardQueue::seen() {
    if (m_droppedLines == 0 && m_cutLines.empty() && m_cutBeforeStart.empty())
        return;
    m_droppedLines = 0;
    m_cutLines.clear();
    if (!m_cutBeforeStart.empty()) {
        m_cutBeforeStart.clear();
        if (m_onSeen)
            m_onSeen();
    }
    showMark();
}

void KeyboardQueue::addLineReport(std::function<void(const LineDone&)> report) {
    if (report)
        m_reports.push_back(std::move(report));
}

std::size_t KeyboardQueue::waitingLines(const std::string& from) const {
    return static_cast<std::size_t>(std::count_if(
        m_lines.begin(), m_lines.end(), [&](const auto& l) { return l.second.hasCall && l.second.from == from; }));
}

bool KeyboardQueue::waitsForClick() const {
    return !m_pending.empty() && (m_noTarget || m_restAway || m_waitsFor != 0);
}

bool KeyboardQueue::holdsBack(const std::string& from) const {
    const std::uint64_t focused = target();
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const auto& l) {
        return l.second.from == from && l.second.window != 0 && l.second.window == focused && pending(l.first);
    });
}

std::uint64_t KeyboardQueue::target() const {
    return m_focus.target();
}

bool KeyboardQueue::pending(std::uint64_t line) const {
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Entry& e) { return e.text.line == line; });
}

void KeyboardQueue::report(std::uint64_t line, LineDone::Outcome outcome) {
    const auto it = m_lines.find(line);
    if (it == m_lines.end())
        return;
    LineDone done;
    done.line = line;
    done.from = it->second.from;
    done.outcome = outcome;
    done.typed = it->second.typed;
    const bool told = it->second.hasCall;
    m_lines.erase(it);
    if (!told)
        return;
    for (const auto& listener : m_reports)
        listener(done);
}

void KeyboardQueue::finishIfDone(std::uint64_t line) {
    const auto it = m_lines.find(line);
    if (it == m_lines.end() || it->second.running || line == m_inFlight || pending(line))
        return;
    report(line, it->second.dropped ? LineDone::Outcome::Dropped : LineDone::Outcome::Typed);
}

void KeyboardQueue::begin(LineState& state, std::uint64_t line, std::uint64_t window) {
    (void)line;
    if (state.window != 0 || window == 0)
        return;
    state.window = window;
    if (KeyboardOutput* keyboard = m_services.keyboard) {
        listen(keyboard);
        keyboard->watchWindow(window);
    }
}

// A question opened (an "{INPUT_BOX[" prompt): the lines whose calls begin from now on came after it.
void KeyboardQueue::noteQuestion() {
    const bool open = m_services.state && !m_services.state->INPUT_BOX_CALLS.empty();
    if (!open)
        m_questionFrom = 0;
    else if (m_questionFrom == 0)
        m_questionFrom = m_lastCall + 1;
}

bool KeyboardQueue::questionHolds(const Entry& entry) const {
    return m_questionFrom != 0 && entry.text.line < m_questionFrom;
}

bool KeyboardQueue::answersQuestion(const Entry& entry) const {
    return m_questionFrom != 0 && entry.text.line >= m_questionFrom;
}

void KeyboardQueue::setTimer(int intervalMs) {
    if (Control* timer = m_services.main ? m_services.main->find("TIM_KB_WAIT") : nullptr)
        timer->setInterval(intervalMs);
}

} // namespace corvane
