// The serial channel at the program's end and the next start: the rest of a line the serial
// device took only part of is kept in the instance folder, named for its device and its end, and
// goes to that device first at the next start when it is found on the disk.
#include "app/MainControls.h"
#include "channels/FileChannel.h"
#include "channels/ProgramChannels.h"
#include "channels/RecordWriter.h"
#include "channels/SerialPort.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Clock.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/TempDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

// The rest of a line the serial device took only part of at the end is kept in the instance
// folder and goes to the port first at the next start, once.
TEST(ProgramChannelsEnd, TheRestOfATornLineGoesFirstAtTheNextStart) {
    TempDrive drive;
    const Drive paths = drive.drive();
    MainControls main;
    ProgramState state;
    SystemClock clock;
    // As the start sets them: the configuration root, no instance name.
    main.get("AFF_CFG_DIR").setText("C:\\CorvaneProduction.CFG");
    main.get("AFF_INSTANCE").setText("");
    const QString kept = paths.toLocal(main.text("AFF_CFG_DIR") + "\\" + FileChannel::kSerialTailFile);
    const QString keptName = QFileInfo(kept).absoluteFilePath().mid(drive.root().size() + 1);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
    {
        auto comm = std::make_unique<FakeSerialDevice>();
        comm->tail = "56789|";
        comm->setPortNumber(1);
        ProgramChannels ending{main, state, clock, std::move(comm), std::make_unique<FakeSerialDevice>()};
        ending.setDrive(&paths);
        ending.finishOutputs(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        ending.keepRecords();
        // However long the disk takes, what the writer lands is what the next start finds.
        ASSERT_TRUE(ending.file().records().finish(std::chrono::steady_clock::now() + std::chrono::seconds(120)));
    }
    ASSERT_TRUE(QFile::exists(kept));
    // It names the device it is for, and the end that kept it (a token the file's record names).
    const std::string text = drive.read(keptName);
    const std::string header = "TAIL " + QByteArray("/dev/fake1").toHex().toStdString() + " ";
    EXPECT_EQ(text.substr(0, header.size()), header) << text;
    EXPECT_TRUE(text.ends_with("\n56789|")) << text;
    EXPECT_GT(text.size(), header.size() + std::string("\n56789|").size()) << "no token: " << text;

    // The next start: it goes to the port once open on that device, ahead of everything; the file
    // stays until the device has taken it.
    auto comm = std::make_unique<FakeSerialDevice>();
    FakeSerialDevice& device = *comm;
    device.holdsOutput = true;
    ProgramChannels starting{main, state, clock, std::move(comm), std::make_unique<FakeSerialDevice>()};
    starting.setDrive(&paths);
    starting.sendKeptTail();
    starting.sendKeptTail();
    EXPECT_TRUE(device.firstSent.empty()) << "not before the port is open on its device";
    main.get("INP_COMMPORT").setText("1");
    ASSERT_TRUE(device.isOpen());
    EXPECT_EQ(device.firstSent, std::vector<std::string>{"56789|"});
    starting.serialPort().TIM_WARNING_Timer();
    EXPECT_TRUE(QFile::exists(kept)) << "removed before the device took it";
    device.unsent = 0;
    starting.serialPort().TIM_WARNING_Timer();
    EXPECT_FALSE(QFile::exists(kept));
}

// A kept tail for another device, or one that names none, is told and dropped, never sent; one
// that cannot be kept at the end is told, and the file channel hears the line goes again.
TEST(ProgramChannelsEnd, AKeptTailGoesOnlyToItsDevice) {
    TempDrive drive;
    const Drive paths = drive.drive();
    MainControls main;
    ProgramState state;
    SystemClock clock;
    main.get("AFF_CFG_DIR").setText("C:\\CorvaneProduction.CFG");
    main.get("AFF_INSTANCE").setText("");
    const QString kept = paths.toLocal(main.text("AFF_CFG_DIR") + "\\" + FileChannel::kSerialTailFile);
    const QString keptName = QFileInfo(kept).absoluteFilePath().mid(drive.root().size() + 1);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
    struct Case {
        const char* name;
        std::string text;
        const char* told;
    } cases[] = {
        {"another device", "TAIL " + QByteArray("/dev/fake7").toHex().toStdString() + "\nrest|",
         "was for the serial device /dev/fake7; the port opened on /dev/fake1: dropped, not sent"},
        {"no device named", "rest|", "names no serial device: dropped, not sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.write(keptName, c.text);
        auto comm = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice& device = *comm;
        ProgramChannels starting{main, state, clock, std::move(comm), std::make_unique<FakeSerialDevice>()};
        starting.setDrive(&paths);
        DebugLog debug{main, state, clock};
        starting.setDebugLog(&debug);
        starting.sendKeptTail();
        main.get("INP_COMMPORT").setText("1");
        ASSERT_TRUE(device.isOpen());
        EXPECT_TRUE(device.firstSent.empty());
        EXPECT_EQ(device.sent, "");
        EXPECT_FALSE(QFile::exists(kept));
        for (const char* control : {"FLECHE_SERIAL", "INP_COMMPORT"})
            EXPECT_NE(main.get(control).shownToolTip().find(c.told), std::string::npos)
                << main.get(control).shownToolTip();
        const auto& items = main.get("LST_DEBUG").items();
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                [&](const std::string& item) { return item.find(c.told) != std::string::npos; }));
        main.get("INP_COMMPORT").setText("0");
    }
}

