// Long lines and large files through the real program: a watched file's line goes whole up to
// 1 MiB to a serial device and to a TCP peer, a longer one in parts of 1 MiB, told; a file of
// 200 MB, with or without line ends, leaves the main window answering and the program ending soon
// after SIGTERM (its longest answer printed).
#include "tests/support/ClientSync.h"
#include "tests/support/FileRoads.h"
#include "tests/support/SlowDevice.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// How often the program said a line is longer than the bound.
int toldLong(const QByteArray& errors) {
    return static_cast<int>(errors.count("is longer than 1048576 bytes"));
}

// Writes the text beside the path and renames it into place, so no poll sees it half written.
bool putText(const QString& path, const std::string& text) {
    QFile part(path + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly) ||
        part.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        return false;
    part.close();
    return QFile::rename(path + QStringLiteral(".part"), path);
}

// A file of 200 MB beside the path, renamed into place: lines of 1,000 bytes, or zeros with no
// line end (sparse).
bool putLarge(const QString& path, bool lineEnds) {
    constexpr qint64 kSize = 200LL * 1000 * 1000;
    QFile part(path + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly))
        return false;
    if (lineEnds) {
        std::string block;
        for (int i = 0; i < 4000; ++i)
            block += std::string(998, 'x') + "\r\n";
        for (qint64 at = 0; at < kSize; at += static_cast<qint64>(block.size()))
            part.write(block.data(), static_cast<qint64>(block.size()));
    } else if (!part.resize(kSize)) {
        return false;
    }
    part.close();
    return QFile::rename(path + QStringLiteral(".part"), path);
}

} // namespace

// Read and delete to the serial device and a TCP peer, the suffix "|". Rows: three lines of
// 150,000 bytes: each arrives whole at both, nothing told; a line of 1.5 MiB between two short
// ones: it arrives in two parts (1 MiB and the rest), told once.
TEST(FileLongLinesRoad, ALineGoesWholeUpToOneMebibyteToTheDeviceAndThePeer) {
    struct Case {
        const char* name;
        std::vector<size_t> lengths;
        std::vector<size_t> pieces;
        int told;
    } cases[] = {
        {"three lines of 150,000 bytes", {150000, 150000, 150000}, {150000, 150000, 150000}, 0},
        {"a line of 1.5 MiB", {10, 1536 * 1024, 10}, {10, 1024 * 1024, 512 * 1024, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = freeTcpPort();
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
            files.controls.setText("INP_FILE_DIR", "C:\\LONG_IN.TXT");
            files.controls.setValue("SW_FILE_READ_ERASE", 1);
            files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output
            files.controls.setValue("SW_OUTPUT", 0, 3); // nothing typed
            files.controls.setText("INP_IP_TCP", "127.0.0.1");
            files.controls.setText("INP_IP_PORT", std::to_string(port));
            files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
            files.controls.setValue("SW_OUTPUT", 1, 2); // the TCP output
            files.controls.setText("INP_SUFFIX", "|");
        });
        road.program().keepErrors();
        SlowDevice device(road.device().masterFd(), 400 * 1024);
        ASSERT_TRUE(road.start());
        Peer peer(port, true);
        ASSERT_TRUE(
            waitUntil([&] { return peer.connected() && labelShown(road.programPid(), "01 CONNECTED"); }, 60000));
        std::string text;
        size_t total = 0;
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            text += std::string(c.lengths[i], static_cast<char>('a' + i)) + "\r\n";
            total += c.lengths[i] + 1;
        }
        const QString in = road.drive().root() + QStringLiteral("/LONG_IN.TXT");
        ASSERT_TRUE(putText(in, text));
        const size_t withSuffixes = total + c.pieces.size() - c.lengths.size();
        EXPECT_TRUE(
            waitUntil([&] { return device.size() >= withSuffixes && peer.received().size() >= withSuffixes; }, 120000))
            << device.size() << " and " << peer.received().size() << " of " << withSuffixes << " bytes";
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
        for (const std::string& received : {device.received(), peer.received()}) {
            std::vector<size_t> got;
            for (const std::string& piece : pieces(received, "|"))
                got.push_back(piece.size());
            EXPECT_EQ(got, c.pieces);
        }
        ASSERT_TRUE(sigtermAndWait(road));
        EXPECT_EQ(toldLong(road.program().errors()), c.told) << road.program().errors().toStdString();
    }
}

// A watched file of 200 MB for the serial device (reading 64 KiB a second): while the program
// takes it, the main window answers every ping (the slowest answer printed: under 200 ms on a
// quiet machine), and SIGTERM ends the program within 5 s. Rows: read and delete with lines of
// 1,000 bytes; read and delete and the incremental mode with no line end (the line past the bound
// told).
TEST(FileLongLinesRoad, AFileOf200MBNeitherFreezesTheWindowNorHoldsTheEnd) {
    struct Case {
        const char* name;
        bool erase;
        bool lineEnds;
    } cases[] = {
        {"read and delete, lines of 1,000 bytes", true, true},
        {"read and delete, no line end", true, false},
        {"incremental, no line end", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
            files.controls.setText("INP_FILE_DIR", "C:\\LARGE_IN.TXT");
            files.controls.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
            files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output
            files.controls.setValue("SW_OUTPUT", 0, 3); // nothing typed
            files.controls.setText("INP_SUFFIX", "|");
        });
        road.program().keepErrors();
        SlowDevice device(road.device().masterFd(), 64 * 1024);
        ASSERT_TRUE(road.start());
        const QString in = road.drive().root() + QStringLiteral("/LARGE_IN.TXT");
        ASSERT_TRUE(putLarge(in, c.lineEnds));
        // Pinged while the program copies the file and its first lines go to the device.
        QElapsedTimer pinging;
        pinging.start();
        const long long slowest =
            slowestAnswerUntil(road.mainWindow(), [&] { return pinging.elapsed() > 8000 && device.size() > 0; });
        std::printf("[ %s ] the main window's slowest answer: %lld ms\n", c.name, slowest);
        EXPECT_GE(slowest, 0) << "a ping not answered within 5 s";
        EXPECT_GT(device.size(), 0u);
        QElapsedTimer ending;
        ending.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGTERM), 0);
        EXPECT_TRUE(road.program().waitForFinished(30000));
        std::printf("[ %s ] ended %lld ms after SIGTERM\n", c.name, static_cast<long long>(ending.elapsed()));
        EXPECT_LT(ending.elapsed(), 5000);
        EXPECT_EQ(toldLong(road.program().errors()), c.lineEnds ? 0 : 1) << road.program().errors().toStdString();
        EXPECT_TRUE(QFile::exists(in));
    }
}
