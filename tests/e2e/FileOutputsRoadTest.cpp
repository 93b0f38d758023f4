// A watched file for two outputs at once, end to end: the keyboard and a serial device faster or
// slower than the typing, or a TCP peer, each at its own place when the program is asked to end;
// a kill in the middle of a file for a device; a peer that never reads beside a device. A line is
// gone for an output only once it arrived there; at the next start each output gets what it
// lacks, once.
#include "tests/support/FileRoads.h"
#include "tests/support/SlowDevice.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// What a device got of the lines over a kill and a start. The line the kill cut has the next
// start's first line glued to it (nothing can tell the device where the cut line ended): that
// line counts as come, the cut one as torn.
struct KillCount {
    size_t missing = 0;
    size_t torn = 0;
    size_t twiceBytes = 0; // the bytes of the lines that came more than once, the repeats
};

// Which lines a walk found cut (numbered from the first, 0), for failure messages.
std::string cutLinesText(const Typed& typed) {
    std::string text = "cut:";
    for (const int line : typed.cutLines)
        text += " line " + std::to_string(line);
    return text + " of " + std::to_string(typed.whole + typed.cut) + "\n";
}

KillCount countAfterKill(const std::string& received, const std::vector<std::string>& lines) {
    std::map<std::string, int> seen;
    KillCount count;
    for (const std::string& piece : pieces(received, "|")) {
        if (std::find(lines.begin(), lines.end(), piece) != lines.end()) {
            ++seen[piece];
            continue;
        }
        ++count.torn;
        const size_t at = piece.rfind('L');
        if (at != std::string::npos && at > 0 && std::find(lines.begin(), lines.end(), piece.substr(at)) != lines.end())
            ++seen[piece.substr(at)];
    }
    for (const std::string& line : lines) {
        const int n = seen[line];
        count.missing += n == 0;
        count.twiceBytes += n > 1 ? static_cast<size_t>(n - 1) * (line.size() + 1) : 0;
    }
    return count;
}

} // namespace

