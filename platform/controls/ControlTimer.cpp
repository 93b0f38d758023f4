#include "platform/controls/ControlTimer.h"

#include "platform/controls/Control.h"

namespace corvane {

ControlTimer::ControlTimer(Control& control, std::function<void()> tick) : m_control(control), m_tick(std::move(tick)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, alive = std::weak_ptr<bool>(m_alive)] {
        m_tick();
        // The tick may yield to the event loop, where the owner can go away.
        if (!alive.expired() && m_hasWork)
            follow();
    });
    m_observer = m_control.addObserver([this](Control::Property p) {
        if (p == Control::Property::Interval || p == Control::Property::Enabled)
            follow();
    });
    follow();
}

ControlTimer::~ControlTimer() {
    m_control.removeObserver(m_observer);
}

void ControlTimer::setWorkTest(std::function<bool()> hasWork) {
    m_hasWork = std::move(hasWork);
    follow();
}

void ControlTimer::follow() {
    const int ms = m_control.interval();
    if (ms <= 0 || !m_control.enabled() || (m_hasWork && !m_hasWork())) {
        m_timer.stop();
        return;
    }
    // The 1 ms polls need the precise timer; the coarse one may stretch a period by 5 %.
    m_timer.setTimerType(ms < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    if (!m_timer.isActive() || m_timer.interval() != ms)
        m_timer.start(ms);
}

} // namespace corvane
