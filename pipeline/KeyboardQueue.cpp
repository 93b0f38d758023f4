#include "pipeline/KeyboardQueue.h"

#include "keys/KeyboardOutput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyCapturePause.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/ControlSet.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace corvane {

namespace {

constexpr int kVkShift = 16;

std::string linesText(int n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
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
    if (m_listening)
        m_listening->onHeldKeysMayGo({});
}

// Keys held back for a target's answer go on as soon as it comes: the timer ticks at once.
void KeyboardQueue::listen(KeyboardOutput* keyboard) {
    if (!keyboard || keyboard == m_listening)
        return;
    m_listening = keyboard;
    keyboard->onHeldKeysMayGo([this] {
        m_kicked = true;
        if (!m_pending.empty())
            setTimer(1);
    });
}

void KeyboardQueue::send(Text text) {
    Entry entry;
    if (m_services.clock)
        entry.since = m_services.clock->now();
    if (text.line == 0)
        text.line = newLine();
    entry.text = std::move(text);
    m_pending.push_back(std::move(entry));
    drain();
}

void KeyboardQueue::TIM_KB_WAIT_Timer() {
    drain();
}

void KeyboardQueue::seen() {
    if (m_droppedLines == 0 && m_cutLines.empty())
        return;
    m_droppedLines = 0;
    m_cutLines.clear();
    showMark();
}

bool KeyboardQueue::holdsBack(const std::string& from) const {
    return std::any_of(m_begun.begin(), m_begun.end(),
                       [&](const auto& b) { return b.second.from == from && b.second.window == m_focus; });
}

void KeyboardQueue::programEnds() {
    for (const auto& [line, begun] : m_begun) {
        const std::string said = "1 line cut after " + std::to_string(begun.typed) + " characters: the program ends";
        if (m_services.debug)
            m_services.debug->ADD_DEBUG(said, "KB dropped:");
        std::fprintf(stderr, "selvarin: keyboard text dropped: %s\n", said.c_str());
    }
    m_begun.clear();
    m_pending.clear();
}

// A question opened (an "{INPUT_BOX[" prompt): the lines numbered from now on came after it.
void KeyboardQueue::noteQuestion() {
    const bool open = m_services.state && !m_services.state->INPUT_BOX_CALLS.empty();
    if (!open)
        m_questionFrom = 0;
    else if (m_questionFrom == 0)
        m_questionFrom = m_line + 1;
}

bool KeyboardQueue::questionHolds(const Entry& entry) const {
    return m_questionFrom != 0 && entry.text.line < m_questionFrom;
}

void KeyboardQueue::forget(std::uint64_t line) {
    if (std::none_of(m_pending.begin(), m_pending.end(), [&](const Entry& e) { return e.text.line == line; }))
        m_begun.erase(line);
}

void KeyboardQueue::drain() {
    // A typing call under way (yielding) types what came meanwhile once it is done.
    if (m_draining)
        return;
    {
        Raised draining(m_draining);
        ++m_drain;
        m_kicked = false;
        noteQuestion();
        KeyboardOutput* keyboard = m_services.keyboard;
        listen(keyboard);
        m_ownInFront = keyboard && !m_pending.empty() && keyboard->ownWindowInFront();
        if (keyboard && !m_pending.empty())
            m_focus = keyboard->focusedWindow();
        dropBegun(keyboard);
        dropExpired();
        m_ownInFront = m_ownInFront && !m_pending.empty();
        while (!m_pending.empty()) {
            if (keyboard && keyboard->ownWindowInFront()) {
                if (!m_waitingSaid && m_services.debug)
                    m_services.debug->ADD_DEBUG("own window in front", "KB waiting:");
                m_waitingSaid = true;
                m_ownInFront = true;
                break;
            }
            if (!typeNext(keyboard))
                break;
        }
        m_restAway = false;
        m_restSilent = false;
        for (const Entry& e : m_pending) {
            const auto begun = m_begun.find(e.text.line);
            if (begun == m_begun.end())
                continue;
            if (begun->second.window != m_focus)
                m_restAway = true;
            else if (e.rest && keyboard && keyboard->heldKeysTargetSilent())
                m_restSilent = true;
        }
        for (Entry& e : m_pending)
            if (e.rest && (m_ownInFront || m_restAway || m_restSilent))
                e.waitedLong = true;
    }
    if (m_pending.empty()) {
        m_waitingSaid = false;
        setTimer(0);
    } else {
        setTimer(m_kicked ? 1 : nextInterval());
    }
    showMark();
}

// When to look again: as soon as a rest held for a keycode's gap may go (never before it), else
// at the tick, which sees the focus move and a target answer.
int KeyboardQueue::nextInterval() {
    int interval = kTickMs;
    if (m_ownInFront || !m_services.clock)
        return interval;
    const QDateTime now = m_services.clock->now();
    for (const Entry& e : m_pending) {
        const auto begun = m_begun.find(e.text.line);
        if (!e.rest || e.rest->targetSilent || begun == m_begun.end() || begun->second.window != m_focus)
            continue;
        const qint64 due = now.msecsTo(e.heldAt.addMSecs(e.rest->retryAfterMs));
        if (due > 0)
            interval = std::min<qint64>(interval, due);
        break; // one begun line per window: nothing behind it goes there first
    }
    return std::max(interval, 1);
}

// Types the next text that may go into the focused window: the next text of a line begun there
// (nothing else goes there until it is done), else the first text of a line not begun yet. A
// begun line's rest goes once the output says it may. False when nothing may go.
bool KeyboardQueue::typeNext(KeyboardOutput* keyboard) {
    size_t pick = m_pending.size();
    bool begunHere = false;
    for (size_t k = 0; k < m_pending.size(); ++k) {
        const auto begun = m_begun.find(m_pending[k].text.line);
        if (begun != m_begun.end() && begun->second.window == m_focus && !questionHolds(m_pending[k])) {
            pick = k;
            begunHere = true;
            break;
        }
    }
    if (!begunHere) {
        // Nothing else goes into a window while a line begun there waits for it.
        for (size_t k = 0; k < m_pending.size(); ++k) {
            if (m_begun.count(m_pending[k].text.line) || questionHolds(m_pending[k]))
                continue;
            pick = k;
            break;
        }
        for (const auto& [line, begun] : m_begun)
            if (begun.window == m_focus)
                return false;
    }
    if (pick == m_pending.size())
        return false;
    Entry& next = m_pending[pick];
    if (next.tried == m_drain || (next.rest && keyboard && !keyboard->heldKeysMayGo()))
        return false;
    Entry entry = std::move(next);
    m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(pick));
    entry.tried = m_drain;
    const int typedBefore = entry.rest ? entry.rest->typed : 0;
    type(entry);
    std::shared_ptr<KeyboardOutput::Rest> rest = keyboard ? keyboard->takeRest() : nullptr;
    if (rest) {
        // The line has begun in the focused window: the rest goes back to its place and waits
        // for that window.
        Begun& begun = m_begun[entry.text.line];
        if (begun.from.empty()) {
            begun.window = m_focus;
            begun.from = entry.text.from;
        }
        begun.typed += rest->typed - typedBefore;
        entry.rest = std::move(rest);
        if (m_services.clock)
            entry.heldAt = entry.since = m_services.clock->now();
        m_pending.insert(m_pending.begin() + static_cast<std::ptrdiff_t>(std::min(pick, m_pending.size())),
                         std::move(entry));
    } else {
        // Done, or a text of a line that goes on: the line's other texts follow it there.
        if (std::any_of(m_pending.begin(), m_pending.end(),
                        [&](const Entry& e) { return e.text.line == entry.text.line; })) {
            Begun& b = m_begun[entry.text.line];
            if (b.from.empty()) {
                b.window = m_focus;
                b.from = entry.text.from;
            }
            if (!entry.rest)
                b.typed += static_cast<int>(entry.text.text.size());
        } else {
            m_begun.erase(entry.text.line);
        }
    }
    // While a begun line moves on, the lines behind it do not age.
    if (m_services.clock && begunHere)
        for (Entry& e : m_pending)
            if (!m_begun.count(e.text.line))
                e.since = m_services.clock->now();
    return true;
}