// The keyboard and a second output at their own places when SIGTERM comes: a device faster than
// the typing, one slower, a TCP peer that reads, and that peer beside a target window slower than
// the typing (its text still grows when the file goes: the program counts a line typed once its
// keys are with the X server). After the start each line is typed once and reaches the device
// once, whole, in order; the peer gets no line twice, and the lines it lacks are those the
// program told it dropped at the stop.
TEST(FileOutputsRoad, TwoOutputsAtTheirOwnPlacesGetEachLineOnceOverAStop) {
    struct Case {
        const char* name;
        int deviceRate;  // bytes a second; 0: a TCP peer instead of the device
        int targetKeyMs; // how long the target takes for each key press (0: as fast as it can)
    } cases[] = {
        {"device faster than the typing", 16000, 0},
        {"device slower than the typing", 960, 0},
        {"a TCP peer that reads", 0, 0},
        {"a TCP peer that reads, and a target slower than the typing", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tcp = c.deviceRate == 0;
        const int port = freeTcpPort();
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
            keysOnly("C:\\BOTH_IN.TXT")(files);
            if (tcp) {
                files.controls.setText("INP_IP_TCP", "127.0.0.1");
                files.controls.setText("INP_IP_PORT", std::to_string(port));
                files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
                files.controls.setValue("SW_OUTPUT", 1, 2);
            } else {
                files.controls.setValue("SW_OUTPUT", 1, 0);
            }
        });
        road.program().keepErrors();
        if (c.targetKeyMs > 0)
            road.setTargetOptions({QStringLiteral("--key-time"), QString::number(c.targetKeyMs)});
        const std::vector<std::string> lines = numberedLines(600, 30);
        std::unique_ptr<SlowDevice> device;
        if (!tcp)
            device = std::make_unique<SlowDevice>(road.device().masterFd(), c.deviceRate);
        ASSERT_TRUE(road.start());
        std::unique_ptr<Peer> peer;
        // Lines sent while no peer is connected go nowhere: the program has taken the peer's
        // connection (its TCP status says so) before the file comes, at each start.
        const auto peerTaken = [&] {
            return waitUntil([&] { return peer->connected() && labelShown(road.programPid(), "01 CONNECTED"); }, 60000);
        };
        if (tcp) {
            peer = std::make_unique<Peer>(port, true);
            ASSERT_TRUE(peerTaken());
        }
        const QString in = road.drive().root() + QStringLiteral("/BOTH_IN.TXT");
        ASSERT_TRUE(putFile(in, lines));
        ASSERT_TRUE(waitUntil(
            [&] {
                road.target().poll();
                return typedLines(road.target()) >= 150;
            },
            120000));
        ASSERT_TRUE(sigtermAndWait(road));
        road.target().waitForText(QStringLiteral("never"), 500);
        EXPECT_TRUE(QFile::exists(in));

        // The peer comes back at once, but the next start may look at the file before it has
        // taken the connection: the file waits aside meanwhile (a rename keeps what the record
        // knows the file by, its inode and birth time).
        const QString aside = in + QStringLiteral(".aside");
        if (tcp) {
            ASSERT_TRUE(QFile::rename(in, aside));
        }
        ASSERT_NE(road.relaunch(), 0u);
        if (tcp) {
            ASSERT_TRUE(peerTaken());
            ASSERT_TRUE(QFile::rename(aside, in));
        }
        ASSERT_TRUE(focusOn(road.target().window()));
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 240000));
        // The file goes once the last line's keys are with the X server: the target shows them
        // after, and the last line whole ends the wait.
        EXPECT_TRUE(waitUntil(
            [&] {
                road.target().poll();
                return walkTyped(road.target().text(), lines).settled;
            },
            30000));
        const Typed typed = walkTyped(road.target().text(), lines);
        EXPECT_TRUE(typed.all) << typed.whole << " whole, " << typed.cut << " cut, up to character " << typed.at;
        EXPECT_LE(typed.cut, 1) << cutLinesText(typed) << road.focusReport();
        // A line cut is a line cut at the stop, and told.
        EXPECT_EQ(typed.cut, toldCut(road.program().errors()))
            << cutLinesText(typed) << road.program().errors().toStdString();
        if (device) {
            // The file goes once the last line is in the device's buffer: its end comes after.
            EXPECT_TRUE(
                waitUntil([&] { return pieces(device->received(), "{ENTER}").size() >= lines.size(); }, 120000));
            const std::vector<std::string> got = pieces(device->received(), "{ENTER}");
            const auto differs = std::mismatch(got.begin(), got.end(), lines.begin(), lines.end()).first;
            EXPECT_TRUE(got == lines) << got.size() << " piece(s), the first wrong at " << (differs - got.begin());
        }
        if (peer) {
            const std::vector<std::string> got = pieces(peer->received(), "{ENTER}");
            std::vector<std::string> inOrder;
            std::set_intersection(lines.begin(), lines.end(), got.begin(), got.end(), std::back_inserter(inOrder));
            EXPECT_EQ(inOrder.size(), got.size()) << "a line twice, torn or out of order at the peer";
            EXPECT_EQ(static_cast<int>(lines.size() - got.size()), toldNotTaken(road.program().errors()))
                << "the peer's lost lines are told";
        }
    }
}

