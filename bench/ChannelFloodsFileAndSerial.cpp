// The floods of the watched file (300 MB read and deleted, to the serial output) and of the
// serial device (a stream without end character, typed), through the real program.
#include "bench/ChannelFloods.h"
#include "bench/RoadMeasure.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace corvane::floods {

namespace {

// Writes a stream without end character into the port, in parts of 64 KiB, as fast as the port
// takes it, for at most forMs; returns what it took.
qint64 serialStream(SerialRoad& road, qint64 total, qint64 forMs, const std::function<void(qint64)>& meanwhile) {
    const int fd = road.device().masterFd();
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    std::string part;
    size_t at = 0;
    while (sent < total && clock.elapsed() < forMs) {
        if (at == part.size()) {
            part = digits(sent, std::min<qint64>(64 * 1024, total - sent));
            at = 0;
        }
        const ssize_t n = ::write(fd, part.data() + at, part.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
            sent += n;
            continue;
        }
        meanwhile(sent);
    }
    return sent;
}

// The serial device sends a stream without end character, typed into the target: first 10 MB for
// a minute (the program's peak memory), then 200 KB typed to the end. Both type into the plain
// Xlib target, which takes a key at the same cost however long its text grows and tells the
// window manager nothing per key, so the pace is the program's. A Qt field is no such target:
// shown, it lays its one ever-longer paragraph out again at each key (200 characters a second
// once it holds 10,000, the window's own processor time the limit, and falling); even unshown,
// it sets its user time at each key, which keeps the window manager busy for as long as the
// typing lasts. `shown` types the 200 KB into the shown Qt field all the same, for comparison.
int serialFlood(const QString& build, bool shown) {
    const auto noEnd = [](ConfigFiles& files) { files.controls.setText("INP_COM_CFG_ETX", ""); };
    const QStringList plain{QStringLiteral("--xlib")};
    const char* name = shown ? "serial into a shown field" : "serial";
    qint64 took = 0;
    long long peak = 0;
    {
        SerialRoad road(build, "115200", noEnd);
        road.setTargetOptions(plain);
        if (!road.start())
            return 1;
        QElapsedTimer progress;
        progress.start();
        qint64 shownAt = 0;
        qsizetype typedThen = 0;
        took = serialStream(road, 10 * kMB, 60000, [&](qint64 sent) {
            road.target().poll(20);
            if (progress.elapsed() - shownAt >= 5000) {
                const qsizetype typed = road.target().text().size();
                std::fprintf(stderr, "%s: %lld s, port took %lld, typed %lld (%.0f chars/s), peak rss %lld MB\n", name,
                             progress.elapsed() / 1000, sent, static_cast<long long>(typed),
                             (typed - typedThen) * 1000.0 / static_cast<double>(progress.elapsed() - shownAt),
                             peakRssMb(road.programPid()));
                shownAt = progress.elapsed();
                typedThen = typed;
            }
        });
        peak = peakRssMb(road.programPid());
    }
    // What is lost: 200 KB typed to the end (the wait ends once nothing came for 10 s), and how
    // long it takes from the first byte sent.
    SerialRoad road(build, "115200", noEnd);
    road.setTargetOptions(shown ? QStringList() : plain);
    if (!road.start())
        return 1;
    const qint64 total = 200 * 1000;
    QElapsedTimer clock;
    clock.start();
    qint64 lastShown = 0;
    const auto progress = [&] {
        if (clock.elapsed() - lastShown >= 30000) {
            lastShown = clock.elapsed();
            std::fprintf(stderr, "%s: %lld s, typed %lld\n", name, lastShown / 1000,
                         static_cast<long long>(road.target().text().size()));
        }
    };
    const qint64 sent = serialStream(road, total, 600000, [&](qint64) {
        road.target().poll(20);
        progress();
    });
    QElapsedTimer quiet;
    quiet.start();
    qsizetype length = -1;
    qint64 lastAt = 0;
    while (road.target().text().size() < sent && quiet.elapsed() < 10000) {
        road.target().poll(100);
        progress();
        if (road.target().text().size() != length) {
            length = road.target().text().size();
            lastAt = clock.elapsed();
            quiet.restart();
        }
    }
    if (road.target().text().size() >= sent)
        lastAt = clock.elapsed();
    const QByteArray typed = road.target().text().toLatin1();
    qint64 good = 0;
    while (good < typed.size() && typed[good] == digitAt(good))
        ++good;
    std::printf("flood %s: peak rss %lld MB, port took %lld bytes, lost %lld, typed %lld in %.1f s (%.0f chars/s)\n",
                name, peak, took, total - good, static_cast<long long>(typed.size()), lastAt / 1000.0,
                lastAt > 0 ? typed.size() * 1000.0 / lastAt : 0.0);
    std::fflush(stdout);
    return 0;
}

} // namespace

int watchedFile(const QString& build) {
    SerialRoad road(build, "9600", [&](ConfigFiles& files) {
        files.controls.setValue("SW_OUTPUT", 0, 3);
        files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output, read from the device side
        files.controls.setText("INP_FILE_DIR", "C:\\FLOOD_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
    });
    // 300 MB of lines of 4,096 digits, written before the program starts.
    const qint64 total = 300 * kMB;
    const qint64 lineLength = 4096;
    qint64 sent = 0;
    {
        QFile in(road.drive().root() + QStringLiteral("/FLOOD_IN.TXT.part"));
        if (!in.open(QIODevice::WriteOnly))
            return 1;
        while (sent + lineLength + 2 <= total) {
            const std::string line = digits(sent, lineLength) + "\r\n";
            sent += lineLength;
            in.write(line.data(), static_cast<qint64>(line.size()));
        }
    }
    std::atomic<qint64> good{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        // The device side: the digits that come, counted up to the first one out of place.
        bool broken = false;
        char buffer[65536];
        while (!stop) {
            struct pollfd p {
                road.device().masterFd(), POLLIN, 0
            };
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(road.device().masterFd(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < n && !broken; ++i) {
                if (buffer[i] < '0' || buffer[i] > '9')
                    continue;
                if (buffer[i] != digitAt(good))
                    broken = true;
                else
                    ++good;
            }
        }
    });
    const bool started = road.start();
    // What the program uses from the file's arrival to its last line on the device.
    const bench::ProcessUsage before = started ? bench::processUsage(road.programPid()) : bench::ProcessUsage{};
    if (started)
        QFile::rename(road.drive().root() + QStringLiteral("/FLOOD_IN.TXT.part"),
                      road.drive().root() + QStringLiteral("/FLOOD_IN.TXT"));
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer all;
    all.start();
    qint64 last = -1;
    qint64 lastAt = 0;
    bench::ProcessUsage after = before;
    while (started && good < sent && quiet.elapsed() < 10000 && all.elapsed() < 180000) {
        if (good != last) {
            last = good;
            lastAt = all.elapsed();
            after = bench::processUsage(road.programPid());
            quiet.restart();
        }
        road.target().poll(200);
    }
    stop = true;
    reader.join();
    if (!started)
        return 1;
    report("file", road, sent, good);
    std::printf("flood file: program cpu %.2f s, waits %lld, in %.1f s\n", after.cpuSeconds - before.cpuSeconds,
                after.voluntarySwitches - before.voluntarySwitches, lastAt / 1000.0);
    std::fflush(stdout);
    return 0;
}

int serial(const QString& build) {
    return serialFlood(build, false);
}
int serialShown(const QString& build) {
    return serialFlood(build, true);
}

} // namespace corvane::floods
