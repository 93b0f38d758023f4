// The serial output end to end, where a watched file meets a device that goes away or is shared
// with other inputs' lines, and where a TCP peer stops reading: the real program, its port on a
// pseudo-terminal whose far end is a device read at a set pace by the test.
#include "tests/support/SerialOutputRoad.h"
#include "tests/support/Atspi.h"
#include "tests/support/SerialRoad.h"

#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <termios.h>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"
#include "tests/support/XWindows.h"

using namespace corvane;
using namespace corvane::test;

namespace {
const std::string kCaption = kMainCaption;
const std::string kPassword = kUnlockPassword;
// The port box of the serial panel (its corner at 1650, 390 twips).
constexpr int kPortX = 1650 + 600, kPortY = 390 + 165;

// The line speed the program set on the port (the pseudo-terminal's settings, read from the
// device side): a fresh pseudo-terminal runs at 38400 until the program opens it.
speed_t deviceSpeed(const PtyPair& pty) {
    termios t{};
    if (::tcgetattr(pty.masterFd(), &t) != 0)
        return 0;
    return ::cfgetospeed(&t);
}

// Everything a device's side of the port holds that nobody read yet.
std::string readRest(PtyPair& pty) {
    std::string rest;
    for (std::string part; !(part = pty.read(200)).empty();)
        rest += part;
    return rest;
}

// The program's words on stderr, kept in a file.
std::string readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// An environment variable set for the life of the guard (the program started meanwhile inherits
// it).
class EnvSet {
public:
    EnvSet(const char* name, const QString& value) : m_name(name) { qputenv(name, value.toLocal8Bit()); }
    ~EnvSet() { qunsetenv(m_name); }
    EnvSet(const EnvSet&) = delete;
    EnvSet& operator=(const EnvSet&) = delete;

private:
    const char* m_name;
};
} // namespace