// SIGKILL in the middle of a file for a serial device (4 KiB a second), then a start: nothing is
// lost, and what comes twice is no more than a second of the device's pace (the record follows
// the lines every second), plus what the pseudo-terminal held. The killed program leaves the port
// free for the next one (a pseudo-terminal outlives it, and so would an exclusive hold on it).
// Rows: the start as it is; a start on a machine so busy that the program runs not at all for 7 s
// once it has handed on a few lines again (held with SIGSTOP: its timers all come late at once,
// as they do when the system was suspended); a start without the superuser's rights, which an
// exclusive hold left behind would refuse the port.
TEST(FileOutputsRoad, AKillInTheMiddleRepeatsAtMostTheLastSecond) {
    struct Case {
        const char* name;
        int heldMs;        // how long the restarted program is held (0: not at all)
        bool unprivileged; // the restarted program without the right to pass an exclusive hold
    } cases[] = {
        {"a start as it is", 0, false},
        {"a start held up by a busy machine", 7000, false},
        {"a start without the superuser's rights", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
            files.controls.setText("INP_FILE_DIR", "C:\\KILL_IN.TXT");
            files.controls.setValue("SW_FILE_READ_ERASE", 1);
            files.controls.setValue("SW_OUTPUT", 1, 0);
            files.controls.setValue("SW_OUTPUT", 0, 3);
            files.controls.setText("INP_SUFFIX", "|");
        });
        road.program().keepErrors();
        constexpr int kRate = 4096;
        const std::vector<std::string> lines = numberedLines(3000, 60);
        ASSERT_TRUE(road.start());
        // The device begins reading with the file: begun before a start that a busy machine
        // makes slow, it would read what it did not read meanwhile in one burst, far beyond its
        // pace.
        SlowDevice device(road.device().masterFd(), kRate);
        const QString in = road.drive().root() + QStringLiteral("/KILL_IN.TXT");
        ASSERT_TRUE(putFile(in, lines));
        // The kill comes once the device has 40,000 bytes and the record has followed the lines
        // at least once.
        const QString record = road.drive().root() + QStringLiteral("/FILE_DEL.TMP");
        ASSERT_TRUE(waitUntil([&] { return device.size() >= 40000 && QFile::exists(record); }, 120000));
        ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGKILL), 0);
        road.program().waitForFinished(30000);
        EXPECT_FALSE(heldExclusive(road.device().slavePath())) << "the killed program left the port exclusive";
        if (c.unprivileged)
            road.program().setChildProcessModifier(withoutAdminRights);
        ASSERT_NE(road.relaunch(), 0u);
        if (c.heldMs > 0) {
            const size_t before = device.size();
            ASSERT_TRUE(waitUntil([&] { return device.size() >= before + 4000; }, 120000));
            holdFor(road.programPid(), c.heldMs);
        }
        // The file goes once the last line is in the device's buffer; the device reads it after.
        EXPECT_TRUE(waitUntil(
            [&] { return !QFile::exists(in) && device.received().find(lines.back() + "|") != std::string::npos; },
            240000))
            << pieces(device.received(), "|").size() << " piece(s) on the device; the program said:\n"
            << road.program().errors().toStdString();
        const KillCount count = countAfterKill(device.received(), lines);
        EXPECT_EQ(count.missing, 0u);
        EXPECT_LE(count.torn, 1u) << "the line the kill cut";
        const size_t held = ptyHolds();
        EXPECT_LE(count.twiceBytes, static_cast<size_t>(kRate) + held + 61) << "the pseudo-terminal holds " << held;
    }
}

// A TCP peer that never reads and a serial device: once the peer has taken nothing for a while at
// its bound it is dropped, and the file goes on for the device, which gets every line. The file
// is large enough to fill the kernel's buffers for the peer (up to 4 MB here) and the peer's
// bound beyond them.
TEST(FileOutputsRoad, APeerThatNeverReadsDoesNotHoldTheFileForTheDevice) {
    const int port = freeTcpPort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\PEER_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0);
        files.controls.setValue("SW_OUTPUT", 1, 2);
        files.controls.setValue("SW_OUTPUT", 0, 3);
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        files.controls.setText("INP_SUFFIX", "|");
    });
    const std::vector<std::string> lines = numberedLines(100000, 100);
    SlowDevice device(road.device().masterFd(), 1 << 20);
    ASSERT_TRUE(road.start());
    Peer silent(port, false);
    // The program has taken the peer (its TCP status says so) before the file comes: a line sent
    // before would go nowhere.
    ASSERT_TRUE(waitUntil([&] { return silent.connected() && labelShown(road.programPid(), "01 CONNECTED"); }, 60000));
    const QString in = road.drive().root() + QStringLiteral("/PEER_IN.TXT");
    ASSERT_TRUE(putFile(in, lines));
    EXPECT_TRUE(waitUntil([&] { return pieces(device.received(), "|").size() >= lines.size(); }, 240000))
        << pieces(device.received(), "|").size() << " line(s) reached the device";
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    EXPECT_TRUE(pieces(device.received(), "|") == lines);
    // The peer was dropped: reading now, it gets what came before the close, whole lines from the
    // first on, then the close.
    silent.readNow();
    EXPECT_TRUE(waitUntil([&] { return silent.closed(); }, 60000)) << "the silent peer was kept";
    const std::vector<std::string> got = pieces(silent.received(), "|");
    EXPECT_LT(got.size(), lines.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), lines.begin()));
}

