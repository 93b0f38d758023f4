// The end of the program under load of its outputs: a device that holds the line (handshaking),
// a TCP peer that reads nothing and a stopped target window; the program ends within the stop's
// one deadline, and the next start completes what the device was given only part of.
#include "tests/support/SerialOutputRoad.h"
#include "tests/support/SerialRoad.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Where the instance folder keeps the rest of a torn line.
QString keptTailPath(const SerialRoad& road) {
    return road.drive().root() + QStringLiteral("/CorvaneProduction.CFG/SERIAL_TAIL.TMP");
}

// The device's stream after the restart when the torn line's rest could not be kept: every line
// once and whole, and one broken piece (the torn line's beginning, closed by the lines' end "|")
// right before the line it is the beginning of. Empty when it is so; else what is wrong.
std::string wholeButOneBrokenPiece(const std::vector<std::string>& got, const std::vector<std::string>& lines) {
    std::vector<std::string> whole;
    int broken = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const bool beginning = i + 1 < got.size() && got[i].size() < got[i + 1].size() &&
                               got[i + 1].compare(0, got[i].size(), got[i]) == 0 &&
                               std::find(lines.begin(), lines.end(), got[i]) == lines.end();
        if (beginning)
            ++broken;
        else
            whole.push_back(got[i]);
    }
    if (broken != 1)
        return std::to_string(broken) + " broken piece(s)";
    if (whole != lines)
        return std::to_string(whole.size()) + " whole line(s), first difference at line " +
               std::to_string(firstDifference(whole, lines));
    return {};
}

// The number after `words` in the program's error output (0: not there).
size_t toldLine(const QByteArray& errors, const char* words) {
    const qsizetype at = errors.indexOf(words);
    if (at < 0)
        return 0;
    return static_cast<size_t>(std::strtoul(errors.constData() + at + std::strlen(words), nullptr, 10));
}

// The device's stream after a restart that went by what the stop left on the disk: every line of
// the file in order; a line that comes again only from the line the start said the file goes on
// from; a broken piece (a line's beginning, glued to that line or closed by the lines' end before
// it) only where the start told that the device holds one, at that line or one it may be in. Empty
// when it is so; else what is wrong.
std::string everyLineOrTold(const std::vector<std::string>& got, const std::vector<std::string>& lines,
                            const QByteArray& errors) {
    const size_t repeatsFrom = toldLine(errors, "goes on from line ");
    const size_t holds = toldLine(errors, "holds the beginning of line ");
    const size_t mayHold = toldLine(errors, "may hold the beginning of line ");
    const auto brokenTold = [&](size_t k) { return holds == k + 1 || (mayHold > 0 && mayHold <= k + 1); };
    const auto indexOf = [&](const std::string& text) {
        return static_cast<size_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
    };
    size_t next = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        size_t k = indexOf(got[i]);
        if (k == lines.size()) {
            // A beginning closed by the lines' end, right before its line; or one glued to it.
            const bool closed =
                i + 1 < got.size() && got[i + 1].starts_with(got[i]) && indexOf(got[i + 1]) < lines.size();
            for (size_t cut = 1; !closed && k == lines.size() && cut < got[i].size(); ++cut)
                if (const size_t whole = indexOf(got[i].substr(cut));
                    whole < lines.size() && lines[whole].starts_with(got[i].substr(0, cut)))
                    k = whole;
            if (closed)
                k = indexOf(got[++i]);
            if (k == lines.size())
                return "a line of no line of the file: " + got[i];
            if (!brokenTold(k))
                return "a broken piece of line " + std::to_string(k + 1) + " not told";
        }
        if (k == next)
            ++next;
        else if (k > next)
            return "line " + std::to_string(next + 1) + " missing";
        else if (repeatsFrom == 0 || k + 1 < repeatsFrom)
            return "line " + std::to_string(k + 1) + " again, untold";
    }
    return next == lines.size() ? std::string() : "only " + std::to_string(next) + " line(s)";
}

// The device holds (XOFF) once it has read some lines, and has everything the program wrote
// before that; held at the end of a line, it takes more and holds again. True once it holds in
// the middle of one.
bool holdInTheMiddleOfALine(PacedDevice& device, int masterFd) {
    for (size_t atLeast = 10000; atLeast < 30000; atLeast += 2000) {
        if (!waitUntil([&] { return device.size() >= atLeast; }, 60000))
            return false;
        device.hold();
        // Held, the terminal takes nothing more from the program: what it took has all come once
        // the device's side has nothing left to read and nothing more comes.
        size_t seen = 0;
        QElapsedTimer unchanged;
        unchanged.start();
        if (!waitUntil(
                [&] {
                    int pending = -1;
                    if (device.size() != seen || ::ioctl(masterFd, FIONREAD, &pending) != 0 || pending != 0) {
                        seen = device.size();
                        unchanged.restart();
                    }
                    return unchanged.elapsed() >= 100;
                },
                30000))
            return false;
        if (!device.received().ends_with("|"))
            return true;
        device.release();
    }
    return false;
}

} // namespace

