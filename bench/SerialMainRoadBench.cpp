// The main road measured: 500 lines of 13 digits and CR written at 115200 baud, 50 lines a
// second (a busy scanner), through the real program into the real target window. Run under the
// X harness:
//   scripts/xharness --wm -- build/bench/bench_serial_main_road
// It prints: lines N, lost L, out of order O, latency median M ms, worst W ms
// (latency from the last byte written to the line's Enter received).
#include "tests/support/SerialRoad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace corvane::test;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    constexpr int kLines = 500;
    constexpr qint64 kPeriodNs = 20'000'000; // 50 lines a second
    constexpr long long kFirst = 4006381330000LL;

    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    if (!road.start()) {
        std::fprintf(stderr, "the target window or the program did not start\n");
        return 1;
    }
    // Settle: one line that must arrive before the measure starts (the port is open then).
    road.device().write("1\r");
    if (road.target().waitForText(QStringLiteral("1\n"), 15000) != QStringLiteral("1\n")) {
        std::fprintf(stderr, "the program typed nothing\n");
        return 1;
    }
    const int base = static_cast<int>(road.target().text().size());

    QElapsedTimer clock;
    clock.start();
    std::map<long long, qint64> written;   // line -> time its last byte was written
    std::vector<long long> arrived;        // lines in the order their Enter came
    std::vector<double> latencyMs;
    int scanned = base;
    auto collect = [&] {
        const QString& text = road.target().text();
        int nl;
        while ((nl = static_cast<int>(text.indexOf('\n', scanned))) >= 0) {
            const long long value = text.mid(scanned, nl - scanned).toLongLong();
            scanned = nl + 1;
            arrived.push_back(value);
            if (auto it = written.find(value); it != written.end())
                latencyMs.push_back((clock.nsecsElapsed() - it->second) / 1e6);
        }
    };
    for (int i = 0; i < kLines; ++i) {
        const qint64 due = i * kPeriodNs;
        while (clock.nsecsElapsed() < due) {
            road.target().poll(0);
            collect();
        }
        const long long value = kFirst + i;
        road.device().write(std::to_string(value) + "\r");
        written[value] = clock.nsecsElapsed();
    }
    QElapsedTimer tail;
    tail.start();
    while (static_cast<int>(arrived.size()) < kLines && tail.elapsed() < 10000) {
        road.target().poll(5);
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
    return 0;
}
