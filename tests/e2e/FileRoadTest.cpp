// The file channel end to end: the real program watching a file of the drive folder; a line
// appended to it arrives typed in the target window, and the file is gone (read and delete) or
// remembered as read (incremental); a line from the serial device is appended to the output file.
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/SlowDevice.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

void append(const QString& path, const char* text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(text);
}

// Lines of `length` characters numbered from 10000, the text of a watched file (CR LF ends).
std::vector<std::string> numberedLines(int count, size_t length) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line = "L" + std::to_string(10000 + i) + ":";
        line.resize(length, static_cast<char>('a' + i % 26));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    if (from < text.size())
        out.push_back(text.substr(from)); // a torn last piece shows
    return out;
}

} // namespace

TEST(FileRoad, ReadAndDeleteTypesTheLinesAndRemovesTheFile) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\IN_FILE.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
    });
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/IN_FILE.TXT");
    append(in, "4006381333931\r\n");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381333931"), 30000), QStringLiteral("4006381333931"));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    append(in, "77\r\n");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("400638133393177"), 30000), QStringLiteral("400638133393177"));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
}

TEST(FileRoad, IncrementalTypesOnlyTheAppendedLines) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600",
                    [&](ConfigFiles& files) { files.controls.setText("INP_FILE_DIR", "C:\\LOG.TXT"); });
    ASSERT_TRUE(road.start());
    // Written once the target has the focus again: the program types into whatever has it.
    const QString in = road.drive().root() + QStringLiteral("/LOG.TXT");
    append(in, "111\n");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("111\n"), 30000), QStringLiteral("111\n"));
    append(in, "222\n");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("111\n222\n"), 30000), QStringLiteral("111\n222\n"));
    // The file stays; the program remembers it as read.
    EXPECT_TRUE(QFile::exists(in));
    EXPECT_TRUE(waitUntil([&] { return road.drive().read(QStringLiteral("FILE_LST.TMP")) == "111\n222\n"; }, 30000))
        << road.drive().read(QStringLiteral("FILE_LST.TMP"));
}

TEST(FileRoad, WriteModeAppendsTheRoutedLines) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\OUT_FILE.TXT");
        files.controls.setValue("SW_OUTPUT", 1, 1);
    });
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.device().write("555\r"));
    ASSERT_TRUE(road.device().write("666\r"));
    EXPECT_TRUE(waitUntil([&] { return road.drive().read(QStringLiteral("OUT_FILE.TXT")) == "555\r666\r"; }, 30000))
        << road.drive().read(QStringLiteral("OUT_FILE.TXT"));
}

// A FIFO at the watched path is not opened for reading (that would wait for a writer and freeze
// the program): the program goes on typing what the serial device sends, and ends when asked.
TEST(FileRoad, AFifoAtTheWatchedPathDoesNotFreezeTheProgram) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\PIPE.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
    });
    ASSERT_EQ(::mkfifo(QFile::encodeName(road.drive().root() + QStringLiteral("/PIPE.TXT")).constData(), 0600), 0);
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.device().write("4006381333931\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381333931\n"), 30000), QStringLiteral("4006381333931\n"));
    road.program().terminate();
    EXPECT_TRUE(road.program().waitForFinished(15000));
}

// SIGTERM while an incremental pass hands on 300 new lines (one each tenth of a second): the
// program ends at once, and the file's previous look holds exactly the lines that were typed, so
// the next start types the rest.
TEST(FileRoad, SigtermDuringAnIncrementalPassRecordsOnlyWhatWasTyped) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600",
                    [&](ConfigFiles& files) { files.controls.setText("INP_FILE_DIR", "C:\\LOG.TXT"); });
    ASSERT_TRUE(road.start());
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::to_string(1000 + i) + "\n";
    append(road.drive().root() + QStringLiteral("/LOG.TXT"), text.c_str());
    QElapsedTimer typing;
    typing.start();
    while (road.target().text().count('\n') < 20 && typing.elapsed() < 30000)
        road.target().poll(10);
    ASSERT_GE(road.target().text().count('\n'), 20);
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(road.program().waitForFinished(2000)) << "still running " << t.elapsed() << " ms after SIGTERM";
    road.program().waitForFinished(15000);
    road.target().waitForText(QStringLiteral("never"), 500); // the last keys typed arrive
    // The line being typed when the request came may be cut short: it was handed on.
    std::string typed = road.target().text().toStdString();
    typed.erase(typed.find_last_of('\n') + 1);
    const size_t lines = static_cast<size_t>(std::count(typed.begin(), typed.end(), '\n'));
    const std::string listed = road.drive().read(QStringLiteral("FILE_LST.TMP"));
    EXPECT_LT(lines, 300u);
    EXPECT_TRUE(listed == typed || listed == typed + std::to_string(1000 + lines) + "\n")
        << "typed " << lines << " line(s), recorded " << std::count(listed.begin(), listed.end(), '\n');
}

