#pragma once
// Runs a timer control of the main window: a QTimer ticks the given handler while the control's
// interval is above 0 and it is enabled, and follows every change of both.
#include <QTimer>
#include <functional>

namespace corvane {

class Control;

class SerialTimer {
public:
    SerialTimer(Control& control, std::function<void()> tick);
    ~SerialTimer();
    SerialTimer(const SerialTimer&) = delete;
    SerialTimer& operator=(const SerialTimer&) = delete;

private:
    void follow();

    Control& m_control;
    std::function<void()> m_tick;
    QTimer m_timer;
    int m_observer = 0;
};

} // namespace corvane
