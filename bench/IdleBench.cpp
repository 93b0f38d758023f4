// What the program costs while it waits: the real program as a configured till runs it (in the
// tray, its serial port open on a pseudo-terminal, keyboard output on), measured over 20 s idle
// with the key capture off, then (a second start) with it on. Run under the X harness with its
// tray:
//   scripts/xharness --tray -- build/bench/bench_idle
// It prints: idle cpu P % (capture off), Q % (capture on), wakeups W/s
// (CPU time of all the program's threads over the wall time, in % of one core; wake-ups are the
// context switches of all its threads, per second, the higher of the two runs).
#include "tests/support/SerialRoad.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace corvane::test;

namespace {

constexpr int kMeasureMs = 20000;
constexpr int kSettleMs = 8000; // start-up work, the tray, and the capture's pause after the settling line

struct Sample {
    double cpuSeconds = 0;
    long long switches = 0;
};

Sample sample(qint64 pid) {
    Sample s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends at the last ')': utime and stime are the 12th
    // and 13th of them.
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string f;
        unsigned long long utime = 0, stime = 0;
        for (int i = 1; i <= 13 && fields >> f; ++i) {
            if (i == 12)
                utime = std::stoull(f);
            if (i == 13)
                stime = std::stoull(f);
        }
        s.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status((tasks + "/" + task + "/status").toStdString());
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                s.switches += std::stoll(line.substr(line.find(':') + 1));
    }
    return s;
}

// Starts the program, lets it settle, measures; false when it did not come up.
bool measure(bool capture, double& cpuPercent, double& wakeupsPerSecond) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [capture](ConfigFiles& files) {
        files.controls.setValue("SW_OUTPUTKB", capture ? 1 : 0);
        files.otherFiles.emplace_back("PASSWORD.TAG", ""); // configured before: no first-run window
    });
    if (!road.start())
        return false;
    road.device().write("1\r");
    if (road.target().waitForText(QStringLiteral("1\n"), 15000) != QStringLiteral("1\n"))
        return false;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < kSettleMs)
        road.target().poll(100);
    const qint64 pid = road.programPid();
    QElapsedTimer wall;
    const Sample before = sample(pid);
    wall.start();
    QThread::msleep(kMeasureMs);
    const Sample after = sample(pid);
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
    wakeupsPerSecond = static_cast<double>(after.switches - before.switches) / seconds;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    double off = 0, on = 0, wakeOff = 0, wakeOn = 0;
    if (!measure(false, off, wakeOff) || !measure(true, on, wakeOn)) {
        std::fprintf(stderr, "the target window or the program did not start, or the program typed nothing\n");
        return 1;
    }
    std::printf("idle cpu %.2f %% (capture off), %.2f %% (capture on), wakeups %.0f/s\n", off, on,
                wakeOff > wakeOn ? wakeOff : wakeOn);
    return 0;
}
