// The serial port over QSerialPort, with pseudo-terminals standing for the device.
#include "platform/qt/QtSerialDevice.h"
#include "platform/qt/SerialPortLock.h"
#include "tests/channels/SerialWaiting.h"
#include "tests/support/PtyPair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

TEST(QtSerialDevice, PortNumbersMapToDevicesByOneRule) {
    struct Case {
        int port;
        const char* path;
    } cases[] = {
        {1, "/dev/ttyS0"},
        {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},
        {99, "/dev/ttyACM34"},
        {0, ""},
        {100, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtSerialDevice::devicePath(c.port), c.path) << c.port;
    PortMapping mapped(5, "/tmp/some/link");
    EXPECT_EQ(QtSerialDevice::devicePath(5), "/tmp/some/link");
}

TEST(QtSerialDevice, SettingsTextMustHoldFourValidFields) {
    QtSerialDevice d;
    for (const char* good : {"9600,N,8,1", "110,E,7,2", "115200,s,5,1"})
        EXPECT_TRUE(d.setSettings(good)) << good;
    for (const char* bad :
         {"9600,N,8", "9600,N,8,1,1", "abc,N,8,1", "9600,X,8,1", "9600,N,9,1", "9600,N,8,3", "0,N,8,1", ""})
        EXPECT_FALSE(d.setSettings(bad)) << bad;
    EXPECT_EQ(d.settings(), "115200,s,5,1");
}

TEST(QtSerialDevice, PortZeroAndMissingDevicesDoNotOpen) {
    QtSerialDevice d;
    EXPECT_FALSE(d.open());
    PortMapping mapped(7, "/nonexistent/port");
    d.setPortNumber(7);
    EXPECT_FALSE(d.open());
    EXPECT_FALSE(d.isOpen());
    EXPECT_FALSE(d.portExists(7));
    EXPECT_FALSE(d.output("x"));
}

// The dialout advice is given only where it helps: the device belongs to the dialout group and
// the user is not in it.
TEST(QtSerialDevice, DialoutAdviceOnlyForADialoutDeviceOfAUserOutsideTheGroup) {
    struct Case {
        unsigned deviceGroup;
        std::optional<unsigned> dialout;
        std::vector<unsigned> user;
        bool advice;
    } cases[] = {
        {20, 20, {1000, 27}, true},        // a dialout device, the user outside the group
        {20, 20, {1000, 20}, false},       // already a member (logged in again not yet, or another cause)
        {5, 20, {1000}, false},            // the device belongs to another group (tty, root...)
        {20, std::nullopt, {1000}, false}, // no dialout group on this system
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtSerialDevice::dialoutWouldHelp(c.deviceGroup, c.dialout, c.user), c.advice) << c.deviceGroup;

    // A refused path of the user's own group gets no advice.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked-port"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    PortMapping mapped(8, path.toStdString());
    QtSerialDevice d;
    d.setPortNumber(8);
    EXPECT_FALSE(d.open());
    EXPECT_EQ(d.lastError().find("dialout"), std::string::npos) << d.lastError();
}

TEST(QtSerialDevice, CarriesBytesBothWaysOnAPseudoTerminalWithAnySettings) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortMapping mapped(7, pty.slavePath());
    QtSerialDevice d;
    EXPECT_TRUE(d.portExists(7));
    d.setPortNumber(7);
    // Parity, 7 data bits and the modem lines are refused by a pseudo-terminal: warnings only.
    ASSERT_TRUE(d.setSettings("9600,E,7,2"));
    ASSERT_TRUE(d.open());
    EXPECT_TRUE(d.setDTR(true));
    EXPECT_TRUE(d.setRTS(false));
    EXPECT_TRUE(d.setHandshaking(3));

    const std::string bytes("4006\0\xff\r", 7);
    ASSERT_TRUE(pty.write(bytes));
    ASSERT_TRUE(runEventsUntil([&] { return d.inBufferCount() == 7; }));
    EXPECT_EQ(d.input(), bytes);
    EXPECT_EQ(d.inBufferCount(), 0);

    ASSERT_TRUE(d.output(std::string("OUT\0\r", 5)));
    std::string got;
    runEventsUntil([&] {
        got += pty.read(1);
        return got.size() >= 5;
    });
    EXPECT_EQ(got, std::string("OUT\0\r", 5));
}

