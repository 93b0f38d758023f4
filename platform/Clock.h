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

class SystemClock : public Clock {
public:
    double secondsSinceMidnight() const override;
    QDateTime now() const override;
};

// Time elapsed since a start read from secondsSinceMidnight(); a current time below the
// start (a wrap past midnight) counts as elapsed, so callers pass it as "infinite".
double secondsElapsed(double start, double now);

} // namespace corvane