// The device goes away in the middle of a watched file and comes back at the same name 5 s later:
// the file waits for it (its port is closed, so it has no room), is deleted only once the device
// has every line, and every line reaches the device once, whole, in order.
TEST(SerialOutputRoad, ADeviceThatComesBackWithinThirtySecondsGetsEveryLineOnce) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice());
    // Far more than the port's buffer and the file's share hold.
    const std::vector<std::string> lines = numberedLines(2000, 50);
    std::string received;
    auto device = std::make_unique<PacedDevice>(road.device().masterFd(), 4000);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    putWhole(in, fileText(lines));
    ASSERT_TRUE(waitUntil([&] { return device->size() >= 4000; }, 60000));

    // Switched off: the line held first, so what the port's buffer has is all the device had.
    device->hold();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    device->switchOff();
    received += device->received();
    device.reset();
    road.unplug();
    // Away for 5 s: the file stays.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_TRUE(QFile::exists(in)) << "deleted while the device was away";
    EXPECT_LT(endsIn(received), lines.size());

    ASSERT_TRUE(road.plugIn());
    device = std::make_unique<PacedDevice>(road.device().masterFd(), 4000);
    EXPECT_TRUE(waitUntil([&] { return endsIn(received + device->received()) >= lines.size(); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    const std::vector<std::string> got = linesOf(received + device->received());
    EXPECT_EQ(got.size(), lines.size());
    EXPECT_TRUE(got == lines) << "first difference at line " << firstDifference(got, lines);
}

// The device is gone for good: the watched file waits 30 s for it, then goes on for the keyboard
// (typed whole) and its lines for the port are dropped and counted in the serial mark's tooltip.
// The device comes back and takes lines again: the count stays until the user looks.
TEST(SerialOutputRoad, ADeviceGoneForGoodLetsTheFileGoOnAfterThirtySecondsAndCountsItsLines) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice([](ConfigFiles& files) {
                        files.controls.setValue("SW_OUTPUT", 1, 3);
                        files.controls.setText("INP_SUFFIX", "{ENTER}");
                        unlockable(files);
                    }));
    atspi_init();
    ASSERT_TRUE(road.start());
    road.unplug();
    const std::vector<std::string> lines = numberedLines(20, 12);
    QString typed;
    for (const std::string& line : lines)
        typed += QString::fromStdString(line) + QLatin1Char('\n');
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    QElapsedTimer since;
    since.start();
    putWhole(in, fileText(lines));
    EXPECT_EQ(road.target().waitForText(typed, 120000), typed);
    EXPECT_GE(since.elapsed(), 25000) << "typed before the port's bound";
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));

    XPerson person;
    ASSERT_TRUE(person.ok());
    ASSERT_NE(person.unlock(road.mainWindow(), kPassword), 0) << road.focusReport();
    EXPECT_TRUE(waitUntil(
        [&] { return holds(descriptionsOf(road.programPid(), kCaption), "20 line(s) for the device dropped"); }, 30000))
        << "the serial mark's tooltip counts the dropped lines";

    // The device comes back and takes a second file whole: the count stays until the user looks.
    // The second file comes once the port is open again (the program has set its speed on the
    // new pseudo-terminal), so none of its lines is dropped and the count cannot change.
    ASSERT_TRUE(focusOn(road.target().window()));
    ASSERT_TRUE(road.plugIn());
    ASSERT_TRUE(waitUntil([&] { return deviceSpeed(road.device()) == B9600; }, 60000)) << "the port did not open again";
    PacedDevice device(road.device().masterFd(), 100000);
    const std::vector<std::string> more = numberedLines(10, 16);
    std::string sent; // each line with the suffix, which the device takes as it is
    for (const std::string& line : more) {
        typed += QString::fromStdString(line) + QLatin1Char('\n');
        sent += line + "{ENTER}";
    }
    putWhole(in, fileText(more));
    EXPECT_TRUE(waitUntil([&] { return device.size() >= sent.size(); }, 60000));
    EXPECT_EQ(road.target().waitForText(typed, 60000), typed);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    EXPECT_EQ(device.received(), sent);
    EXPECT_TRUE(holds(descriptionsOf(road.programPid(), kCaption),
                      "20 line(s) for the device dropped (a click on this mark clears the count)"))
        << "the count went once the port took lines again";
    // The user looks (opens the debugger list): the count goes.
    person.openDebuggerPanel(road.mainWindow());
    EXPECT_TRUE(waitUntil(
        [&] { return !holds(descriptionsOf(road.programPid(), kCaption), "line(s) for the device dropped"); }, 30000))
        << "the count stayed after the user looked";
}