TEST(QtSerialDevice, AVanishedDeviceClosesThePortAndKeepsWhatArrived) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("port"));
    PortMapping mapped(8, link.toStdString());
    auto first = std::make_unique<PtyPair>();
    ASSERT_TRUE(QFile::link(QString::fromStdString(first->slavePath()), link));
    QtSerialDevice d;
    d.setPortNumber(8);
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(first->write("abc"));
    ASSERT_TRUE(runEventsUntil([&] { return d.inBufferCount() == 3; }));

    first->close();
    ASSERT_TRUE(runEventsUntil([&] { return !d.isOpen(); }));
    EXPECT_FALSE(d.output("x"));

    // The device comes back under the same name: the port opens again.
    PtyPair second;
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(QString::fromStdString(second.slavePath()), link));
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(second.write("d"));
    ASSERT_TRUE(runEventsUntil([&] { return d.inBufferCount() == 4; }));
    EXPECT_EQ(d.input(), "abcd");
}

// A device that sends faster than the program reads waits at the port: what the port holds
// stays within its read buffer, the rest waits in the device, and every byte arrives in order
// once the program reads.
TEST(QtSerialDevice, AFastDeviceIsHeldBackAtThePortAndLosesNothing) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortMapping mapped(9, pty.slavePath());
    QtSerialDevice d;
    d.setPortNumber(9);
    ASSERT_TRUE(d.open());
    std::string sent;
    for (size_t k = 0; sent.size() < 1024 * 1024; ++k)
        sent += "line " + std::to_string(k) + "\r";
    const int fd = pty.masterFd();
    ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    size_t written = 0;
    auto writeSome = [&] {
        while (written < sent.size()) {
            const ssize_t n = ::write(fd, sent.data() + written, std::min<size_t>(4096, sent.size() - written));
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
    };
    // The program does not read for a while: the device keeps sending as long as it can.
    for (int k = 0; k < 200; ++k) {
        writeSome();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
        ASSERT_LE(d.inBufferCount(), QtSerialDevice::kReadBufferSize);
    }
    EXPECT_LT(written, sent.size()); // held back
    std::string got;
    ASSERT_TRUE(runEventsUntil(
        [&] {
            writeSome();
            EXPECT_LE(d.inBufferCount(), QtSerialDevice::kReadBufferSize);
            got += d.input();
            return got.size() >= sent.size();
        },
        30000));
    EXPECT_TRUE(got == sent);
}

// Lines of 1,000 bytes, each its own text, numbered.
std::vector<std::string> numberedTexts(int count) {
    std::vector<std::string> texts;
    for (int k = 0; k < count; ++k) {
        std::string text = "T" + std::to_string(100000 + k) + ":";
        text.resize(999, static_cast<char>('a' + k % 26));
        texts.push_back(text + "\r");
    }
    return texts;
}

// The device reads nothing for a while: what is sent waits in the port (counted unsent), and what
// the port had not written when it closes is sent after the reopen, in order, nothing twice.
TEST(QtSerialDevice, WhatThePortHadNotWrittenIsSentAfterAReopenNothingTwice) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortMapping mapped(10, pty.slavePath());
    QtSerialDevice d;
    d.setPortNumber(10);
    ASSERT_TRUE(d.open());
    std::string sent;
    for (const std::string& text : numberedTexts(400)) {
        ASSERT_TRUE(d.output(text));
        sent += text;
    }
    EXPECT_EQ(d.outBufferCount(), static_cast<int>(sent.size()));
    // The port writes as much as the pseudo-terminal takes, then waits for its reader.
    int before = d.outBufferCount();
    ASSERT_TRUE(runEventsUntil([&] {
        const int now = d.outBufferCount();
        const bool steady = now < static_cast<int>(sent.size()) && now == before;
        before = now;
        return steady;
    }));
    const int unsent = d.outBufferCount();
    ASSERT_GT(unsent, 0);
    d.close();
    EXPECT_EQ(d.outBufferCount(), unsent) << "kept through the close";
    EXPECT_FALSE(d.output("x")) << "a closed port takes nothing";
    ASSERT_TRUE(d.open());
    std::string got;
    ASSERT_TRUE(runEventsUntil(
        [&] {
            got += pty.read(1);
            return got.size() >= sent.size();
        },
        30000));
    got += pty.read(50);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(d.outBufferCount(), 0);
}

