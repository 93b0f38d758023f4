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
// Option scanner-pace: 60 lines of 13 digits 125 ms apart into a target that takes 2 ms for each
// key; each line should go as it comes, none waiting for the pacing of the keys before it:
//   scanner pace: lines N, lost L, out of order O, latency median M ms, worst W ms
// Option stopped-target: a line of 4,000 letters into a target that keeps its text unshown and
// stops once 50 have arrived, for 8 s and until the program shows that the rest waits for it; the
// slowest answer of the program's window to a ping meanwhile, and how long the rest took once the
// target went on:
//   stopped target: slowest answer S ms over P pings, rest arrived R ms after the target went on
#include "bench/RoadMeasure.h"
#include "pipeline/KeyboardQueue.h"
#include "platform/Ansi.h"
#include "tests/support/ClientSync.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/StoppedProcess.h"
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

int scannerPace(SerialRoad& road) {
    const corvane::bench::RoadResult r = corvane::bench::roadResult(
        road.target(), [&](const std::string& line) { road.device().write(line); }, 60, 125'000'000,
        corvane::bench::RoadTail{5000, 30000});
    std::printf("scanner pace: lines %d, lost %d, out of order %d, latency median %.1f ms, worst %.1f ms\n", r.arrived,
                r.lost, r.outOfOrder, r.medianMs, r.worstMs);
    return r.lost == 0 ? 0 : 1;
}

int stoppedTarget(SerialRoad& road) {
    std::string line;
    for (int k = 0; k < 4000; ++k)
        line += static_cast<char>('a' + k % 26);
    const QString expected = road.target().text() + QString::fromStdString(line + "\n");
    road.device().write(line + "\r");
    road.target().waitForLength(static_cast<int>(road.target().text().size()) + 50, 60000);
    StoppedProcess stopped(road.target().pid());
    QElapsedTimer stop;
    stop.start();
    bool held = false;
    int pings = 0;
    const long long slowest = slowestAnswerUntil(
        road.mainWindow(), [&] { return held && stop.elapsed() > 8000; },
        [&] {
            ++pings;
            held = held || road.shows(corvane::KeyboardQueue::kNotAnsweringMark);
        });
    stopped.resume();
    QElapsedTimer t;
    t.start();
    const bool whole = road.target().waitForText(expected, 300000) == expected;
    std::printf("stopped target: slowest answer %lld ms over %d pings%s, rest arrived %lld ms after the target went "
                "on%s\n",
                slowest, pings, held ? "" : " (NOT HELD)", static_cast<long long>(t.elapsed()),
                whole ? "" : " (NOT WHOLE)");
    return whole && held && slowest >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    if (app.arguments().contains(QStringLiteral("scanner-pace")))
        road.setTargetOptions({QStringLiteral("--key-time"), QStringLiteral("2")});
    if (app.arguments().contains(QStringLiteral("stopped-target")))
        road.setTargetOptions({QStringLiteral("--unshown")});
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
    if (app.arguments().contains(QStringLiteral("scanner-pace")))
        return scannerPace(road);
    if (app.arguments().contains(QStringLiteral("stopped-target")))
        return stoppedTarget(road);
    corvane::bench::measureRoad(
        road.target(), [&](const std::string& line) { road.device().write(line); }, 500, 20'000'000, road.programPid());
    return 0;
}