// A begun line is dropped when its window is gone, or when another program's window has had the
// focus for kMaxWaitSeconds (the program's own windows and an open question do not count).
void KeyboardQueue::dropBegun(KeyboardOutput* keyboard) {
    if (m_begun.empty())
        return;
    const QDateTime now = m_services.clock ? m_services.clock->now() : QDateTime();
    const bool counts = !m_ownInFront && m_questionFrom == 0;
    std::vector<std::uint64_t> drop;
    for (auto& [line, begun] : m_begun) {
        if (begun.window == m_focus) {
            begun.awayMs = 0;
            begun.awayFrom = QDateTime();
            continue;
        }
        if (begun.awayFrom.isValid() && now.isValid()) {
            begun.awayMs += begun.awayFrom.msecsTo(now);
            begun.awayFrom = QDateTime();
        }
        if (counts && now.isValid())
            begun.awayFrom = now;
        std::string why;
        if (keyboard && !keyboard->windowExists(begun.window))
            why = "its window was closed";
        else if (begun.awayMs > kMaxWaitSeconds * 1000)
            why = "another window had the focus for 30 s";
        if (why.empty())
            continue;
        drop.push_back(line);
        m_cutLines.push_back(begun.typed);
        if (m_services.debug)
            m_services.debug->ADD_DEBUG("1 line cut after " + std::to_string(begun.typed) + " characters: " + why,
                                        "KB dropped:");
    }
    for (const std::uint64_t line : drop) {
        m_begun.erase(line);
        std::erase_if(m_pending, [&](const Entry& e) { return e.text.line == line; });
    }
}

