#pragma once
// The measure shared by the main-road benchmarks: numbered lines written by a device at a fixed
// rate, collected from the target window as they arrive. It prints
//   lines N, lost L, out of order O, latency median M ms, worst W ms, cpu C ms a line, waits V a line
// (latency from the line's last byte written to its Enter received; C the processor time all the
// program's threads used from the first write to the last line's arrival, V their voluntary
// context switches meanwhile, each blocking wait: a round trip to the X server, a sleep, the
// event loop's wait; both per line arrived). roadResult gives the numbers, with the lines that
// arrived more than once, to benches that print their own line.
// After the last write, late lines are waited for until none has come for 10 s (a busy program
// may still be typing a backlog long after the device stopped), 5 minutes at most.
#include "tests/support/TargetProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::bench {

// What a process has used so far, all its threads together, read from /proc.
struct ProcessUsage {
    double cpuSeconds = 0;           // user and system time
    long long voluntarySwitches = 0; // the threads gave up the processor to wait
    long long otherSwitches = 0;     // the threads were put aside by the scheduler
};

inline ProcessUsage processUsage(qint64 pid) {
    ProcessUsage u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends at the last ')': utime and stime are the 12th and
    // 13th of them.
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size()) {
        std::istringstream fields(text.substr(close + 2));
        std::string f;
        unsigned long long utime = 0, stime = 0;
        for (int i = 1; i <= 13 && fields >> f; ++i) {
            if (i == 12)
                utime = std::stoull(f);
            if (i == 13)
                stime = std::stoull(f);
        }
        u.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status((tasks + "/" + task + "/status").toStdString());
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                u.voluntarySwitches += std::stoll(line.substr(line.find(':') + 1));
            else if (line.starts_with("nonvoluntary_ctxt_switches:"))
                u.otherSwitches += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return u;
}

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
    // The program's processor time and voluntary context switches per line arrived, from the
    // first write to the last arrival (measured when roadResult is given the program's pid).
    double cpuMsPerLine = 0;
    double waitsPerLine = 0;
};

// Target: what receives the typed lines (TargetProcess, or a stand-in with poll(ms) and text()).
template <typename Target>
RoadResult roadResult(Target& target, const std::function<void(const std::string&)>& write, int lines, qint64 periodNs,
                      RoadTail tailRule = {}, qint64 programPid = 0) {
    constexpr long long kFirst = 4006381330000LL;
    const int base = static_cast<int>(target.text().size());
    const ProcessUsage usedBefore = programPid ? processUsage(programPid) : ProcessUsage{};
    ProcessUsage usedAtLast = usedBefore; // when the last line came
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
        if (arrived.size() != before) {
            quiet.restart();
            if (programPid)
                usedAtLast = processUsage(programPid);
        }
    }
    if (programPid && static_cast<int>(arrived.size()) == lines)
        usedAtLast = processUsage(programPid);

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
    if (programPid && r.arrived > 0) {
        r.cpuMsPerLine = 1000.0 * (usedAtLast.cpuSeconds - usedBefore.cpuSeconds) / r.arrived;
        r.waitsPerLine = static_cast<double>(usedAtLast.voluntarySwitches - usedBefore.voluntarySwitches) / r.arrived;
    }
    return r;
}

// programPid: the program whose processor time and waits are measured.
inline void measureRoad(corvane::test::TargetProcess& target, const std::function<void(const std::string&)>& write,
                        int lines, qint64 periodNs, qint64 programPid) {
    const RoadResult r = roadResult(target, write, lines, periodNs, RoadTail{}, programPid);
    std::printf("lines %d, lost %d, out of order %d, latency median %.1f ms, worst %.1f ms, cpu %.3f ms a line, "
                "waits %.1f a line\n",
                r.arrived, r.lost, r.outOfOrder, r.medianMs, r.worstMs, r.cpuMsPerLine, r.waitsPerLine);
}

} // namespace corvane::bench
