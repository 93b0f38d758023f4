// What the program costs while it waits: the real program as a configured till runs it (its
// serial port open on a pseudo-terminal, keyboard output on), measured over 20 s idle with the key
// capture off, then (a second start) with it on. Run under the X harness, on a desktop with a
// window manager and a tray (the program waits in the tray):
//   scripts/xharness --tray -- build/bench/bench_idle
// or on a bare X server (a till kiosk: no window manager, the main window stays shown for want of a
// tray), where the focus is set by the test as a till program sets it, and a third start measures
// the focus left on PointerRoot (the keys go to the window under the pointer):
//   scripts/xharness -- build/bench/bench_idle bare
// It prints: idle cpu P % (capture off), Q % (capture on)[, R % (PointerRoot)], wakeups W/s
// (CPU time of all the program's threads over the wall time, in % of one core; wake-ups are the
// context switches of all its threads, per second, the highest of the runs).
#include "bench/RoadMeasure.h"
#include "tests/support/SerialRoad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>

using namespace corvane::test;
using corvane::bench::ProcessUsage;
using corvane::bench::processUsage;

namespace {

constexpr int kMeasureMs = 20000;
constexpr int kSettleMs = 8000; // start-up work, the tray, and the capture's pause after the settling line

// Where the X input focus is put on a bare server before the measure.
enum class BareFocus { OnTarget, FollowsPointer };

// Without a window manager nobody moves the focus: it is put on the target, as a till program
// takes it, or left to the pointer (the pointer put over the target). True once it is there.
bool focusWithoutWindowManager(unsigned long target, BareFocus how) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XRaiseWindow(d, target);
    if (how == BareFocus::OnTarget) {
        XSetInputFocus(d, target, RevertToPointerRoot, CurrentTime);
    } else {
        XWindowAttributes a{};
        XGetWindowAttributes(d, target, &a);
        XWarpPointer(d, None, target, 0, 0, 0, 0, a.width / 2, a.height / 2);
        XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    }
    XSync(d, False);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    XCloseDisplay(d);
    return how == BareFocus::OnTarget ? focus == target : focus == PointerRoot;
}

struct Run {
    bool capture = false;
    bool bare = false;
    BareFocus focus = BareFocus::OnTarget;
};

// Starts the program, lets it settle, measures; false when it did not come up.
bool measure(const Run& run, double& cpuPercent, double& wakeupsPerSecond) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&run](ConfigFiles& files) {
        files.controls.setValue("SW_OUTPUTKB", run.capture ? 1 : 0);
        files.otherFiles.emplace_back("PASSWORD.TAG", ""); // configured before: no first-run window
    });
    if (run.bare) {
        if (!road.launch() || !focusWithoutWindowManager(road.target().window(), run.focus))
            return false;
    } else if (!road.start()) {
        return false;
    }
    road.device().write("1\r");
    if (road.target().waitForText(QStringLiteral("1\n"), 15000) != QStringLiteral("1\n"))
        return false;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < kSettleMs)
        road.target().poll(100);
    const qint64 pid = road.programPid();
    QElapsedTimer wall;
    const ProcessUsage before = processUsage(pid);
    wall.start();
    QThread::msleep(kMeasureMs);
    const ProcessUsage after = processUsage(pid);
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
    const long long switches =
        after.voluntarySwitches + after.otherSwitches - before.voluntarySwitches - before.otherSwitches;
    wakeupsPerSecond = static_cast<double>(switches) / seconds;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool bare = app.arguments().contains(QStringLiteral("bare"));
    double off = 0, on = 0, pointerRoot = 0, wakeOff = 0, wakeOn = 0, wakePointerRoot = 0;
    if (!measure({false, bare, BareFocus::OnTarget}, off, wakeOff) ||
        !measure({true, bare, BareFocus::OnTarget}, on, wakeOn) ||
        (bare && !measure({true, true, BareFocus::FollowsPointer}, pointerRoot, wakePointerRoot))) {
        std::fprintf(stderr, "the target window or the program did not start, or the program typed nothing\n");
        return 1;
    }
    const double wakeups = std::max({wakeOff, wakeOn, wakePointerRoot});
    if (bare)
        std::printf("idle cpu %.2f %% (capture off), %.2f %% (capture on), %.2f %% (PointerRoot), wakeups %.0f/s\n",
                    off, on, pointerRoot, wakeups);
    else
        std::printf("idle cpu %.2f %% (capture off), %.2f %% (capture on), wakeups %.0f/s\n", off, on, wakeups);
    return 0;
}