// A device that holds the line (handshaking) when the program is asked to end: the program ends
// by itself at the stop's one deadline, the device still holding (it is never released before the
// program has ended, but in the row that releases it while the program is still finishing), and
// after the restart the device's stream holds every line of the file once, whole: the line it had
// taken only part of is completed first, before any other. The device is released when the
// program has ended, while it is still finishing, or long after (8 s after SIGTERM, once the
// program has ended). Where the rest cannot be kept (a folder at SERIAL_TAIL.TMP's name), that line
// is not counted as on the device: the restart sends it again whole, after the lines' end "|" that
// closes the broken piece the device holds, and says so. Where a record was not on the disk within
// the stop's bound (a disk that other programs keep busy) and the stop said so, the restart goes
// by what it found there: every line whole, or the broken piece told; a line again only from the
// line it says the file goes on from. How long the end took is printed (the program's waits end
// 4 s after SIGTERM; a busy machine adds its time to the record's and the teardown's).
TEST(OutputStopRoad, ADeviceThatHoldsAtTheStopEndsTheProgramInTimeAndGetsEveryLineOnce) {
    struct Case {
        int releaseAt; // -1: once the program has ended
        bool duringTheStop;
        bool tailRefused;
    } cases[] = {{-1, false, false}, {2000, true, false}, {8000, false, false}, {-1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("released " + std::to_string(c.releaseAt) + " ms into the stop" +
                     (c.tailRefused ? ", the tail refused" : ""));
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice());
        road.program().keepErrors();
        const std::vector<std::string> lines = numberedLines(1000, 50);
        PacedDevice device(road.device().masterFd(), 4000);
        ASSERT_TRUE(road.start());
        if (c.tailRefused) {
            ASSERT_TRUE(QDir().mkdir(keptTailPath(road)));
        }
        const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
        putWhole(in, fileText(lines));
        ASSERT_TRUE(waitUntil([&] { return device.size() >= 10000; }, 60000));
        device.hold();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        QElapsedTimer stop;
        stop.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGTERM), 0);
        // The end, looked at every 50 ms; the device is released during the stop on its time.
        qint64 endedAt = -1;
        bool released = false;
        while (endedAt < 0 && stop.elapsed() < 60000) {
            if (road.program().state() == QProcess::NotRunning || road.program().waitForFinished(50))
                endedAt = stop.elapsed();
            else if (c.duringTheStop && !released && stop.elapsed() >= c.releaseAt) {
                device.release();
                released = true;
            }
        }
        ASSERT_GE(endedAt, 0) << "still running 60 s after SIGTERM, the device holding";
        std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(endedAt));
        if (!c.duringTheStop && c.releaseAt > endedAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAt - endedAt));
        EXPECT_TRUE(QFile::exists(in)) << "deleted while its lines waited for the device";
        device.release();
        if (c.tailRefused) {
            EXPECT_TRUE(road.program().errors().contains("cannot be kept in")) << road.program().errors().toStdString();
        }

        const bool late = road.program().errors().contains("not on the disk within the stop's bound");

        ASSERT_NE(road.relaunch(), 0u);
        EXPECT_TRUE(waitUntil(
            [&] { return !QFile::exists(in) && device.received().find(lines.back() + "|") != std::string::npos; },
            120000));
        const std::vector<std::string> got = linesOf(device.received());
        const QByteArray errors = road.program().errors();
        if (late) {
            EXPECT_EQ(everyLineOrTold(got, lines, errors), "") << errors.toStdString();
            if (c.tailRefused) {
                EXPECT_TRUE(errors.contains("holds the beginning of line") ||
                            errors.contains("may hold the beginning of line"))
                    << errors.toStdString();
            }
        } else if (c.tailRefused) {
            EXPECT_EQ(wholeButOneBrokenPiece(got, lines), "");
            EXPECT_TRUE(road.program().errors().contains("holds the beginning of line"))
                << road.program().errors().toStdString();
        } else {
            EXPECT_EQ(got.size(), lines.size());
            EXPECT_TRUE(got == lines) << "first difference at line " << firstDifference(got, lines);
        }
        road.program().terminate();
        road.program().waitForFinished(15000);
    }
}

