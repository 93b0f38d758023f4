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
    if (m_droppedLines == 0)
        return;
    m_droppedLines = 0;
    showMark();
}

void KeyboardQueue::drain() {
    // A typing call under way (yielding) types what came meanwhile once it is done.
    if (m_draining)
        return;
    {
        Raised draining(m_draining);
        ++m_drain;
        dropExpired();
        KeyboardOutput* keyboard = m_services.keyboard;
        m_ownInFront = false;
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
    }
    if (m_pending.empty()) {
        m_waitingSaid = false;
        setTimer(0);
    } else {
        // A rest held back for a keycode's gap is tried again as soon as the gap has passed.
        int interval = kTickMs;
        if (!m_ownInFront && m_services.clock) {
            const QDateTime now = m_services.clock->now();
            for (const Entry& e : m_pending)
                if (e.rest && !e.rest->targetSilent)
                    interval =
                        std::clamp(static_cast<int>(now.msecsTo(e.since.addMSecs(e.rest->retryAfterMs))), 1, interval);
        }
        setTimer(interval);
    }
    showMark();
}

// Types the first text that may go: the first of each device's texts, unless it is a rest the
// output is not ready for yet, or was typed already in this drain. False when none may go.
bool KeyboardQueue::typeNext(KeyboardOutput* keyboard) {
    std::set<std::string> held;
    for (size_t k = 0; k < m_pending.size(); ++k) {
        Entry& next = m_pending[k];
        if (held.count(next.text.from))
            continue;
        if (next.tried == m_drain || (next.rest && keyboard && !keyboard->heldKeysMayGo())) {
            held.insert(next.text.from);
            continue;
        }
        Entry entry = std::move(next);
        m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(k));
        entry.tried = m_drain;
        type(entry);
        if (std::shared_ptr<KeyboardOutput::Rest> rest = keyboard ? keyboard->takeRest() : nullptr) {
            // The rest goes back to its place; its line's 30 s count starts again now.
            entry.rest = std::move(rest);
            if (m_services.clock)
                entry.since = m_services.clock->now();
            for (Entry& other : m_pending)
                if (other.text.line == entry.text.line)
                    other.since = entry.since;
            m_pending.insert(m_pending.begin() + static_cast<std::ptrdiff_t>(std::min(k, m_pending.size())),
                             std::move(entry));
        }
        return true;
    }
    return false;
}

void KeyboardQueue::dropExpired() {
    if (m_pending.empty() || !m_services.clock)
        return;
    const QDateTime now = m_services.clock->now();
    std::set<std::uint64_t> lines;
    for (const Entry& e : m_pending)
        if (e.since.msecsTo(now) > kMaxWaitSeconds * 1000)
            lines.insert(e.text.line);
    if (lines.empty())
        return;
    // A line goes whole: its "{TX_KEYB[" text with it. A line the target was not ready for says
    // how much of it was typed.
    int plain = 0;
    for (const std::uint64_t line : lines) {
        const auto rest = std::find_if(m_pending.begin(), m_pending.end(),
                                       [&](const Entry& e) { return e.text.line == line && e.rest; });
        if (rest == m_pending.end()) {
            ++plain;
        } else if (m_services.debug) {
            m_services.debug->ADD_DEBUG(
                "1 line waited over 30 s for a target window that " +
                    std::string(rest->rest->targetSilent ? "does not answer" : "was not ready") + ": " +
                    std::to_string(rest->rest->typed) + " characters of it typed, the rest not",
                "KB dropped:");
        }
    }
    std::erase_if(m_pending, [&](const Entry& e) { return lines.count(e.text.line) > 0; });
    m_droppedLines += static_cast<int>(lines.size());
    if (plain > 0 && m_services.debug)
        m_services.debug->ADD_DEBUG(linesText(plain) + " waited over 30 s" +
                                        (m_ownInFront ? " with an own window in front" : "") + ": not typed",
                                    "KB dropped:");
}

void KeyboardQueue::type(Entry& entry) {
    Text& t = entry.text;
    // The key capture does not read back the keys the program types itself.
    const bool pause = m_services.main && m_services.state && m_services.clock;
    if (pause)
        requestKeyCapturePause(*m_services.main, *m_services.state, *m_services.clock);
    if (!t.label.empty() && !entry.rest && m_services.debug)
        m_services.debug->ADD_DEBUG(t.text, t.label);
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
// and how many lines were dropped since the user last looked; it goes when neither holds. A rest
// that waits only for a keycode's gap shows nothing: it goes within a second.
void KeyboardQueue::showMark() {
    std::string text;
    if (m_ownInFront)
        text = kWaitingMark;
    else if (std::any_of(m_pending.begin(), m_pending.end(),
                         [](const Entry& e) { return e.rest && e.rest->targetSilent; }))
        text = kNotAnsweringMark;
    if (m_droppedLines > 0)
        // "30 s" stays on one line: the mark wraps its words in its narrow place.
        text = text.empty() ? "Keys dropped: " + linesText(m_droppedLines) + " waited over 30\xA0s"
                            : text + "; " + linesText(m_droppedLines) + " dropped";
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
