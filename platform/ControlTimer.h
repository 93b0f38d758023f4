#pragma once
// Runs a timer control: a QTimer calls the handler while the control's interval is above 0 and
// the control is enabled, and follows every change of both. Like the runtime's timers, a tick may
// come while an earlier tick of the same timer is yielding to the event loop.
#include <QTimer>
#include <functional>

namespace corvane {

class Control;

class ControlTimer {
public:
    ControlTimer(Control& control, std::function<void()> tick);
    ~ControlTimer();
    ControlTimer(const ControlTimer&) = delete;
    ControlTimer& operator=(const ControlTimer&) = delete;

private:
    void follow();

    Control& m_control;
    std::function<void()> m_tick;
    QTimer m_timer;
    int m_observer = 0;
};

} // namespace corvane