// A watched file routed to a slow serial device (read and delete): SIGTERM while most of it still
// waits for the device, then a restart. The file stays until the device has every line, and
// every line reaches the device once, whole, in order.
TEST(FileRoad, AWatchedFileForASlowDeviceReachesItOnceAcrossAStop) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\SLOW_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output
        files.controls.setValue("SW_OUTPUT", 0, 3); // nothing typed
        files.controls.setText("INP_SUFFIX", "|");
    });
    const std::vector<std::string> lines = numberedLines(2000, 60);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    const QString in = road.drive().root() + QStringLiteral("/SLOW_IN.TXT");
    SlowDevice device(road.device().masterFd(), 8000);
    ASSERT_TRUE(road.start());
    append(in + QStringLiteral(".part"), text.c_str());
    ASSERT_TRUE(QFile::rename(in + QStringLiteral(".part"), in));
    ASSERT_TRUE(waitUntil([&] { return device.size() >= 20000; }, 60000));
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
    EXPECT_TRUE(road.program().waitForFinished(15000));
    EXPECT_LT(device.size(), text.size() / 2) << "the device is slower than the file";
    EXPECT_TRUE(QFile::exists(in)) << "deleted while its lines waited for the device";

    ASSERT_TRUE(road.relaunch());
    // Every line's end has come (a torn last line counts in splitAt, and the file goes once the
    // device's buffer holds the last line, before the device has read all of it).
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string received = device.received();
            return static_cast<size_t>(std::count(received.begin(), received.end(), '|')) >= lines.size();
        },
        120000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    const std::vector<std::string> got = splitAt(device.received(), '|');
    EXPECT_EQ(got.size(), lines.size());
    const auto differs = std::mismatch(got.begin(), got.end(), lines.begin(), lines.end()).first;
    EXPECT_TRUE(got == lines) << "first difference at line " << (differs - got.begin());
}

// The keyboard output and a slow serial output at the same time: every line of the watched file
// is typed once and reaches the device once, whole, and the file goes once both have it.
TEST(FileRoad, AWatchedFileIsTypedAndSentToASlowDeviceOnce) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\BOTH_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output, and the keyboard's
        files.controls.setText("INP_SUFFIX", "{ENTER}");
    });
    const std::vector<std::string> lines = numberedLines(150, 30);
    std::string text;
    QString typed;
    for (const std::string& line : lines) {
        text += line + "\r\n";
        typed += QString::fromStdString(line) + QLatin1Char('\n');
    }
    SlowDevice device(road.device().masterFd(), 1000);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/BOTH_IN.TXT");
    append(in + QStringLiteral(".part"), text.c_str());
    ASSERT_TRUE(QFile::rename(in + QStringLiteral(".part"), in));
    EXPECT_EQ(road.target().waitForText(typed, 60000), typed);
    EXPECT_TRUE(waitUntil([&] { return device.size() >= lines.size() * (30 + 7); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    std::string received = device.received();
    std::vector<std::string> got;
    for (size_t from = 0, at; (at = received.find("{ENTER}", from)) != std::string::npos; from = at + 7)
        got.push_back(received.substr(from, at - from));
    EXPECT_TRUE(got == lines) << got.size() << " line(s) reached the device";
}