void KeyboardQueue::dropExpired() {
    if (m_pending.empty() || !m_services.clock)
        return;
    const QDateTime now = m_services.clock->now();
    std::set<std::uint64_t> lines;
    for (const Entry& e : m_pending)
        if (!m_begun.count(e.text.line) && e.since.msecsTo(now) > kMaxWaitSeconds * 1000)
            lines.insert(e.text.line);
    if (lines.empty())
        return;
    // A line goes whole: its "{TX_KEYB[" text with it.
    std::erase_if(m_pending, [&](const Entry& e) { return lines.count(e.text.line) > 0; });
    m_droppedLines += static_cast<int>(lines.size());
    if (m_services.debug)
        m_services.debug->ADD_DEBUG(linesText(static_cast<int>(lines.size())) + " waited over 30 s" +
                                        (m_ownInFront ? " with an own window in front" : "") + ": not typed",
                                    "KB dropped:");
}

void KeyboardQueue::type(Entry& entry) {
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
    }
    if (pause)
        requestKeyCapturePause(*m_services.main, *m_services.state, *m_services.clock);
}

// The mark says why text waits (a click into the target window, a target that does not answer)
// and what was dropped since the user last looked; it goes when neither holds. A rest that waits
// only for a keycode's gap or the target's pace shows nothing: it goes within a second.
void KeyboardQueue::showMark() {
    std::string text;
    if (m_ownInFront || m_restAway)
        text = kWaitingMark;
    else if (m_restSilent)
        text = kNotAnsweringMark;
    // Short enough for the mark's narrow place; the debugger list has each line's figures.
    const int cut = static_cast<int>(m_cutLines.size());
    const int dropped = m_droppedLines + cut;
    if (dropped > 0 && !text.empty())
        text += "; " + linesText(dropped) + " dropped";
    else if (cut == 0 && dropped > 0)
        // "30 s" stays on one line: the mark wraps its words in its narrow place.
        text = "Keys dropped: " + linesText(dropped) + " waited over 30\xA0s";
    else if (cut == 1 && dropped == 1)
        text = "Keys dropped: 1 line cut after " + std::to_string(m_cutLines.front()) + " characters";
    else if (dropped > 0)
        text = "Keys dropped: " + linesText(dropped) + (cut == dropped ? " cut" : " (" + std::to_string(cut) + " cut)");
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
