#pragma once
#include <QDateTime>

namespace corvane {

// The program's clock: seconds since midnight (as the runtime's Timer) and the date and time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double secondsSinceMidnight() const = 0;
    virtual QDateTime now() const = 0;
};

// The system's local time. Asking the C library for local time re-reads the time zone (a stat
// of /etc/localtime when TZ is unset) at every call, and the pipeline asks several times per
// line: the offset from UTC is asked once per clock second instead (offsets only change on a
// whole second, so every reading stays exact), and now() carries it as a fixed offset.
class SystemClock : public Clock {
public:
    double secondsSinceMidnight() const override;
    QDateTime now() const override;

private:
    // The offset in seconds of local time from UTC during the second that starts at
    // m_secondStartMs (milliseconds since the epoch); refreshed when a reading leaves it.
    int offsetAt(qint64 msecsSinceEpoch) const;

    mutable qint64 m_secondStartMs = -1;
    mutable int m_offset = 0;
};

// Time elapsed since a start read from secondsSinceMidnight(); a current time below the
// start (a wrap past midnight) counts as elapsed, so callers pass it as "infinite".
double secondsElapsed(double start, double now);

} // namespace corvane
