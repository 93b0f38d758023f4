// The USB scale road end to end: the real program, whose saved port text selects the USB scale
// input, finds a scripted HID scale (PIMVELLE_FAKE_HID) reporting 10.00 kg, stable, and types
// "10" once into the focused target window in the mode "When it is stable". The scale is
// unplugged and plugged in again: the status (read through the accessibility bus) shows the
// search, then the weight again. The scale maker's Bluetooth adapter with the scale library's
// registration gone stale: the USB log says why the library is missing, once.
#include "pipeline/LineScrambler.h"
#include "scalelib/Pimvelle.h"
#include "tests/support/Atspi.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const char* const kScale = "device 0922 8003\n"
                           "manufacturer Mettler Toledo\n"
                           "product PS60\n"
                           "input-length 6\n"
                           "report 03 04 02 00 10 27\n"; // 10000 g, stable

// Whether a label of the program's windows begins with the text.
bool showsLabel(qint64 pid, const std::string& start) {
    for (const std::string& label : labelsOf(pid))
        if (label.rfind(start, 0) == 0)
            return true;
    return false;
}

// The texts of the USB log (scrambled lines, each after its date and time).
std::vector<std::string> usbLog(const TempDrive& drive) {
    QFile file(drive.root() + QStringLiteral("/CorvaneP_USB_LOG.TXT"));
    std::vector<std::string> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.push_back(CRYPT_TXT(line.trimmed().toStdString(), 0).substr(20));
    return out;
}

long countStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

void writeDevices(const QString& path, const char* text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

TEST(UsbScaleRoad, StableWeightIsTypedOnceAndTheScaleMayComeBack) {
    atspi_init();
    QTemporaryDir dir;
    const QString devices = dir.filePath(QStringLiteral("hid-devices.txt"));
    writeDevices(devices, kScale);
    qputenv("PIMVELLE_FAKE_HID", devices.toLocal8Bit());

    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [](ConfigFiles& files) {
        files.port = "USBSCALE";
        files.controls.setText("LST_USB_MODE", "When it is stable");
        files.controls.setText("LST_USB_OUTPUT", "{kg}");
        files.controls.setText("LST_USB_OUTPUT_FORMAT", "#.##");
        files.controls.setText("INP_SUFFIX", "{ENTER}");
    });
    ASSERT_TRUE(road.start());
    const qint64 pid = road.program().processId();

    // The input is selected about three seconds after the load; then the scale is read.
    EXPECT_EQ(road.target().waitForText(QStringLiteral("10\n"), 20000), QStringLiteral("10\n"));
    // The same report keeps coming: nothing more is typed.
    road.target().poll(1500);
    EXPECT_EQ(road.target().text(), QStringLiteral("10\n"));
    EXPECT_TRUE(waitUntil([&] { return showsLabel(pid, "Scale weight stable: 10."); }, 10000));

    // Unplugged: the reader searches.
    writeDevices(devices, "");
    EXPECT_TRUE(waitUntil([&] { return showsLabel(pid, "Not Found "); }, 10000));
    // Plugged in again: found, and the weight shows (and is typed) again.
    writeDevices(devices, kScale);
    EXPECT_TRUE(waitUntil([&] { return showsLabel(pid, "Scale weight stable: 10."); }, 10000));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("10\n10\n"), 10000), QStringLiteral("10\n10\n"));
}

// Waits until a read of a silent scripted device waits: the program then opens the device script
// every few milliseconds (a search opens it only a few times a second).
bool waitForASilentRead(const QString& script, int timeoutMs) {
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opens < 0 || ::inotify_add_watch(opens, QFile::encodeName(script).constData(), IN_OPEN) < 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer window;
    window.start();
    long seen = 0;
    bool reading = false;
    while (!reading && waited.elapsed() < timeoutMs) {
        char events[4096];
        const ssize_t n = ::read(opens, events, sizeof events);
        if (n > 0)
            seen += n / static_cast<ssize_t>(sizeof(inotify_event));
        if (window.elapsed() >= 50) {
            reading = seen >= 5;
            seen = 0;
            window.restart();
        }
        QThread::msleep(2);
    }
    ::close(opens);
    return reading;
}

// SIGTERM while a read of a silent device waits on the USB scale thread (the program ends and
// lets its devices go under it), whether the program reads a scale itself or the scale library
// reads the maker's Bluetooth adapter: the program ends cleanly, every time.
TEST(UsbScaleRoad, SigtermWhileASilentScaleIsReadEndsTheProgramCleanly) {
    struct Case {
        const char* name;
        const char* devices;
    } cases[] = {
        {"a scale", "device 0922 8003\nmanufacturer Mettler Toledo\nproduct PS60\ninput-length 6\n"},
        {"the adapter", "device 7b7c 0701\nmanufacturer Orbek\nproduct ZELM BT USB\ninput-length 8\n"
                        "output-length 8\n"},
    };
    QTemporaryDir dir;
    const QString devices = dir.filePath(QStringLiteral("hid-devices.txt"));
    qputenv("PIMVELLE_FAKE_HID", devices.toLocal8Bit());
    for (int run = 0; run < 4; ++run) {
        const Case& c = cases[run % 2];
        SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run + 1));
        writeDevices(devices, c.devices);
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [](ConfigFiles& files) { files.port = "USBSCALE"; });
        ASSERT_TRUE(road.start());
        ASSERT_TRUE(waitForASilentRead(devices, 20000));
        ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
        ASSERT_TRUE(road.program().waitForFinished(10000));
        EXPECT_EQ(road.program().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(road.program().exitCode(), 0);
    }
    qunsetenv("PIMVELLE_FAKE_HID");
}

TEST(UsbScaleRoad, WhyTheScaleLibraryIsMissingIsLoggedOnce) {
    QTemporaryDir dir;
    const QString devices = dir.filePath(QStringLiteral("hid-devices.txt"));
    writeDevices(devices, "device 7b7c 0701\nmanufacturer Orbek\nproduct ZELM BT USB\ninput-length 8\n"
                          "output-length 8\nreport 03 01 52 00 00 00 04 D2\n");
    qputenv("PIMVELLE_FAKE_HID", devices.toLocal8Bit());
    // The registration names a library that is no longer there.
    const QString classes = dir.filePath(QStringLiteral("classes"));
    ASSERT_TRUE(QDir().mkpath(classes));
    const std::string gone = dir.filePath(QStringLiteral("gone/libpimvelle.so")).toStdString();
    writeDevices(classes + QStringLiteral("/") + QString::fromLatin1(pimvelle::CLSID_OrbekUSBScale) +
                     QStringLiteral(".path"),
                 (gone + "\n").c_str());
    qputenv("PIMVELLE_CLASS_DIR", classes.toLocal8Bit());

    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [](ConfigFiles& files) { files.port = "USBSCALE"; });
    ASSERT_TRUE(road.start());
    // The connect sequence searches again and again (three times a pass of 3 s).
    EXPECT_TRUE(waitUntil([&] { return countStarting(usbLog(road.drive()), "Orbek: Scale not found: ") >= 4; }, 30000));
    const std::vector<std::string> lines = usbLog(road.drive());
    EXPECT_EQ(countStarting(lines, "Orbek: Scale library not loaded: " + gone + ": "), 1);
    qunsetenv("PIMVELLE_CLASS_DIR");
    qunsetenv("PIMVELLE_FAKE_HID");
}
