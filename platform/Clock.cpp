#include "platform/Clock.h"

#include <limits>

namespace corvane {

double SystemClock::secondsSinceMidnight() const {
    const QTime t = QTime::currentTime();
    return t.msecsSinceStartOfDay() / 1000.0;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

double secondsElapsed(double start, double now) {
    if (now < start)
        return std::numeric_limits<double>::infinity();
    return now - start;
}

} // namespace corvane
