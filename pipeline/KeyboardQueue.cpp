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

void KeyboardQueue::drain() {
    // A typing call under way (yielding) types what came meanwhile once it is done.
    if (m_draining)
        return;
    {
        Raised draining(m_draining);
        dropExpired();
        KeyboardOutput* keyboard = m_services.keyboard;
        while (!m_pending.empty()) {
            if (keyboard && keyboard->ownWindowInFront()) {
                if (!m_waitingSaid && m_services.debug)
                    m_services.debug->ADD_DEBUG("own window in front", "KB waiting:");
                m_waitingSaid = true;
                break;
            }
            Entry entry = std::move(m_pending.front());
            m_pending.pop_front();
            type(entry);
        }
    }
    if (m_pending.empty()) {
        m_waitingSaid = false;
        setTimer(false);
        if (m_droppedLines == 0)
            hideMark();
    } else {
        setTimer(true);
        showMark(kWaitingMark);
    }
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
    // A line goes whole: its "{TX_KEYB[" text with it.
    std::erase_if(m_pending, [&](const Entry& e) { return lines.count(e.text.line) > 0; });
    const int n = static_cast<int>(lines.size());
    m_droppedLines += n;
    if (m_services.debug)
        m_services.debug->ADD_DEBUG(linesText(n) + " waited over 30 s with an own window in front: not typed",
                                    "KB dropped:");
    showMark("Keys dropped: " + linesText(m_droppedLines) + " waited over 30 s");
}

void KeyboardQueue::type(Entry& entry) {
    Text& t = entry.text;
    // The key capture does not read back the keys the program types itself.
    const bool pause = m_services.main && m_services.state && m_services.clock;
    if (pause)
        requestKeyCapturePause(*m_services.main, *m_services.state, *m_services.clock);
    if (!t.label.empty() && m_services.debug)
        m_services.debug->ADD_DEBUG(t.text, t.label);
    if (m_droppedLines > 0) {
        m_droppedLines = 0;
        hideMark();
    }
    if (KeyboardOutput* keyboard = m_services.keyboard) {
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
    if (pause)
        requestKeyCapturePause(*m_services.main, *m_services.state, *m_services.clock);
}

void KeyboardQueue::showMark(const std::string& text) {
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

void KeyboardQueue::setTimer(bool on) {
    if (Control* timer = m_services.main ? m_services.main->find("TIM_KB_WAIT") : nullptr)
        timer->setInterval(on ? kTickMs : 0);
}

} // namespace corvane
