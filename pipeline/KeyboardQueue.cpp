#include "pipeline/KeyboardQueue.h"

#include "keys/KeyboardOutput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyCapturePause.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace corvane {

namespace {

constexpr int kVkShift = 16;
// A batch of keys found the focus moved: the focus is asked again this soon.
constexpr int kRecheckMs = 10;
// How long the end waits at most for a window to read the keys of its cut line.
constexpr std::chrono::milliseconds kReadAtEnd{1000};
// Lines of the on-screen buttons and the keyboard window: their press brings the target window
// back itself, so they do not wait for the focus to settle after a dialog.
constexpr const char* kPressSource = "BUT";

std::string linesText(int n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

std::string cutText(int typed) {
    return "1 line cut after " + std::to_string(typed) + " characters";
}

// Clears a flag however the scope ends.
class Raised {
public:
    explicit Raised(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Raised() { m_flag = false; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& m_flag;
};

} // namespace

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
    return !m_pending.empty() && (m_noTarget || m_restAway);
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

void KeyboardQueue::drain() {
    // A typing call under way (yielding) types what came meanwhile once it is done.
    if (m_draining || m_ended)
        return;
    {
        Raised draining(m_draining);
        ++m_drain;
        m_kicked = false;
        m_recheck = false;
        m_settleWaits = false;
        m_promptWaits = false;
        noteQuestion();
        KeyboardOutput* keyboard = m_services.keyboard;
        listen(keyboard);
        if (!keyboard) {
            // No keyboard output: the text goes nowhere, and its lines are done.
            std::vector<std::uint64_t> lines;
            for (const Entry& e : m_pending)
                lines.push_back(e.text.line);
            m_pending.clear();
            for (const std::uint64_t line : lines)
                finishIfDone(line);
        }
        if (!m_pending.empty()) {
            // The one question of this drain: where keys would go now.
            m_focus = keyboard->focus();
            if (m_focus.dialogsClosed != m_dialogsClosed) {
                m_dialogsClosed = m_focus.dialogsClosed;
                m_settling = true;
                m_settleWindow = 0;
                m_settleFrom = QDateTime();
            }
            // Settling: another focus seen meanwhile (none, the program's own) starts the time again.
            if (m_settling && target() != m_settleWindow) {
                m_settleWindow = target();
                m_settleFrom = target() != 0 && m_services.clock ? m_services.clock->now() : QDateTime();
            }
        }
        dropGone(keyboard);
        dropBegun(keyboard);
        dropExpired(keyboard);
        m_noTarget = !m_pending.empty() && target() == 0;
        if (m_noTarget && !m_waitingSaid && m_services.debug)
            m_services.debug->ADD_DEBUG(
                m_focus.own ? "own window in front" : "no window of another program has the focus", "KB waiting:");
        m_waitingSaid = m_waitingSaid || m_noTarget;
        while (!m_pending.empty() && target() != 0 && !m_recheck && !m_ended) {
            if (!typeNext(keyboard))
                break;
        }
        noteWhyRestsWait();
    }
    if (m_ended)
        return;
    if (m_pending.empty()) {
        m_waitingSaid = false;
        setTimer(0);
    } else {
        setTimer(m_kicked ? 1 : m_recheck ? kRecheckMs : nextInterval());
    }
    showMark();
}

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
// a click; a line held back for the focused window, begun or held at its first key, waits for what
// the output said (a key another window holds comes before a target that does not answer).
void KeyboardQueue::noteWhyRestsWait() {
    m_restAway = false;
    m_restMark = nullptr;
    for (const Entry& e : m_pending) {
        const auto line = m_lines.find(e.text.line);
        const std::uint64_t begun = line == m_lines.end() ? 0 : line->second.window;
        if (begun != 0 && begun != target()) {
            m_restAway = true;
            continue;
        }
        // A line held at its first key was held for the window focused then (named on its rest
        // from its next try on).
        const std::uint64_t window = begun != 0 ? begun : e.rest && e.rest->window ? e.rest->window : target();
        const char* mark = e.rest && window != 0 && window == target() ? markFor(e.rest->heldFor) : nullptr;
        if (mark && m_restMark != kPinnedMark)
            m_restMark = mark;
    }
    for (Entry& e : m_pending)
        if (e.rest && (m_noTarget || m_restAway || m_restMark))
            e.waitedLong = true;
}

// When to look again: as soon as a rest held for a keycode's gap may go (never before it), the
// focus has stayed long enough after a dialog, or a prompt's wait for the focus is over; else at
// the tick, which sees the focus move and a target answer.
int KeyboardQueue::nextInterval() {
    int interval = kTickMs;
    if (!m_services.clock)
        return interval;
    const QDateTime now = m_services.clock->now();
    if (m_settleWaits && m_settleFrom.isValid())
        interval = std::min<qint64>(interval, std::max<qint64>(1, kSettleMs - m_settleFrom.msecsTo(now)));
    if (m_promptWaits)
        for (const Entry& e : m_pending)
            if (answersQuestion(e))
                interval = std::min<qint64>(interval, std::max<qint64>(1, kPromptWaitMs - e.since.msecsTo(now)));
    if (target() == 0)
        return interval;
    for (const Entry& e : m_pending) {
        const auto line = m_lines.find(e.text.line);
        if (!e.rest || e.rest->targetSilent || line == m_lines.end() || line->second.window != target())
            continue;
        const qint64 due = now.msecsTo(e.heldAt.addMSecs(e.rest->retryAfterMs));
        if (due > 0)
            interval = std::min<qint64>(interval, due);
        break; // one begun line per window: nothing behind it goes there first
    }
    return std::max(interval, 1);
}

// After the program's dialogs closed, waiting text goes on only once the focus has stayed on one
// window of another program for kSettleMs: asked at the start and at the end of that time. The
// prompt of a question and the lines of a press do not wait for it.
bool KeyboardQueue::settled(const Entry& entry) {
    if (!m_settling || m_focus.prompt || entry.text.from == kPressSource || !m_services.clock)
        return true;
    // The focus of this drain is the one asked at the end of the time; the one asked at its start
    // was the same window (drain() starts the time again at any other).
    if (m_settleFrom.isValid() && m_settleFrom.msecsTo(m_services.clock->now()) >= kSettleMs) {
        m_settling = false;
        return true;
    }
    m_settleWaits = true;
    return false;
}

size_t KeyboardQueue::pickFor(std::uint64_t into, bool& begunHere) {
    const auto lineOf = [&](const Entry& e) -> LineState& { return m_lines[e.text.line]; };
    begunHere = false;
    for (size_t k = 0; k < m_pending.size(); ++k) {
        if (lineOf(m_pending[k]).window == into && !questionHolds(m_pending[k])) {
            begunHere = true;
            return k;
        }
    }
    // Nothing else goes into a window while a line begun there is on its way.
    for (const auto& [line, state] : m_lines)
        if (state.window == into && !state.dropped)
            return m_pending.size();
    const QDateTime now = m_services.clock ? m_services.clock->now() : QDateTime();
    for (size_t k = 0; k < m_pending.size(); ++k) {
        const Entry& e = m_pending[k];
        if (lineOf(e).window != 0 || questionHolds(e))
            continue;
        // Only a line that came after the question goes into its prompt; such a line waits a
        // moment for the prompt to have the focus.
        if (m_focus.prompt && !answersQuestion(e))
            continue;
        if (!m_focus.prompt && answersQuestion(e) && now.isValid() && e.since.msecsTo(now) < kPromptWaitMs) {
            m_promptWaits = true;
            continue;
        }
        return k;
    }
    return m_pending.size();
}

// Types the next text that may go into the focused window: the next text of a line begun there
// (nothing else goes there until that line is done), else the first text of a line not begun
// yet. A begun line's rest goes once the output says it may. False when nothing may go.
bool KeyboardQueue::typeNext(KeyboardOutput* keyboard) {
    // Asked to end: what waits is left to the end (programEnds), which finishes a begun line.
    if (unloadRequested())
        return false;
    const std::uint64_t into = target();
    bool begunHere = false;
    const size_t pick = pickFor(into, begunHere);
    if (pick == m_pending.size())
        return false;
    Entry& next = m_pending[pick];
    // A rest left by the stop of the typing (the program ends) is never typed: the end tells it.
    if (next.tried == m_drain || (next.rest && next.rest->stopped) || !settled(next))
        return false;
    if (next.rest) {
        if (next.rest->window == 0)
            next.rest->window = into;
        if (!keyboard->heldKeysMayGo(*next.rest)) {
            // What it waits for now (an answer turns silent, another window's key may be free).
            next.rest->heldFor = keyboard->heldKeysReason();
            return false;
        }
    }
    Entry entry = std::move(next);
    m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(pick));
    entry.tried = m_drain;
    const int typedBefore = entry.rest ? entry.rest->typed : 0;
    m_inFlight = entry.text.line;
    m_inFlightBefore = typedBefore;
    m_inFlightText = entry.text.text;
    type(entry, into);
    m_inFlight = 0;
    if (m_ended)
        return false; // the program ended while it typed: told there
    if (!afterTyped(keyboard, std::move(entry), pick, into, typedBefore))
        return true;
    // While a begun line moves on, the lines behind it do not age.
    if (m_services.clock && begunHere)
        for (Entry& e : m_pending)
            if (m_lines[e.text.line].window == 0)
                e.since = m_services.clock->now();
    return true;
}

bool KeyboardQueue::afterTyped(KeyboardOutput* keyboard, Entry entry, size_t pick, std::uint64_t into,
                               int typedBefore) {
    const std::uint64_t line = entry.text.line;
    std::shared_ptr<KeyboardOutput::Rest> rest = keyboard->takeRest();
    LineState& state = m_lines[line];
    if (state.dropped) {
        finishIfDone(line);
        return false;
    }
    if (rest) {
        // What is left goes back to its place: into the window the line began in, once it may.
        state.typed += std::max(0, rest->typed - typedBefore);
        if (state.typed > 0)
            begin(state, line, into);
        rest->window = state.window;
        if (rest->retryAfterMs == 0)
            m_recheck = true; // the focus moved away before a batch
        entry.rest = std::move(rest);
        if (m_services.clock)
            entry.heldAt = entry.since = m_services.clock->now();
        m_pending.insert(m_pending.begin() + static_cast<std::ptrdiff_t>(std::min(pick, m_pending.size())),
                         std::move(entry));
    } else {
        // Typed: the line has begun there and stays so until its call has ended.
        const int sofar = keyboard->typedSoFar();
        state.typed +=
            sofar > typedBefore ? sofar - typedBefore : (entry.rest ? 0 : static_cast<int>(entry.text.text.size()));
        begin(state, line, into);
        finishIfDone(line);
    }
    return true;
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
    std::set<std::uint64_t> heldFor; // windows the output holds keys back for, for lines that go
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
            // Not asked again yet since it was held: held for the window focused then.
            const std::uint64_t window = e.rest ? (e.rest->window ? e.rest->window : target()) : 0;
            if (window != 0)
                heldFor.insert(window);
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
    if (m_services.debug)
        m_services.debug->ADD_DEBUG(linesText(static_cast<int>(lines.size())) + " waited over 30 s" +
                                        (m_focus.own ? " with an own window in front" : "") + ": not typed",
                                    "KB dropped:");
    for (const std::uint64_t line : lines) {
        m_lines[line].dropped = true;
        finishIfDone(line);
    }
}

void KeyboardQueue::type(Entry& entry, std::uint64_t into) {
    Text& t = entry.text;
    // The key capture does not read back the keys the program types itself.
    const bool pause = m_services.main && m_services.state && m_services.clock;
    if (pause)
        requestKeyCapturePause(*m_services.main, *m_services.state, *m_services.clock);
    if (!t.label.empty() && m_services.debug) {
        if (!entry.rest)
            m_services.debug->ADD_DEBUG(t.text, t.label);
        else if (entry.waitedLong)
            // A rest that waited goes on: the log says where its line went on.
            m_services.debug->ADD_DEBUG("rest after " + std::to_string(entry.rest->typed) + " characters of: " + t.text,
                                        t.label);
    }
    entry.waitedLong = false;
    if (KeyboardOutput* keyboard = m_services.keyboard) {
        // The keys go only into the window chosen by this drain's focus.
        keyboard->typeInto(into);
        if (entry.rest) {
            keyboard->typeRest(entry.rest);
        } else {
            switch (t.way) {
            case Way::Engine:
                keyboard->API_SEND_KEYS(t.text);
                break;
            case Way::Sender:
                keyboard->sendKeys(t.text, t.wait);
                break;
            case Way::SenderUpper:
                keyboard->keybdEvent(kVkShift, 0, 2);
                keyboard->sendKeys(upperCaseAnsi(t.text), t.wait);
                break;
            }
        }
        keyboard->typeInto(0);
    }
    if (pause)
        requestKeyCapturePause(*m_services.main, *m_services.state, *m_services.clock);
}

// The mark says why text waits (a click into the target window, a key another window holds, a
// target that does not answer) and what was dropped since the user last looked; it goes when
// neither holds. A rest that waits only for a keycode's gap, the target's pace or the focus to
// settle shows nothing: it goes within a second.
void KeyboardQueue::showMark() {
    std::string text;
    if (m_noTarget || m_restAway)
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

void KeyboardQueue::setTimer(int intervalMs) {
    if (Control* timer = m_services.main ? m_services.main->find("TIM_KB_WAIT") : nullptr)
        timer->setInterval(intervalMs);
}

} // namespace corvane
