// The main-road measure's wait for late lines: it goes on while lines keep arriving after the
// last write (a program typing a backlog), ends once they stop, and has an upper bound.
#include "bench/RoadMeasure.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <deque>
#include <gtest/gtest.h>

using corvane::bench::roadResult;
using corvane::bench::RoadTail;

namespace {

// A target that types what was written one line at a time, a line every `everyMs`; the last
// `stuck` lines are never typed.
class SlowTarget {
public:
    explicit SlowTarget(qint64 everyMs, int stuck = 0) : m_everyMs(everyMs), m_stuck(stuck) { m_clock.start(); }
    void write(const std::string& line) { m_queue.push_back(QString::fromStdString(line).chopped(1)); }
    void poll(int ms) {
        QThread::msleep(static_cast<unsigned long>(ms));
        while (m_clock.elapsed() >= m_next) {
            m_next = m_clock.elapsed() + m_everyMs;
            if (static_cast<int>(m_queue.size()) <= m_stuck)
                return;
            m_text += m_queue.front() + QLatin1Char('\n');
            m_queue.pop_front();
        }
    }
    const QString& text() const { return m_text; }

private:
    qint64 m_everyMs;
    int m_stuck;
    QElapsedTimer m_clock;
    qint64 m_next = 0;
    std::deque<QString> m_queue;
    QString m_text;
};

} // namespace

TEST(RoadMeasure, TheTailWaitsForLinesThatKeepArrivingAfterTheLastWrite) {
    // 20 lines written at once, typed one every 100 ms: the last comes 2 s after the last write,
    // far beyond the quiet time of 0.5 s.
    SlowTarget target(100);
    const auto r = roadResult(
        target, [&](const std::string& l) { target.write(l); }, 20, 0, RoadTail{500, 60000});
    EXPECT_EQ(r.arrived, 20);
    EXPECT_EQ(r.lost, 0);
}

TEST(RoadMeasure, TheTailEndsOnceNothingArrivesAndAtItsBound) {
    // Two lines never come: the wait ends once the others are in and nothing came for 0.5 s.
    SlowTarget stuck(50, 2);
    auto r = roadResult(
        stuck, [&](const std::string& l) { stuck.write(l); }, 10, 0, RoadTail{500, 60000});
    EXPECT_EQ(r.arrived, 8);
    EXPECT_EQ(r.lost, 2);
    // Lines that would take 5 s to come: the bound of 1 s ends the wait well before.
    SlowTarget slow(50);
    r = roadResult(
        slow, [&](const std::string& l) { slow.write(l); }, 100, 0, RoadTail{500, 1000});
    EXPECT_GT(r.lost, 50);
    EXPECT_EQ(r.lost + r.arrived, 100);
}