// A TCP peer that connects and never reads, on a watched file sent to the device and to TCP: the
// peer is dropped once it acknowledged nothing for 45 s at its bound, and the device gets every
// line of the file, which then goes. (That the drop is told once is the TCP channel's own test:
// the debugger list, 100 entries, is soon full of the file's lines here.)
TEST(SerialOutputRoad, APeerThatNeverReadsIsDroppedAndTheDeviceGetsEveryLine) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", fileToDevice([port](ConfigFiles& files) {
                        tcpServer(files, port);
                        files.controls.setValue("SW_OUTPUT", 1, 2);
                    }));
    PacedDevice device(road.device().masterFd(), 2 * 1000 * 1000);
    ASSERT_TRUE(road.start());
    SilentPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    // Far more than the links' buffers and the peer's bound hold.
    const std::vector<std::string> lines = numberedLines(150, 60000);
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    QElapsedTimer since;
    since.start();
    putWhole(in, fileText(lines));
    EXPECT_TRUE(waitUntil([&] { return endsIn(device.received()) >= lines.size(); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    EXPECT_GE(since.elapsed(), 45000) << "the peer held the file back until it was dropped";
    const std::vector<std::string> got = linesOf(device.received());
    EXPECT_TRUE(got == lines) << got.size() << " line(s), first difference at line " << firstDifference(got, lines);
    // The peer's side: once it reads what its link held, the connection is found closed.
    const long long read = peer.readToTheEnd(60000);
    EXPECT_GE(read, 0) << "the peer was not dropped";
    EXPECT_LT(read, static_cast<long long>(fileText(lines).size())) << "it was dropped before it had the file";
}

// A file keeps the device busy while a TCP peer sends scans for it at a scanner's pace: each scan
// reaches the device within seconds, not behind the whole file (the file's share of the output is
// bounded to 3 s at the port's speed, and the device reads at that speed).
TEST(SerialOutputRoad, ScansReachTheDeviceWithinSecondsWhileAFileKeepsItBusy) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", fileToDevice([port](ConfigFiles& files) {
                        tcpServer(files, port);
                        files.controls.setText("INP_TCP_ETX", "13");
                    }));
    PacedDevice device(road.device().masterFd(), 11520);
    ASSERT_TRUE(road.start());
    QTcpSocket scanner;
    ASSERT_TRUE(connectWhenListening(scanner, port));
    putWhole(road.drive().root() + QStringLiteral("/OUT_IN.TXT"), fileText(numberedLines(4000, 100)));
    ASSERT_TRUE(waitUntil([&] { return device.size() >= 40000; }, 60000));
    // When each scan was sent, on the device's clock.
    std::vector<std::pair<std::string, qint64>> scans;
    for (int k = 0; k < 8; ++k) {
        // It reaches the device with its end character and the suffix.
        const std::string scan = "SCAN" + std::to_string(100 + k) + "\r";
        scans.emplace_back(scan + "|", device.now());
        scanner.write(scan.c_str());
        scanner.waitForBytesWritten(2000);
        std::this_thread::sleep_for(std::chrono::seconds(1)); // a scanner's pace
    }
    ASSERT_TRUE(waitUntil([&] { return device.received().find(scans.back().first) != std::string::npos; }, 120000));
    const std::string received = device.received();
    for (const auto& [scan, sentAt] : scans) {
        const size_t at = received.find(scan);
        ASSERT_NE(at, std::string::npos) << scan;
        const qint64 came = device.cameAt(at + scan.size() - 1);
        EXPECT_LE(came - sentAt, 8000) << scan << " came " << (came - sentAt) << " ms after it was sent";
    }
}

// SIGKILL in the middle of a file for the device, then a start: the line that says where the
// file goes on from, and that the lines of its last second may come twice, is on stderr (the
// debugger list soon scrolls it away while the file runs).
TEST(SerialOutputRoad, ACrashInTheMiddleOfAFileIsToldOnStderrAtTheNextStart) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice());
    QTemporaryDir dir;
    const QString errors = dir.filePath(QStringLiteral("errors.txt"));
    road.setProgramErrorFile(errors);
    const std::vector<std::string> lines = numberedLines(2000, 50);
    ASSERT_TRUE(road.start());
    PacedDevice device(road.device().masterFd(), 4000);
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    putWhole(in, fileText(lines));
    // The kill comes once the record has followed the lines at least once.
    const QString record = road.drive().root() + QStringLiteral("/FILE_DEL.TMP");
    ASSERT_TRUE(waitUntil([&] { return device.size() >= 4000 && QFile::exists(record); }, 120000));
    ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGKILL), 0);
    road.program().waitForFinished(30000);
    EXPECT_EQ(readText(errors).find("did not end as it should"), std::string::npos) << "told before the crash";

    ASSERT_NE(road.relaunch(), 0u);
    // The file goes once its last line was given to the device; the start told the crash before.
    EXPECT_TRUE(waitUntil(
        [&] { return !QFile::exists(in) && device.received().find(lines.back() + "|") != std::string::npos; }, 240000));
    const std::string said = readText(errors);
    static const std::regex crash(R"(selvarin: the program did not end as it should: \S*OUT_IN\.TXT goes on from )"
                                  R"(line (\d+); lines of its last second before that end may come twice\n)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(said, found, crash)) << said;
    const size_t from = std::stoul(found[1].str());
    EXPECT_GE(from, 1u);
    EXPECT_LE(from, lines.size());
}

