// Two instances of the program on one desk, each with its own device and its own till named as its
// target window: rounds of one line to each device at the same moment (30 scans of 13 digits, then
// 5 lines of 600 letters), "Sent data only in this window" off, then on. Run under the X harness:
//   scripts/xharness --tray -- build/bench/bench_two_instances [BUILD_DIR]
// BUILD_DIR: where the program and the till to measure are built (this build by default; another
// build compares its program). For each setting it prints:
//   two instances, target only off: characters a second C, lines W in the wrong window, L lost,
//   B broken, in T ms
// (C: the characters of both instances' lines over the time from the first write to the last
// line's arrival; W: lines found in the other instance's till, which must be 0; L: lines that never
// came; B: lines cut or mixed in their own till).
#include "tests/support/TwoInstances.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>
#include <vector>

using namespace corvane::test;

namespace {

constexpr int kScans = 30;
constexpr int kLongLines = 5;

std::string line(int i, int k) {
    if (k < kScans)
        return std::to_string(i + 1) + "00638133" + std::to_string(1000 + k);
    std::string text = (i == 0 ? "one" : "two") + std::to_string(k) + ":";
    while (text.size() < 600)
        text += static_cast<char>((i == 0 ? 'a' : 'n') + text.size() % 13);
    return text;
}

int linesIn(TargetProcess& till) {
    till.poll();
    return static_cast<int>(till.text().count(QLatin1Char('\n')));
}

// One setting measured; false when the desk did not start.
bool measure(const QString& buildDir, bool targetOnly) {
    TwoInstances desk(buildDir, targetOnly);
    if (!desk.start())
        return false;
    std::vector<std::string> sent[2];
    long long characters = 0;
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < kScans + kLongLines; ++k) {
        for (int i = 0; i < 2; ++i) {
            sent[i].push_back(line(i, k));
            characters += static_cast<long long>(sent[i].back().size()) + 1;
        }
        for (int i = 0; i < 2; ++i)
            desk.road(i).device().write(sent[i].back() + "\r");
        // The next round once both lines arrived somewhere (or 10 s passed: lost).
        const int expected = 2 * (k + 1);
        QElapsedTimer round;
        round.start();
        while (linesIn(desk.road(0).target()) + linesIn(desk.road(1).target()) < expected && round.elapsed() < 10000)
            desk.road(0).target().poll(20);
    }
    const qint64 ms = t.elapsed();
    TillCount total;
    for (int i = 0; i < 2; ++i) {
        const TillCount c = countTill(sent[i], sent[1 - i], tillLines(desk.road(i).target().text()));
        total.whole += c.whole;
        total.wrongWindow += c.wrongWindow;
        total.broken += c.broken;
    }
    const int lost = static_cast<int>(sent[0].size() + sent[1].size()) - total.whole - total.wrongWindow;
    std::printf("two instances, target only %s: characters a second %.0f, lines %d in the wrong window, %d lost, %d "
                "broken, in %lld ms\n",
                targetOnly ? "on" : "off", ms > 0 ? 1000.0 * static_cast<double>(characters) / ms : 0.0,
                total.wrongWindow, lost < 0 ? 0 : lost, total.broken, static_cast<long long>(ms));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString buildDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CORVANE_BUILD_DIR);
    for (const bool targetOnly : {false, true})
        if (!measure(buildDir, targetOnly)) {
            std::fprintf(stderr, "the two instances did not start\n");
            return 1;
        }
    return 0;
}
