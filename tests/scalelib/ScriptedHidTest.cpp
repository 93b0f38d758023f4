// The scripted HID devices of the testing aid: the file's devices, reports that repeat, a device
// left out of the file (unplugged) and put back, and the real library reading them when
// PIMVELLE_FAKE_HID names the file.
#include "scalelib/client/PimvelleLoader.h"
#include "scalelib/hid/ScriptedHidTransport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace pimvelle;

namespace {

class ScriptedHidTest : public ::testing::Test {
protected:
    // The script is replaced whole (written beside it, then renamed over it): a read polling it
    // on another thread never sees it empty or half written, which would unplug its device.
    void write(const std::string& text) {
        const QString next = path() + QStringLiteral(".next");
        QFile file(next);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path()).constData()), 0);
    }
    QString path() const { return dir.path() + QStringLiteral("/devices.txt"); }

    QTemporaryDir dir;
};

const char* const kScale = "# a postal scale\n"
                           "device 0922 8003\n"
                           "manufacturer Mettler Toledo\n"
                           "product PS60\n"
                           "serial S1\n"
                           "input-length 6\n"
                           "report 03 02 02 00 00 00\n"
                           "report 03 04 02 00 10 27\n"
                           "device 046d c31c\n"
                           "manufacturer Logitech\n"
                           "no-open\n";

TEST_F(ScriptedHidTest, DevicesReportsAndUnplugging) {
    write(kScale);
    hid::ScriptedHidTransport transport(path().toStdString());
    auto list = transport.enumerate();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].vendorId, 0x0922);
    EXPECT_EQ(list[0].productId, 0x8003);
    EXPECT_EQ(list[0].manufacturer, u"Mettler Toledo");
    EXPECT_EQ(list[0].product, u"PS60");
    EXPECT_EQ(list[0].serialNumber, u"S1");
    EXPECT_EQ(transport.open(list[1].path), nullptr);
    auto scale = transport.open(list[0].path);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->inputReportLength(), 6);
    std::vector<uint8_t> report(6);
    for (const std::vector<uint8_t>& expected :
         {std::vector<uint8_t>{3, 2, 2, 0, 0, 0}, {3, 4, 2, 0, 0x10, 0x27}, {3, 4, 2, 0, 0x10, 0x27}}) {
        ASSERT_EQ(scale->read(report.data(), report.size(), 1000), hid::ReadResult::Report);
        EXPECT_EQ(report, expected);
    }

    write("device 046d c31c\nmanufacturer Logitech\n"); // the scale unplugged
    EXPECT_NE(scale->read(report.data(), report.size(), 1000), hid::ReadResult::Report);
    EXPECT_EQ(transport.enumerate().size(), 1u);
    EXPECT_EQ(transport.open(list[0].path), nullptr);

    write(kScale); // and back
    EXPECT_EQ(transport.enumerate().size(), 2u);
    EXPECT_NE(transport.open(list[0].path), nullptr);
}

TEST_F(ScriptedHidTest, ASilentDeviceWaitsItsTimeOut) {
    write("device 0922 8003\nmanufacturer DYMO\nproduct M10\ninput-length 6\n");
    hid::ScriptedHidTransport transport(path().toStdString());
    auto scale = transport.open(transport.enumerate().at(0).path);
    ASSERT_NE(scale, nullptr);
    std::vector<uint8_t> report(6);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(scale->read(report.data(), report.size(), 300), hid::ReadResult::TimedOut);
    EXPECT_GE(waited.elapsed(), 300);
}

TEST_F(ScriptedHidTest, ReportsWaitingAreReadWithoutWaitingThenTheLastIsSentAgain) {
    write("device 0922 8003\nmanufacturer DYMO\nproduct M10\ninput-length 6\n"
          "report 03 04 02 00 01 00\nreport 03 04 02 00 02 00\n");
    hid::ScriptedHidTransport transport(path().toStdString());
    auto scale = transport.open(transport.enumerate().at(0).path);
    ASSERT_NE(scale, nullptr);
    std::vector<uint8_t> report(6);
    for (uint8_t grams : {1, 2}) {
        ASSERT_EQ(scale->read(report.data(), report.size(), 0), hid::ReadResult::Report);
        EXPECT_EQ(report[4], grams);
    }
    EXPECT_EQ(scale->read(report.data(), report.size(), 0), hid::ReadResult::TimedOut); // none left
    report.assign(6, 0);
    ASSERT_EQ(scale->read(report.data(), report.size(), 1000), hid::ReadResult::Report);
    EXPECT_EQ(report[4], 2);
}

// The transport is released while a silent read waits on another thread (as when the program
// ends, or the library's object goes, during a read): the handle keeps the script it reads, so
// the read goes on following it, here a report put in the script afterwards.
TEST_F(ScriptedHidTest, AReadWaitingWhenTheTransportIsReleasedGoesOnFollowingTheScript) {
    const std::string silent = "device 0922 8003\nmanufacturer DYMO\nproduct M10\ninput-length 6\n";
    write(silent);
    auto transport = std::make_shared<hid::ScriptedHidTransport>(path().toStdString());
    std::unique_ptr<hid::HidDevice> scale = transport->open(transport->enumerate().at(0).path);
    ASSERT_NE(scale, nullptr);
    hid::ReadResult result = hid::ReadResult::Failed;
    std::vector<uint8_t> report(6);
    const int before = transport->looks();
    std::thread reader([&] { result = scale->read(report.data(), report.size(), 5000); });
    // The read is under way once it has looked at the script (a silent device: it waits).
    while (transport->looks() == before)
        std::this_thread::yield();
    transport.reset();
    write(silent + "report 03 04 02 00 10 27\n");
    reader.join();
    EXPECT_EQ(result, hid::ReadResult::Report);
    EXPECT_EQ(report, (std::vector<uint8_t>{3, 4, 2, 0, 0x10, 0x27}));
    scale.reset(); // the last user of the script lets it go
}

TEST_F(ScriptedHidTest, MissingFileListsNothing) {
    hid::ScriptedHidTransport transport(path().toStdString());
    EXPECT_TRUE(transport.enumerate().empty());
}

TEST_F(ScriptedHidTest, TheLibraryReadsTheScriptedAdapter) {
    write("device 7b7c 0701\nmanufacturer Orbek\nproduct ZELM BT USB\ninput-length 8\noutput-length 8\n"
          "report 03 01 52 00 00 00 04 D2\n");
    qputenv(hid::kFakeHidVariable, path().toLocal8Bit());
    CreateResult created = createOrbekUSBScale(CLSID_OrbekUSBScale, PIMVELLE_LIBRARY);
    qunsetenv(hid::kFakeHidVariable);
    ASSERT_TRUE(created.object) << created.error;
    PvBool found = PvFalse;
    ASSERT_EQ(created.object->Orbek_FindUSBScale(&found), PV_S_OK);
    EXPECT_EQ(found, PvTrue);
    std::string name;
    EXPECT_EQ(created.object->Orbek_GetScaleName(&name), PV_S_OK);
    EXPECT_EQ(name, "ZELM BT USB");
    std::string weight;
    EXPECT_EQ(created.object->Orbek_GetScaleWeight(1, &weight), PV_S_OK);
    EXPECT_EQ(weight, "1234");
}

} // namespace