// A record that cannot be kept or read over a stop, for the keyboard and a device at 960 B/s: a
// folder put at the record's name (beside the file and in the instance folder) just before
// SIGTERM refuses the record at the stop, or garbage is put in the record after it. Either is
// told on stderr, with what the next start does (the stop's refusal; the start's unreadable
// record), and at the next start every line reaches each output at least once (a repeat cannot
// be helped there: nothing says what the outputs had).
TEST(FileOutputsRoad, ARecordThatCannotBeKeptOrReadIsToldAndEveryLineStillComes) {
    struct Case {
        const char* name;
        bool garbage; // else refused at the stop
        const char* told;
    } cases[] = {
        {"the record refused at the stop", false,
         "FILE_DEL.TMP cannot be written (Is a directory): a start after a stop or a crash gives every output the "
         "file again from its start"},
        {"a garbage record", true, "FILE_DEL.TMP cannot be read: the file is handed on from its start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
            keysOnly("C:\\REC_IN.TXT")(files);
            files.controls.setValue("SW_OUTPUT", 1, 0);
        });
        road.program().keepErrors();
        const std::vector<std::string> lines = numberedLines(600, 30);
        SlowDevice device(road.device().masterFd(), 960);
        ASSERT_TRUE(road.start());
        const QString in = road.drive().root() + QStringLiteral("/REC_IN.TXT");
        const QString beside = road.drive().root() + QStringLiteral("/FILE_DEL.TMP");
        const QString instance = road.drive().root() + QStringLiteral("/CorvaneProduction.CFG/FILE_DEL.TMP");
        ASSERT_TRUE(putFile(in, lines));
        ASSERT_TRUE(waitUntil(
            [&] {
                road.target().poll();
                return typedLines(road.target()) >= 150;
            },
            120000));
        if (!c.garbage) {
            // The program may put a record there in between: the folder goes in once the name is free.
            for (const QString& record : {beside, instance})
                ASSERT_TRUE(waitUntil(
                    [&] {
                        QFile::remove(record);
                        return QDir().mkdir(record);
                    },
                    10000));
        }
        ASSERT_TRUE(sigtermAndWait(road));
        EXPECT_TRUE(QFile::exists(in));
        if (!c.garbage) {
            EXPECT_TRUE(road.program().errors().contains(c.told)) << road.program().errors().toStdString();
        } else {
            ASSERT_TRUE(QFile::exists(beside));
            QFile record(beside);
            ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
            record.write("garbage\n");
        }

        ASSERT_NE(road.relaunch(), 0u);
        ASSERT_TRUE(focusOn(road.target().window()));
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 240000));
        if (c.garbage) {
            // Said at the start; it is here once the test has read the program's error output.
            EXPECT_TRUE(waitUntil([&] { return road.program().errors().contains(c.told); }, 30000))
                << road.program().errors().toStdString();
        }
        // Every line at least once on each output.
        const auto lacking = [&](const std::vector<std::string>& got) {
            size_t missing = 0;
            for (const std::string& line : lines)
                missing += std::find(got.begin(), got.end(), line) == got.end();
            return missing;
        };
        const auto typed = [&] {
            road.target().poll();
            std::vector<std::string> got;
            for (const QString& line : road.target().text().split(QLatin1Char('\n')))
                got.push_back(line.toStdString());
            return got;
        };
        EXPECT_TRUE(waitUntil([&] { return lacking(typed()) == 0; }, 60000)) << lacking(typed()) << " never typed";
        EXPECT_TRUE(waitUntil([&] { return lacking(pieces(device.received(), "{ENTER}")) == 0; }, 120000))
            << lacking(pieces(device.received(), "{ENTER}")) << " never on the device";
    }
}
