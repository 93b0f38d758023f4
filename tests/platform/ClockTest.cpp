/*
 * Checks that SystemClock reads local time in whatever zone the TZ variable names, and that it
 * notices a change of TZ within a second. TimeZoneGuard sets TZ and makes the C library reread it.
 * It puts the old value back when it goes out of scope. Readings are compared with Qt's own clock
 * within two seconds, allowing for midnight falling between them.
 */
#include "platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Sets TZ for the test's duration and puts back what was there.
class TimeZoneGuard {
public:
    // Whether TZ was set is kept apart from its value, so an unset TZ is unset again rather than
    // left empty.
    explicit TimeZoneGuard(const char* tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) { set(tz); }
    ~TimeZoneGuard() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Without tzset the C library would go on using the zone it read earlier.
        tzset();
    }
    void set(const char* tz) {
        qputenv("TZ", tz);
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// The wall-clock reading of a date-time, as milliseconds, so two readings can be compared across midnight.
qint64 wallMs(const QDateTime& t) {
    // Rebuilding the date and time as UTC drops the offset, so two wall readings subtract as plain
    // milliseconds.
    return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
}

// Busy-waits until the whole second changes, giving the clock time to notice a zone set just
// before.
void waitForNextSecond() {
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    while (QDateTime::currentMSecsSinceEpoch() / 1000 == second) {
    }
}

} // namespace

TEST(SystemClock, ReadsTheLocalTimeOfTheZoneInForce) {
    struct Case {
        const char* tz;
        int offset;
    };
    // POSIX TZ offsets are west-positive, so "XST-5:30" is 5h30 east of UTC (19800 s) and "YST+3"
    // is -10800 s.
    const Case cases[] = {{"UTC0", 0}, {"XST-5:30", 5 * 3600 + 1800}, {"YST+3", -3 * 3600}};
    for (const Case& c : cases) {
        TimeZoneGuard zone(c.tz);
        SystemClock clock;
        const QDateTime reference = QDateTime::currentDateTime();
        const QDateTime now = clock.now();
        const double seconds = clock.secondsSinceMidnight();
        EXPECT_EQ(now.offsetFromUtc(), c.offset) << c.tz;
        EXPECT_LT(std::abs(wallMs(now) - wallMs(reference)), 2000) << c.tz;
        EXPECT_LT(std::abs(now.toMSecsSinceEpoch() - reference.toMSecsSinceEpoch()), 2000) << c.tz;
        // Both readings of the same moment name the same time of day (or straddle midnight).
        const double fromNow = now.time().msecsSinceStartOfDay() / 1000.0;
        const double apart = std::abs(seconds - fromNow);
        // Readings 86399.5 and 0.3 differ by 86399.2 yet are one moment across midnight, hence the
        // second bound.
        EXPECT_TRUE(apart < 2 || apart > 86398) << c.tz << " " << seconds << " " << fromNow;
    }
}

TEST(SystemClock, NoticesAChangeOfTimeZoneByTheNextSecond) {
    TimeZoneGuard zone("UTC0");
    SystemClock clock;
    EXPECT_EQ(clock.now().offsetFromUtc(), 0);
    zone.set("ZST-2");
    waitForNextSecond();
    EXPECT_EQ(clock.now().offsetFromUtc(), 2 * 3600);
    const double hours = clock.secondsSinceMidnight() / 3600;
    const double utcHours = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay() / 3600000.0;
    // Adding 48 keeps fmod's argument positive: hours 14.0 and utcHours 12.0 give fmod(48, 24) =
    // 0.
    const double apart = std::fmod(hours - utcHours - 2 + 48, 24);
    EXPECT_TRUE(apart < 0.01 || apart > 23.99) << hours << " " << utcHours;
}