// The stop tells what it knows of the rest of a torn line whose write has not ended at the stop's
// bound (the disk slow): not on the disk yet, and what the next start does either way; the next
// start goes by the disk. Rows: the write never begun (the writer held by a job before it, which
// the test releases): it never lands and nothing is sent; the write under way (held by the tests'
// hold on that record): it lands after the stop, and the next start sends it first.
TEST(ProgramChannelsEnd, ATailNotOnTheDiskWithinTheStopsBoundIsToldAndTheNextStartGoesByTheDisk) {
    TempDrive drive;
    const Drive paths = drive.drive();
    MainControls main;
    ProgramState state;
    SystemClock clock;
    main.get("AFF_CFG_DIR").setText("C:\\CorvaneProduction.CFG");
    main.get("AFF_INSTANCE").setText("");
    const QString kept = paths.toLocal(main.text("AFF_CFG_DIR") + "\\" + FileChannel::kSerialTailFile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
    for (const bool underWay : {false, true}) {
        SCOPED_TRACE(underWay ? "the write under way" : "the write never begun");
        QTemporaryDir holdFolder;
        QFile hold(holdFolder.filePath(QString::fromLatin1(FileChannel::kSerialTailFile)));
        if (underWay) {
            qputenv("CORVANE_HOLD_RECORDS", QFile::encodeName(holdFolder.path()));
            ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
            hold.close();
        }
        std::promise<void> open;
        {
            auto comm = std::make_unique<FakeSerialDevice>();
            comm->tail = "56789|";
            comm->setPortNumber(1);
            ProgramChannels ending{main, state, clock, std::move(comm), std::make_unique<FakeSerialDevice>()};
            qunsetenv("CORVANE_HOLD_RECORDS");
            ending.setDrive(&paths);
            DebugLog debug{main, state, clock};
            ending.setDebugLog(&debug);
            if (!underWay)
                ending.file().records().give(QStringLiteral("held"), std::nullopt,
                                             [opened = open.get_future().share()] {
                                                 opened.wait();
                                                 return RecordWriter::Outcome{};
                                             });
            // The outputs' deadline already past: the records get the half of the reserve after it.
            ending.finishOutputs(std::chrono::steady_clock::now());
            testing::internal::CaptureStderr();
            ending.keepRecords();
            const std::string errors = testing::internal::GetCapturedStderr();
            const std::string told = "was not on the disk within the stop's bound";
            EXPECT_NE(errors.find(told), std::string::npos) << errors;
            EXPECT_NE(errors.find("the next start sends it first if it lands there"), std::string::npos) << errors;
            EXPECT_EQ(errors.find("cannot be kept"), std::string::npos) << errors;
            const auto& items = main.get("LST_DEBUG").items();
            EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                    [&](const std::string& item) { return item.find(told) != std::string::npos; }));
            if (underWay)
                hold.remove();
            else
                open.set_value();
            EXPECT_TRUE(ending.file().records().finish(std::chrono::steady_clock::now() + std::chrono::seconds(120)));
        }
        EXPECT_EQ(QFile::exists(kept), underWay);

        auto comm = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice& device = *comm;
        ProgramChannels starting{main, state, clock, std::move(comm), std::make_unique<FakeSerialDevice>()};
        starting.setDrive(&paths);
        starting.sendKeptTail();
        main.get("INP_COMMPORT").setText("1");
        ASSERT_TRUE(device.isOpen());
        EXPECT_EQ(device.firstSent, underWay ? std::vector<std::string>{"56789|"} : std::vector<std::string>{});
        main.get("INP_COMMPORT").setText("0");
        QFile::remove(kept);
    }
}
