#pragma once
// What the channel floods share: the stream of digits they send, checked in place where it
// arrives, and the line each flood prints. The floods of the watched file and of the serial
// device are in ChannelFloodsFileAndSerial.cpp, the others in ChannelFloodsBench.cpp.
#include "tests/support/PeakMemory.h"
#include "tests/support/SerialRoad.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <string>

namespace corvane::floods {

constexpr qint64 kMB = 1024 * 1024;

// A stream of digits, the same for a given offset, so what arrives can be checked in place.
inline char digitAt(qint64 i) {
    return static_cast<char>('0' + (i * 7 + i / 10) % 10);
}
inline std::string digits(qint64 from, qint64 n) {
    std::string s(static_cast<size_t>(n), '0');
    for (qint64 i = 0; i < n; ++i)
        s[static_cast<size_t>(i)] = digitAt(from + i);
    return s;
}

inline void report(const char* name, test::SerialRoad& road, qint64 sent, qint64 arrived) {
    std::printf("flood %s: peak rss %lld MB, lost %lld\n", name, test::peakRssMb(road.programPid()),
                std::max<qint64>(0, sent - arrived));
    std::fflush(stdout);
}

// The floods of ChannelFloodsFileAndSerial.cpp; each returns 0, or 1 when the program or its
// target did not start.
int watchedFile(const QString& build);
int serial(const QString& build);
int serialShown(const QString& build);

} // namespace corvane::floods
