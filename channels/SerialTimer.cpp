/*
 * Drives a QTimer from a timer Control. The observer re-runs follow whenever the control's
 * interval or enabled state changes, and the constructor runs it once to match the control's
 * initial state. The destructor removes the observer.
 */
#include "channels/SerialTimer.h"

#include "platform/Control.h"

namespace corvane {

SerialTimer::SerialTimer(Control& control, std::function<void()> tick) : m_control(control), m_tick(std::move(tick)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_tick(); });
    m_observer = m_control.addObserver([this](Control::Property p) {
        if (p == Control::Property::Interval || p == Control::Property::Enabled)
            follow();
    });
    follow();
}

SerialTimer::~SerialTimer() { m_control.removeObserver(m_observer); }

void SerialTimer::follow() {
    const int ms = m_control.interval();
    if (ms <= 0 || !m_control.enabled()) {
        m_timer.stop();
        return;
    }
    // Short periods (the 1 ms reader) need the precise timer; the coarse one may add 5 %.
    m_timer.setTimerType(ms < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    // Restarting only when the timer is stopped or its period changed keeps repeated notifications
    // from resetting a running period.
    if (!m_timer.isActive() || m_timer.interval() != ms)
        m_timer.start(ms);
}

} // namespace corvane
