// The main road measured: 500 lines of 13 digits and CR written at 115200 baud, 50 lines a
// second (a busy scanner), through the real program into the real target window. Run under the
// X harness:
//   scripts/xharness --wm -- build/bench/bench_serial_main_road
// It prints: lines N, lost L, out of order O, latency median M ms, worst W ms
// (latency from the last byte written to the line's Enter received).
#include "bench/RoadMeasure.h"
#include "tests/support/SerialRoad.h"

#include <QApplication>
#include <cstdio>

using namespace corvane::test;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
    corvane::bench::measureRoad(
        road.target(), [&](const std::string& line) { road.device().write(line); }, 500, 20'000'000);
    return 0;
}
