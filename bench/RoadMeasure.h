#pragma once
// The measure shared by the main-road benchmarks: numbered lines written by a device at a fixed
// rate, collected from the target window as they arrive. It prints
//   lines N, lost L, out of order O, latency median M ms, worst W ms
// (latency from the line's last byte written to its Enter received).
#include "tests/support/TargetProcess.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane::bench {

inline void measureRoad(corvane::test::TargetProcess& target, const std::function<void(const std::string&)>& write,
                        int lines, qint64 periodNs) {
    constexpr long long kFirst = 4006381330000LL;
    const int base = static_cast<int>(target.text().size());
    QElapsedTimer clock;
    clock.start();
    std::map<long long, qint64> written; // line -> time its last byte was written
    std::vector<long long> arrived;      // lines in the order their Enter came
    std::vector<double> latencyMs;
    int scanned = base;
    auto collect = [&] {
        const QString& text = target.text();
        int nl;
        while ((nl = static_cast<int>(text.indexOf('\n', scanned))) >= 0) {
            const long long value = text.mid(scanned, nl - scanned).toLongLong();
            scanned = nl + 1;
            arrived.push_back(value);
            if (auto it = written.find(value); it != written.end())
                latencyMs.push_back((clock.nsecsElapsed() - it->second) / 1e6);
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
    while (static_cast<int>(arrived.size()) < lines && tail.elapsed() < 10000) {
        target.poll(5);
        collect();
    }

    int lost = 0;
    for (const auto& w : written)
        if (std::find(arrived.begin(), arrived.end(), w.first) == arrived.end())
            ++lost;
    int outOfOrder = 0;
    long long highest = 0;
    for (long long v : arrived) {
        if (v < highest)
            ++outOfOrder;
        highest = std::max(highest, v);
    }
    std::sort(latencyMs.begin(), latencyMs.end());
    const double median = latencyMs.empty() ? 0 : latencyMs[latencyMs.size() / 2];
    const double worst = latencyMs.empty() ? 0 : latencyMs.back();
    std::printf("lines %d, lost %d, out of order %d, latency median %.1f ms, worst %.1f ms\n",
                static_cast<int>(arrived.size()), lost, outOfOrder, median, worst);
}

} // namespace corvane::bench
