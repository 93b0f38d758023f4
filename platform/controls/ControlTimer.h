#pragma once
// Runs a timer control: a QTimer calls the handler while the control's interval is above 0 and
// the control is enabled, and follows every change of both. Qt never fires a timer again while
// its own tick runs, even when the tick yields to the event loop; a timer stopped and started
// meanwhile (its interval or enabled state changed) is a new one, which may tick inside.
//
// A timer that only has something to do after an event (bytes received, a key pressed, a window
// changed) is given a work test: it then runs only while the test says there is work, and its
// owner calls wake() when an event may have brought some. An idle program so wakes up for
// nothing.
#include <QTimer>
#include <functional>
#include <memory>

namespace corvane {

class Control;

class ControlTimer {
public:
    ControlTimer(Control& control, std::function<void()> tick);
    ~ControlTimer();
    ControlTimer(const ControlTimer&) = delete;
    ControlTimer& operator=(const ControlTimer&) = delete;

    // From now on the timer runs only while hasWork() is true; it is asked after every tick and
    // at every wake().
    void setWorkTest(std::function<bool()> hasWork);
    // Something happened that may have brought work: starts the timer when the test says so.
    void wake() { follow(); }
    bool running() const { return m_timer.isActive(); }

private:
    void follow();

    Control& m_control;
    std::function<void()> m_tick;
    std::function<bool()> m_hasWork;
    QTimer m_timer;
    int m_observer = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane
