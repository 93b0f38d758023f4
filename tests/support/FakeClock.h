#pragma once
#include "platform/Clock.h"

namespace corvane::test {

// A clock the test sets; each read of secondsSinceMidnight() may advance it by a step, and it
// wraps past midnight as the real one does.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))) : m_now(start) {}
    double secondsSinceMidnight() const override {
        const double s = m_now.time().msecsSinceStartOfDay() / 1000.0;
        m_now = m_now.addMSecs(m_stepMs);
        ++m_reads;
        return s;
    }
    QDateTime now() const override { return m_now; }
    void set(QDateTime t) { m_now = std::move(t); }
    void advance(double seconds) { m_now = m_now.addMSecs(static_cast<qint64>(seconds * 1000)); }
    // Each read of secondsSinceMidnight() moves the clock on by this much.
    void setStep(double seconds) { m_stepMs = static_cast<qint64>(seconds * 1000); }
    int reads() const { return m_reads; }

private:
    mutable QDateTime m_now;
    qint64 m_stepMs = 0;
    mutable int m_reads = 0;
};

} // namespace corvane::test