// The port is changed to another device while bytes of a file wait for the first one (which reads
// nothing, so its pseudo-terminal is full): what waited is dropped, and its count is on stderr.
// Nothing else is lost or sent twice: the first device has the file's beginning, the second its
// end, and what lies between is exactly the count told.
TEST(SerialOutputRoad, APortChangedWhileAFileWaitsForTheDeviceTellsTheDroppedBytesOnStderr) {
    PtyPair second;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("com12"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(second.slavePath()), link));
    EnvSet port12("CORVANE_COM12", link);
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice(unlockable));
    const QString errors = dir.filePath(QStringLiteral("errors.txt"));
    road.setProgramErrorFile(errors);
    // The test's own end of the first device's line, opened before the program opens it: it
    // tells when the pseudo-terminal takes no more.
    const int slave = ::open(road.device().slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    const auto full = [slave] {
        struct pollfd p {
            slave, POLLOUT, 0
        };
        return ::poll(&p, 1, 0) == 0;
    };
    ASSERT_FALSE(full());
    PacedDevice device(second.masterFd(), 1000 * 1000);
    const std::vector<std::string> lines = numberedLines(4000, 50); // far more than a pseudo-terminal holds
    std::string stream;
    for (const std::string& line : lines)
        stream += line + "|";
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    putWhole(in, fileText(lines));
    ASSERT_TRUE(waitUntil(full, 60000)) << "the first device's pseudo-terminal did not fill";

    // The user adds a 2 to the port number: port 12 is the other device.
    XPerson person;
    ASSERT_TRUE(person.ok());
    const unsigned long main = road.mainWindow();
    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.openSerialPanel(main);
    ASSERT_TRUE(person.retypeInPanel(main, kPortX, kPortY, 0, "2"));
    EXPECT_TRUE(waitUntil(
        [&] { return !QFile::exists(in) && device.received().find(lines.back() + "|") != std::string::npos; }, 120000));
    ::close(slave);
    const std::string first = readRest(road.device());
    const std::string later = device.received();
    static const std::regex change(R"(selvarin: (\d+) byte\(s\) that waited for the previous serial device were )"
                                   R"(dropped: the port opened on another one\n)");
    const std::string said = readText(errors);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(said, found, change)) << said;
    const size_t dropped = std::stoul(found[1].str());
    EXPECT_GT(dropped, 0u);
    EXPECT_TRUE(stream.starts_with(first)) << "the first device's bytes are not the file's beginning";
    EXPECT_TRUE(stream.ends_with(later)) << "the second device's bytes are not the file's end";
    EXPECT_EQ(first.size() + dropped + later.size(), stream.size())
        << first.size() << " byte(s) on the first device, " << later.size() << " on the second";
}

// One port, two names: a second instance whose port is a link of its own to the first one's
// device (the first opened it under its own link) is refused and told that the port is in use by
// another program, the first one's process; the first keeps the device to itself and types every
// line it sends, once.
TEST(SerialOutputRoad, ASecondProgramIsRefusedThePortUnderAnotherName) {
    SerialRoad first(QStringLiteral(CORVANE_BUILD_DIR));
    ASSERT_TRUE(first.start());
    // The first has the port open: it set the line speed.
    ASSERT_TRUE(waitUntil([&] { return deviceSpeed(first.device()) == B9600; }, 30000));
    SerialRoad second(QStringLiteral(CORVANE_BUILD_DIR));
    ASSERT_TRUE(second.linkDeviceTo(first.device().slavePath()));
    second.setMainWindowHidden();
    second.relaunch();
    ASSERT_GT(second.programPid(), 0);
    const std::string told =
        "the port is in use by another program (process " + std::to_string(first.programPid()) + ")";
    EXPECT_TRUE(waitUntil([&] { return holds(descriptionsOf(second.programPid(), kCaption), told); }, 60000))
        << "the second program did not say the port is in use by the first";
    // The second's window took the focus: the target gets it back for the first one's lines.
    ASSERT_TRUE(focusOn(first.target().window()));
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        const std::string line = "40063813339" + std::to_string(10 + i);
        ASSERT_TRUE(first.device().write(line + "\r"));
        expected += line + "\n";
    }
    EXPECT_EQ(first.target().waitForText(QString::fromStdString(expected), 60000).toStdString(), expected)
        << "the first program did not type every line the device sent";
    EXPECT_TRUE(holds(descriptionsOf(second.programPid(), kCaption), told)) << "the second opened the port meanwhile";
}
