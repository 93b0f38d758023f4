#pragma once
// The measure shared by the main-road benchmarks: numbered lines written by a device at a fixed
// rate, collected from the target window as they arrive. It prints
//   lines N, lost L, out of order O, latency median M ms, worst W ms
// (latency from the line's last byte written to its Enter received). roadResult gives the
// numbers, with the lines that arrived more than once, to benches that print their own line.
// After the last write, late lines are waited for until none has come for 10 s (a busy program
// may still be typing a backlog long after the device stopped), 5 minutes at most.
#include "tests/support/TargetProcess.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane::bench {

// How long the measure waits for late lines after the last write.
struct RoadTail {
    qint64 quietMs = 10000; // ends once nothing arrived for this long
    qint64 capMs = 300000;  // and this long after the last write at the latest
};

struct RoadResult {
    int arrived = 0;    // lines whose Enter came
    int lost = 0;       // written lines that never came
    int duplicated = 0; // arrivals of a line that had come before
    int outOfOrder = 0;
    double medianMs = 0;
    double worstMs = 0;
    double firstMs = -1; // latency of the first line written (-1: it never came)
};

// Target: what receives the typed lines (TargetProcess, or a stand-in with poll(ms) and text()).
template <typename Target>
RoadResult roadResult(Target& target, const std::function<void(const std::string&)>& write, int lines, qint64 periodNs,
                      RoadTail tailRule = {}) {
    constexpr long long kFirst = 4006381330000LL;
    const int base = static_cast<int>(target.text().size());
    QElapsedTimer clock;
    clock.start();
    std::map<long long, qint64> written; // line -> time its last byte was written
    std::vector<long long> arrived;      // lines in the order their Enter came
    std::vector<double> latencyMs;
    double firstMs = -1;
    int scanned = base;
    auto collect = [&] {
        const QString& text = target.text();
        int nl;
        while ((nl = static_cast<int>(text.indexOf('\n', scanned))) >= 0) {
            const long long value = text.mid(scanned, nl - scanned).toLongLong();
            scanned = nl + 1;
            arrived.push_back(value);
            if (auto it = written.find(value); it != written.end()) {
                latencyMs.push_back((clock.nsecsElapsed() - it->second) / 1e6);
                if (value == kFirst && firstMs < 0)
                    firstMs = latencyMs.back();
            }
        }
    };
    for (int i = 0; i < lines; ++i) {
        const qint64 due = i * periodNs;
        while (clock.nsecsElapsed() < due) {
            target.poll(0);
            collect();
        }
        const long long value = kFirst + i;
        write(std::to_string(value) + "\r");
        written[value] = clock.nsecsElapsed();
    }
    QElapsedTimer tail;
    tail.start();
    QElapsedTimer quiet;
    quiet.start();
    while (static_cast<int>(arrived.size()) < lines && quiet.elapsed() < tailRule.quietMs &&
           tail.elapsed() < tailRule.capMs) {
        target.poll(5);
        const size_t before = arrived.size();
        collect();
        if (arrived.size() != before)
            quiet.restart();
    }

    RoadResult r;
    r.arrived = static_cast<int>(arrived.size());
    for (const auto& w : written)
        if (std::find(arrived.begin(), arrived.end(), w.first) == arrived.end())
            ++r.lost;
    std::vector<long long> seen;
    long long highest = 0;
    for (long long v : arrived) {
        if (std::find(seen.begin(), seen.end(), v) != seen.end())
            ++r.duplicated;
        seen.push_back(v);
        if (v < highest)
            ++r.outOfOrder;
        highest = std::max(highest, v);
    }
    std::sort(latencyMs.begin(), latencyMs.end());
    r.medianMs = latencyMs.empty() ? 0 : latencyMs[latencyMs.size() / 2];
    r.worstMs = latencyMs.empty() ? 0 : latencyMs.back();
    r.firstMs = firstMs;
    return r;
}

inline void measureRoad(corvane::test::TargetProcess& target, const std::function<void(const std::string&)>& write,
                        int lines, qint64 periodNs) {
    const RoadResult r = roadResult(target, write, lines, periodNs);
    std::printf("lines %d, lost %d, out of order %d, latency median %.1f ms, worst %.1f ms\n", r.arrived, r.lost,
                r.outOfOrder, r.medianMs, r.worstMs);
}

} // namespace corvane::bench
