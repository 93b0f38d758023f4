/*
 * Reads the system's local time, and keeps the UTC offset of the current second for reuse until a
 * reading falls in another second.
 */
#include "platform/Clock.h"

#include <limits>

namespace corvane {

namespace {
constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kMsPerDay = 86400 * kMsPerSecond;

// Rounds the quotient toward negative infinity: floorDiv(-1500, 1000) is -2, so a time before the
// epoch still lands on the start of its own second.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
} // namespace

int SystemClock::offsetAt(qint64 ms) const {
    const qint64 secondStart = floorDiv(ms, kMsPerSecond) * kMsPerSecond;
    if (secondStart != m_secondStartMs) {
        m_offset = QDateTime::fromMSecsSinceEpoch(secondStart, Qt::LocalTime).offsetFromUtc();
        m_secondStartMs = secondStart;
    }
    return m_offset;
}

double SystemClock::secondsSinceMidnight() const {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 local = ms + offsetAt(ms) * kMsPerSecond;
    // The local milliseconds are taken modulo a day with the same floor, so 1.5 days of local time
    // gives 43200.0 seconds.
    return static_cast<double>(local - floorDiv(local, kMsPerDay) * kMsPerDay) / 1000.0;
}

QDateTime SystemClock::now() const {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetAt(ms));
}

double secondsElapsed(double start, double now) {
    if (now < start)
        return std::numeric_limits<double>::infinity();
    return now - start;
}

} // namespace corvane