// A kept tail for another device (the port was changed since, or the tail is stale) is told and
// dropped, never sent: the device gets the file's lines only.
TEST(OutputStopRoad, ATailKeptForAnotherDeviceIsToldAndDropped) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice());
    road.program().keepErrors();
    QFile tail(road.drive().root() + QStringLiteral("/CorvaneProduction.CFG/SERIAL_TAIL.TMP"));
    ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
    tail.write("TAIL " + QByteArray("/dev/ttyS31").toHex() + "\nSTALE REST|");
    tail.close();
    PacedDevice device(road.device().masterFd(), 4000);
    ASSERT_TRUE(road.start());
    const std::vector<std::string> lines = numberedLines(20, 30);
    putWhole(road.drive().root() + QStringLiteral("/OUT_IN.TXT"), fileText(lines));
    EXPECT_TRUE(waitUntil([&] { return endsIn(device.received()) >= lines.size(); }, 60000));
    EXPECT_TRUE(linesOf(device.received()) == lines) << device.received();
    EXPECT_TRUE(road.program().errors().contains("was for the serial device /dev/ttyS31"))
        << road.program().errors().toStdString();
    EXPECT_FALSE(tail.exists());
}

// Everything that may hold at the end holds at once: a device that holds the line, a TCP peer
// that reads nothing and a stopped target window in the middle of a line. The program still ends
// by itself at the stop's one deadline, all of them holding until it has ended (how long it took
// is printed).
TEST(OutputStopRoad, ADeviceAPeerAndATargetThatAllHoldStillEndTheProgramInTime) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice([port](ConfigFiles& files) {
                        files.controls.setValue("SW_OUTPUT", 1, 3);
                        files.controls.setText("INP_SUFFIX", "{ENTER}");
                        tcpServer(files, port);
                        files.controls.setValue("SW_OUTPUT", 1, 2);
                    }));
    PacedDevice device(road.device().masterFd(), 4000);
    ASSERT_TRUE(road.start());
    SilentPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    const std::vector<std::string> lines = numberedLines(3000, 200);
    putWhole(road.drive().root() + QStringLiteral("/OUT_IN.TXT"), fileText(lines));
    ASSERT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            return device.size() >= 4000 && road.target().text().size() >= 400;
        },
        60000))
        << device.size() << " byte(s) on the device, " << road.target().text().size() << " typed";
    ::kill(static_cast<pid_t>(road.target().pid()), SIGSTOP);
    device.hold();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    QElapsedTimer stop;
    stop.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGTERM), 0);
    // Nothing is released before the program has ended: it ends by itself at its deadline.
    road.program().waitForFinished(60000);
    EXPECT_EQ(road.program().state(), QProcess::NotRunning) << "still running 60 s after SIGTERM, everything holding";
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(stop.elapsed()));
    ::kill(static_cast<pid_t>(road.target().pid()), SIGCONT);
}

// The records of the stop whose writes the disk has not finished by the stop's bound (held here
// through CORVANE_HOLD_RECORDS, the write not even begun), the device holding in the middle of a
// line: the stop tells what it knows (not on the disk within its bound), and the next start goes
// by what it finds there. Every line comes whole, or the broken piece is told; a line comes again
// only where the start says the file goes on from. Rows: nothing lands (the rest of the torn line
// held: the file's record, written after it, never begins either); the rest lands and the file's
// record does not (the rest goes first, the lines since the record before come again, told). The
// file's record landing without the rest is the refused rest's row above.
TEST(OutputStopRoad, RecordsThatMissTheStopsBoundAreJudgedByTheNextStartFromTheDisk) {
    struct Case {
        const char* held;
        const char* toldAtStart; // what the next start must say
    } cases[] = {{"SERIAL_TAIL.TMP", "may hold the beginning of line "}, {"FILE_DEL.TMP", "goes on from line "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("held: ") + c.held);
        QTemporaryDir holdFolder;
        qputenv("CORVANE_HOLD_RECORDS", QFile::encodeName(holdFolder.path()));
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice());
        road.program().keepErrors();
        const std::vector<std::string> lines = numberedLines(1000, 50);
        PacedDevice device(road.device().masterFd(), 4000);
        ASSERT_TRUE(road.start());
        const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
        putWhole(in, fileText(lines));
        ASSERT_TRUE(holdInTheMiddleOfALine(device, road.device().masterFd()));
        QFile hold(holdFolder.filePath(QString::fromLatin1(c.held)));
        ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
        hold.close();

        ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGTERM), 0);
        road.program().waitForFinished(60000);
        ASSERT_EQ(road.program().state(), QProcess::NotRunning) << "still running 60 s after SIGTERM";
        EXPECT_TRUE(road.program().errors().contains("not on the disk within the stop's bound"))
            << road.program().errors().toStdString();
        hold.remove();
        qunsetenv("CORVANE_HOLD_RECORDS");
        device.release();

        ASSERT_NE(road.relaunch(), 0u);
        EXPECT_TRUE(waitUntil(
            [&] { return !QFile::exists(in) && device.received().find(lines.back() + "|") != std::string::npos; },
            120000));
        const QByteArray errors = road.program().errors();
        EXPECT_TRUE(errors.contains(c.toldAtStart)) << errors.toStdString();
        EXPECT_EQ(everyLineOrTold(linesOf(device.received()), lines, errors), "") << errors.toStdString();
        road.program().terminate();
        road.program().waitForFinished(15000);
    }
}