// At the end of the program the port is given nothing more and finishes what it was given: what
// reached the device is a run of whole texts, and the count of unsent bytes tells exactly which
// texts did not.
TEST(QtSerialDevice, FinishingWritesWholeTextsAndGivesThePortNothingMore) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortMapping mapped(11, pty.slavePath());
    QtSerialDevice d;
    d.setPortNumber(11);
    ASSERT_TRUE(d.open());
    std::string sent;
    for (const std::string& text : numberedTexts(400)) {
        ASSERT_TRUE(d.output(text));
        sent += text;
    }
    // A slow reader takes some of it meanwhile.
    std::string got;
    ASSERT_TRUE(runEventsUntil(
        [&] {
            got += pty.read(1);
            return got.size() >= 100000;
        },
        30000));
    std::atomic<bool> reading{true};
    std::atomic<size_t> lateSize{0};
    std::string late;
    std::thread reader([&] {
        while (reading) {
            late += pty.read(20);
            lateSize = late.size();
        }
    });
    EXPECT_TRUE(d.finishWriting(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    const int unsent = d.outBufferCount();
    for (int k = 0; k < 20; ++k)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(d.outBufferCount(), unsent) << "given nothing more";
    const size_t written = sent.size() - static_cast<size_t>(unsent);
    EXPECT_EQ(written % 1000, 0u) << "whole texts only";
    // Everything written reaches the reader.
    QElapsedTimer wait;
    wait.start();
    while (got.size() + lateSize < written && wait.elapsed() < 10000)
        QThread::msleep(5);
    reading = false;
    reader.join();
    got += late;
    EXPECT_EQ(got.size(), written);
    EXPECT_TRUE(got == sent.substr(0, written));
}

// Waits until the port has written what the device takes and holds the rest.
bool heldBack(QtSerialDevice& d) {
    int before = -1;
    return runEventsUntil([&] {
        const int now = d.outBufferCount();
        const bool steady = now > 0 && now == before;
        before = now;
        QThread::msleep(20);
        return steady;
    });
}

// A device that reads nothing at the end: the finish ends at its deadline, and the rest of the
// text the device took only part of is known. The next start sends that rest first, then the
// texts that never went: the device's stream holds every text once, whole, in order. (Each text
// is longer than what a pseudo-terminal holds, so the device takes only part of the first.)
TEST(QtSerialDevice, TheTailOfATextTornAtTheEndGoesFirstAtTheNextStart) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortMapping mapped(14, pty.slavePath());
    constexpr size_t kLength = 100000;
    std::vector<std::string> texts;
    std::string all;
    for (int k = 0; k < 4; ++k) {
        texts.push_back("T" + std::to_string(k) + ":" + std::string(kLength - 4, static_cast<char>('a' + k)) + "\r");
        all += texts.back();
    }
    std::string tail;
    size_t untouched = 0;
    {
        QtSerialDevice d;
        d.setPortNumber(14);
        ASSERT_TRUE(d.open());
        for (const std::string& text : texts)
            ASSERT_TRUE(d.output(text));
        ASSERT_TRUE(heldBack(d));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(d.finishWriting(start + std::chrono::milliseconds(300)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the deadline holds";
        d.close();
        const size_t delivered = all.size() - static_cast<size_t>(d.outBufferCount());
        ASSERT_GT(delivered, 0u);
        ASSERT_LT(delivered, kLength) << "the device took part of the first text";
        untouched = 1;
        tail = d.unwrittenTail();
        EXPECT_EQ(tail, all.substr(delivered, kLength - delivered));
    }
    QtSerialDevice next;
    next.setPortNumber(14);
    next.sendFirst(tail);
    EXPECT_EQ(next.unwrittenTail(), tail) << "still to be sent: still the tail";
    ASSERT_TRUE(next.open());
    for (size_t k = untouched; k < texts.size(); ++k)
        ASSERT_TRUE(next.output(texts[k]));
    std::string got;
    ASSERT_TRUE(runEventsUntil(
        [&] {
            got += pty.read(1);
            return got.size() >= all.size();
        },
        30000));
    got += pty.read(50);
    EXPECT_EQ(got.size(), all.size());
    EXPECT_TRUE(got == all);
    EXPECT_EQ(next.unwrittenTail(), "");
}

// What waited for a device is never sent to another one: the port opened on another device drops
// it and tells how much; reopened on the same device it keeps it.
TEST(QtSerialDevice, WhatWaitedForADeviceIsDroppedAndToldWhenThePortOpensOnAnother) {
    PtyPair first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    PortMapping a(15, first.slavePath()), b(16, second.slavePath());
    QtSerialDevice d;
    std::vector<size_t> told;
    d.setDropHandler([&](size_t bytes) { told.push_back(bytes); });
    d.setPortNumber(15);
    ASSERT_TRUE(d.open());
    for (const std::string& text : numberedTexts(100))
        ASSERT_TRUE(d.output(text));
    ASSERT_TRUE(heldBack(d));
    d.close();
    const int waiting = d.outBufferCount();
    ASSERT_TRUE(d.open());
    EXPECT_TRUE(told.empty()) << "the same device";
    d.close();
    EXPECT_EQ(d.outBufferCount(), waiting);
    d.setPortNumber(16);
    ASSERT_TRUE(d.open());
    EXPECT_EQ(told, std::vector<size_t>{static_cast<size_t>(waiting)});
    EXPECT_EQ(d.droppedBytes(), static_cast<uint64_t>(waiting));
    EXPECT_EQ(d.outBufferCount(), 0);
    ASSERT_TRUE(d.output("X\r"));
    std::string got;
    runEventsUntil([&] {
        got += second.read(1);
        return got.size() >= 2;
    });
    EXPECT_EQ(got, "X\r") << "nothing meant for the first device";
}

// A text sent first goes ahead of every other once the port opens (a start's first text waits for
// whatever device opens first), and what waits can be dropped whole.
TEST(QtSerialDevice, ATextSentFirstGoesAheadOfEverythingAndWhatWaitsCanBeDropped) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortMapping mapped(17, pty.slavePath());
    QtSerialDevice d;
    d.sendFirst("TAIL|");
    EXPECT_EQ(d.outBufferCount(), 5);
    EXPECT_FALSE(d.output("x")) << "a closed port takes nothing";
    d.setPortNumber(17);
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.output("A|"));
    std::string got;
    runEventsUntil([&] {
        got += pty.read(1);
        return got.size() >= 7;
    });
    EXPECT_EQ(got, "TAIL|A|");

    for (const std::string& text : numberedTexts(100))
        ASSERT_TRUE(d.output(text));
    ASSERT_TRUE(heldBack(d));
    d.close();
    const int waiting = d.outBufferCount();
    d.dropUnsent();
    EXPECT_EQ(d.outBufferCount(), 0);
    EXPECT_EQ(d.droppedBytes(), static_cast<uint64_t>(waiting));
}

