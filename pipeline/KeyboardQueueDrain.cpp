// The keyboard queue's drain: where keys may go now, which text goes next, how it is typed and
// what becomes of its rest, and when to look again.
#include "pipeline/KeyboardQueue.h"

#include "keys/KeyboardOutput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyCapturePause.h"
#include "pipeline/PipelineServices.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/UnloadRequest.h"

#include <algorithm>
#include <set>

namespace corvane {

namespace {

constexpr int kVkShift = 16;
// A batch of keys found the focus moved: the focus is asked again this soon.
constexpr int kRecheckMs = 10;
// Lines of the on-screen buttons and the keyboard window: their press brings the target window
// back itself, so they do not wait for the focus to settle after a dialog.
constexpr const char* kPressSource = "BUT";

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
        partsDone();
        dropGone(keyboard);
        dropBegun(keyboard);
        dropExpired(keyboard);
        typeWhatMayGo(keyboard);
        // Nothing more may go into the focused window: a line for a window another has taken the
        // focus from brings its window back, and goes on there.
        if (!m_recheck && !m_ended && !m_pending.empty() && reactivate()) {
            m_focus = keyboard->focus();
            typeWhatMayGo(keyboard);
        }
        m_noTarget = !m_pending.empty() && target() == 0;
        if (m_noTarget && !m_waitingSaid && m_services.debug)
            m_services.debug->ADD_DEBUG(
                m_focus.own ? "own window in front" : "no window of another program has the focus", "KB waiting:");
        m_waitingSaid = m_waitingSaid || m_noTarget;
        noteWhyRestsWait();
    }
    if (m_ended)
        return;
    if (m_pending.empty()) {
        m_waitingSaid = false;
        m_reactivations.clear();
        setTimer(0);
    } else {
        setTimer(m_kicked ? 1 : m_recheck ? kRecheckMs : nextInterval());
    }
    showMark();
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

void KeyboardQueue::typeWhatMayGo(KeyboardOutput* keyboard) {
    while (!m_pending.empty() && target() != 0 && !m_recheck && !m_ended) {
        if (!typeNext(keyboard))
            break;
    }
}

// A line begun in one window whose next text is for another (a second "{APP[" named it): its part
// in the first window is all typed, and that window is free for other lines; the line begins
// again in the window named.
void KeyboardQueue::partsDone() {
    std::set<std::uint64_t> seen;
    for (const Entry& e : m_pending) {
        if (!seen.insert(e.text.line).second || e.rest)
            continue;
        LineState& state = m_lines[e.text.line];
        if (state.window != 0 && e.text.window != 0 && e.text.window != state.window) {
            state.window = 0;
            state.awayMs = 0;
            state.awayFrom = QDateTime();
        }
    }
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
    std::set<std::uint64_t> elsewhere; // lines for another window: none of their texts goes here
    for (size_t k = 0; k < m_pending.size(); ++k) {
        const Entry& e = m_pending[k];
        if (lineOf(e).window != 0 || questionHolds(e) || elsewhere.count(e.text.line))
            continue;
        if (e.text.window != 0 && e.text.window != into) {
            elsewhere.insert(e.text.line);
            continue;
        }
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
        if (rest->typed > typedBefore)
            m_reactivations.erase(into);
        entry.heldIn = into;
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
        m_reactivations.erase(into);
        const int sofar = keyboard->typedSoFar();
        state.typed +=
            sofar > typedBefore ? sofar - typedBefore : (entry.rest ? 0 : static_cast<int>(entry.text.text.size()));
        begin(state, line, into);
        finishIfDone(line);
    }
    return true;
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

} // namespace corvane
