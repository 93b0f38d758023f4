// The main road measured: 500 lines of 13 digits and CR written at 115200 baud, 50 lines a
// second (a busy scanner), through the real program into the real target window. Run under the
// X harness:
//   scripts/xharness --wm -- build/bench/bench_serial_main_road
// It prints: lines N, lost L, out of order O, latency median M ms, worst W ms, cpu C ms a line,
// waits V a line (latency from the last byte written to the line's Enter received; C and V the
// program's processor time and voluntary context switches per line, bench/RoadMeasure.h).
// Option off-keymap-40: instead, one line of 1,000 characters a US keymap lacks (drawn from 40)
// into the target, which answers pings; then a new window is started. It prints the time until
// the line arrived whole, the keymap requests made meanwhile (each reaches every client, the
// window manager too, as two notifications), and how long the new window waited for the focus:
//   1000 off-keymap characters in T ms, keymap requests K, new window had the focus after W ms
#include "bench/RoadMeasure.h"
#include "platform/Ansi.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/XWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace corvane::test;

namespace {

int offKeymapLine(SerialRoad& road) {
    const std::string line = offKeymapText(1000, 40, 2024);
    const QString expected = road.target().text() + corvane::ansiToQString(line) + QLatin1Char('\n');
    KeymapChanges changes;
    QElapsedTimer t;
    t.start();
    road.device().write(line + "\r");
    const bool whole = road.target().waitForText(expected, 120000) == expected;
    const qint64 ms = t.elapsed();
    const int requests = changes.count() / 2;
    QElapsedTimer started;
    started.start();
    TargetProcess window(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"), QStringLiteral("New Window"));
    const qint64 focusMs = window.waitReady(60000) ? started.elapsed() : -1;
    std::printf("1000 off-keymap characters in %lld ms%s, keymap requests %d, new window had the focus after %lld ms\n",
                static_cast<long long>(ms), whole ? "" : " (NOT WHOLE)", requests, static_cast<long long>(focusMs));
    return whole ? 0 : 1;
}

} // namespace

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
    if (app.arguments().contains(QStringLiteral("off-keymap-40")))
        return offKeymapLine(road);
    corvane::bench::measureRoad(
        road.target(), [&](const std::string& line) { road.device().write(line); }, 500, 20'000'000, road.programPid());
    return 0;
}