// An open pseudo-terminal is not in the kernel's exclusive mode: it lives on after a program
// killed while it had it open (its master side is still open), and would refuse the program's
// next start without the superuser's rights.
TEST(QtSerialDevice, APseudoTerminalIsNotLeftExclusiveForTheNextStart) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortMapping mapped(18, pty.slavePath());
    QtSerialDevice d;
    d.setPortNumber(18);
    ASSERT_TRUE(d.open());
    const int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    int exclusive = -1;
    EXPECT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(other);
}

// One device, two names (a symbolic link and /dev/pts/N): the port opened under one refuses the
// other, says it is in use by another program and which process holds it; once the first closes,
// the other name opens. Under the same name it is the same.
TEST(QtSerialDevice, APortIsOneHoldersUnderAnyName) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("scanner"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(pty.slavePath()), link));
    PortMapping byLink(19, link.toStdString());
    PortMapping byDevice(20, pty.slavePath());
    QtSerialDevice first, second;
    first.setPortNumber(19);
    ASSERT_TRUE(first.open()) << first.lastError();
    const std::string told = "the port is in use by another program (process " + std::to_string(::getpid()) + ")";
    for (const int port : {20, 19}) {
        second.setPortNumber(port);
        EXPECT_FALSE(second.open()) << port;
        EXPECT_FALSE(second.isOpen()) << port;
        EXPECT_NE(second.lastError().find(told), std::string::npos) << second.lastError();
    }
    // The first still has the device to itself.
    ASSERT_TRUE(pty.write("A\r"));
    ASSERT_TRUE(runEventsUntil([&] { return first.inBufferCount() == 2; }));
    first.close();
    second.setPortNumber(20);
    EXPECT_TRUE(second.open()) << second.lastError();
}

// The holder of a device's lock as /proc/locks shows it: the file system's device in hexadecimal
// and the inode; a waiter's line and other kinds of locks name no holder.
TEST(QtSerialDevice, TheLocksHolderIsReadFromTheSystemsList) {
    const unsigned long long dev = makedev(0x0, 0x1a);
    const std::string list = "1: POSIX  ADVISORY  WRITE 77 00:1a:5 0 EOF\n"
                             "2: FLOCK  ADVISORY  WRITE 4321 00:1a:5 0 EOF\n"
                             "2: -> FLOCK  ADVISORY  WRITE 99 00:1a:5 0 EOF\n"
                             "3: FLOCK  ADVISORY  WRITE 55 00:1a:6 0 EOF\n";
    EXPECT_EQ(SerialPortLock::holderIn(list, dev, 5), 4321);
    EXPECT_EQ(SerialPortLock::holderIn(list, dev, 6), 55);
    EXPECT_EQ(SerialPortLock::holderIn(list, dev, 7), 0);
    EXPECT_EQ(SerialPortLock::holderIn(list, makedev(0x0, 0x1b), 5), 0);
    EXPECT_EQ(SerialPortLock::inUse(0), "the port is in use by another program");
}

} // namespace
