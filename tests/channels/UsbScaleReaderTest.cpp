// The USB HID scale reader on a scripted HID transport: the maker match, the search that opens
// only a scale, the hand-over of the Bluetooth adapter, reads and time-outs, the status colours,
// the diagnostics list and its trim, the poll interval, the selection switch and the log file.
#include "channels/UsbScaleReader.h"
#include "app/MainControls.h"
#include "channels/UsbLog.h"
#include "channels/UsbScaleDecoder.h"
#include "channels/UsbScaleThread.h"
#include "pipeline/DebugLog.h"
#include "pipeline/LineScrambler.h"
#include "pipeline/ProgramState.h"
#include "scalelib/hid/FakeHidTransport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::test;
using hid::FakeRead;

namespace {

using Bytes = std::vector<uint8_t>;
// These are compared with backColor() of the status and port fields: kRed while searching or not
// found, kGreen once a report is decoded.
constexpr uint32_t kRed = 0x8080FF;
constexpr uint32_t kGreen = 0x80FF80;

// The reader and the decoder share one set of controls, so a report the reader reads reaches the
// decoder and then the receiver. The hand-over callback only counts Bluetooth hand-overs. "{kg}"
// with Continuous makes each decoded weight a line.
class UsbScaleReaderTest : public ::testing::Test {
protected:
    UsbScaleReaderTest() {
        reader.install();
        reader.setDialogs(&dialogs);
        reader.setHandOver([this] { ++handOvers; });
        decoder.install();
        decoder.setReceiver(&receiver);
        main.get("LST_USB_OUTPUT").setText("{kg}");
        main.get("LST_USB_MODE").setText("Continuous");
    }
    // Every fake has the same vendor 0x0922, product 0x8003, version 0x100, input report length 6
    // and output length 0, so only the manufacturer and product texts tell devices apart. The
    // diagnostics print these numbers as 2338, 32771 and 256.
    std::shared_ptr<hid::FakeHidDevice> device(const char16_t* manufacturer, const char16_t* product) {
        auto d = devices.add(0x0922, 0x8003, u"", product, 0x100, 6, 0);
        d->info.manufacturer = manufacturer;
        return d;
    }
    // One tick of the poll timer, and the read it starts, until its result has been handled.
    void poll() {
        // The handler only starts the read, which runs on UsbScaleThread. The wait lasts until the
        // reader has no read pending and the thread queue is empty, for up to 20000 ms. An ASSERT
        // inside this void helper ends only the helper, not the test.
        reader.tmrContinuousDataCollect_Timer();
        ASSERT_TRUE(waitUntil([&] { return !reader.readPending() && thread.pending() == 0; }, 20000));
    }
    std::string status() { return main.text("AFF_USBSCALE_STATUS"); }
    std::vector<std::string> logLines() {
        // Each stored line is unscrambled with CRYPT_TXT(..., 0) and blank lines are skipped; a
        // missing file gives an empty list.
        QFile file(drive.root() + "/CorvaneP_USB_LOG.TXT");
        std::vector<std::string> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.push_back(CRYPT_TXT(line.trimmed().toStdString(), 0));
        return out;
    }

    // Declaration order is build order: the drive, clock, transport, log and thread all exist
    // before the reader that is given them.
    TempDrive drive;
    Drive localDrive = drive.drive();
    MainControls main;
    ProgramState state;
    // Every time stamp in these tests comes from this clock, "05-03-2024 14:07:09".
    FakeClock clock;
    hid::FakeHidTransport devices;
    UsbLog log{&localDrive, clock};
    ScriptedDialogs dialogs;
    RecordingLineReceiver receiver;
    UsbScaleThread thread;
    UsbScaleReader reader{main, state, clock, devices, log, thread};
    UsbScaleDecoder decoder{main, state};
    int handOvers = 0;
};

// Known maker names match in any case and anywhere in the text. A specific name is trimmed and
// must match at the start, so "  Acme " matches "ACME Scales" but "Acme" does not match "Best
// Acme". An all-space specific name counts as none, and an empty manufacturer never matches.
TEST(UsbScaleMatch, MakersAnyCaseAnywhereAndTheSpecificPrefix) {
    struct Case {
        const char* manufacturer;
        const char* specific;
        bool matches;
    } cases[] = {
        {"METTLER TOLEDO INC", "", true},
        {"Toledo Scales", "", false},
        {"Superpitneyco", "", true},
        {"ACME Scales", "  Acme ", true},
        {"Best Acme", "Acme", false},
        {"Logitech", "", false},
        {"", "", false},
        {"dymo", "", true},
        {"Endicia.com", "", true},
        {"Stamps.com Inc", "", true},
        {"X.J. Group", "", true},
        {"Orbek Ltd", "", true},
        {"Fairbanks Scales", "", true},
        {"Pelouze", "", true},
        {"sanford", "", true},
        {"Charder Electronic", "", true},
        {"Acme", "   ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsbScaleReader::manufacturerMatches(c.manufacturer, c.specific), c.matches)
            << c.manufacturer << " / " << c.specific;
}

// The entry is rounded ("2.6" gives 3). Text that is not a number, or a negative number, gives 0,
// and values above 65535 are clamped to 65535.
TEST(UsbScalePoll, IntervalEntryIsRoundedAndKeptInRange) {
    struct Case {
        const char* entry;
        int interval;
    } cases[] = {{"250", 250}, {"2.6", 3}, {"", 0}, {"abc", 0}, {"-5", 0}, {"70000", 65535}, {"65535", 65535}};
    for (const auto& c : cases)
        EXPECT_EQ(UsbScaleReader::pollIntervalFrom(c.entry), c.interval) << c.entry;
}

// With the log switch on, a search that finds nothing shows "Not Found" with the clock's time,
// colours both fields kRed, shows FLECHE_SERIAL with tag "1", and ends the diagnostics with "
// Device not found.".
TEST_F(UsbScaleReaderTest, NoDeviceSaysNotFoundInTheFaultColour) {
    main.get("SW_USB_LOG").setValue(1);
    reader.setInput(true);
    poll();
    EXPECT_EQ(status(), "Not Found 14:07:09");
    EXPECT_EQ(main.get("AFF_USBSCALE_STATUS").backColor(), kRed);
    EXPECT_EQ(main.get("INP_COMMPORT").backColor(), kRed);
    EXPECT_TRUE(main.get("FLECHE_SERIAL").visible());
    EXPECT_EQ(main.get("FLECHE_SERIAL").tag(), "1");
    EXPECT_EQ(reader.window().get("lstResults").items().back(), " Device not found.");
}

// The search opens only the first matching device: the keyboard and the second DYMO are never
// opened. The first report byte is the report ID, and the other five become the hex report
// "0402001027". Makers that did not match are offered in INP_MANUFAC_SPECIFIC.
TEST_F(UsbScaleReaderTest, OnlyTheScaleIsOpenedAndItsReportsGoToTheDecoder) {
    auto keyboard = device(u"Logitech", u"USB Keyboard");
    auto scale = device(u"Mettler Toledo", u"PS60");
    auto second = device(u"DYMO", u"M10");
    scale->reads.push_back(FakeRead::bytes({0x03, 0x04, 0x02, 0x00, 0x10, 0x27}));
    reader.setInput(true);
    poll();
    EXPECT_EQ(keyboard->opens, 0);
    EXPECT_EQ(scale->opens, 1);
    EXPECT_EQ(second->opens, 0);
    EXPECT_EQ(scale->readTimeouts, std::vector<int>{0}); // the report was waiting: no wait
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"10"});
    EXPECT_EQ(status(), "Scale weight stable: 10.");
    EXPECT_EQ(main.get("AFF_USBSCALE_STATUS").backColor(), kGreen);
    EXPECT_FALSE(main.get("FLECHE_SERIAL").visible());
    EXPECT_EQ(main.text("AFF_MANUFAC"), "Mettler Toledo");
    EXPECT_EQ(main.text("AFF_MODEL"), "PS60");
    EXPECT_EQ(reader.window().get("INP_MANUFAC_SPECIFIC").items(), std::vector<std::string>{"Logitech"});
    EXPECT_EQ(devices.enumerations(), 1);
    // On the second poll readTimeouts grows by 0 and then 1000: a read that does not wait finds
    // nothing, so a read that waits up to 1000 ms follows.
    poll(); // found: read again, no new search; nothing waits, so the read waits
    EXPECT_EQ(devices.enumerations(), 1);
    EXPECT_EQ(scale->readTimeouts, (std::vector<int>{0, 0, 1000}));
}

// A silent read closes the handles and clears found, and the empty report is decoded as all zeros,
// giving "Scale error [0000000000]". Three enumerations: the first poll, the search after the
// time-out that finds nothing, and the search after replugging. The second "10" is sent because
// the error report came between the two identical reports.
TEST_F(UsbScaleReaderTest, TimeOutClosesAndSearchesAgain) {
    auto scale = device(u"Pitney Bowes", u"Scale");
    scale->reads.push_back(FakeRead::bytes({0, 0x04, 0x02, 0x00, 0x10, 0x27}));
    scale->reads.push_back(FakeRead::silence());
    reader.setInput(true);
    poll();
    EXPECT_EQ(status(), "Scale weight stable: 10.");
    poll();
    EXPECT_FALSE(reader.found());
    EXPECT_EQ(scale->openHandles, 0);
    EXPECT_EQ(status(), "Scale error [0000000000]");
    scale->present = false; // unplugged
    poll();
    EXPECT_EQ(status(), "Not Found 14:07:09");
    scale->present = true;
    scale->reads.push_back(FakeRead::bytes({0, 0x04, 0x02, 0x00, 0x10, 0x27}));
    poll();
    EXPECT_EQ(status(), "Scale weight stable: 10.");
    EXPECT_EQ(devices.enumerations(), 3);
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"10", "10"}));
}

// A failed read also closes every open handle, and with the log switch on the list names the
// error.
TEST_F(UsbScaleReaderTest, AFailedReadClosesTheHandles) {
    auto scale = device(u"DYMO", u"M10");
    scale->reads.push_back(FakeRead::failure());
    reader.setInput(true);
    main.get("SW_USB_LOG").setValue(1);
    poll();
    EXPECT_FALSE(reader.found());
    EXPECT_EQ(devices.openHandles(), 0);
    const auto& items = reader.window().get("lstResults").items();
    EXPECT_NE(std::find(items.begin(), items.end(), "Readfile undefined error"), items.end());
}

// A device whose open fails is skipped and the search goes on to the next matching device.
TEST_F(UsbScaleReaderTest, ScaleThatCannotBeOpenedIsPassedOver) {
    auto locked = device(u"DYMO", u"M10");
    locked->openFails = true;
    auto scale = device(u"Fairbanks", u"Ultegra");
    scale->reads.push_back(FakeRead::bytes({0, 0x04, 0x02, 0x00, 0x10, 0x27}));
    reader.setInput(true);
    poll();
    EXPECT_EQ(scale->opens, 1);
    EXPECT_EQ(main.text("AFF_MANUFAC"), "Fairbanks");
}

// When the only scale cannot be opened, the manufacturer and model fields keep "-----" and the
// status reports not found.
TEST_F(UsbScaleReaderTest, ScaleThatCannotBeOpenedLeavesTheShownTextsAlone) {
    device(u"Logitech", u"USB Keyboard");
    auto locked = device(u"DYMO", u"M10");
    locked->openFails = true;
    reader.setInput(true);
    poll();
    EXPECT_FALSE(reader.found());
    EXPECT_EQ(main.text("AFF_MANUFAC"), "-----");
    EXPECT_EQ(main.text("AFF_MODEL"), "-----");
    EXPECT_EQ(status(), "Not Found 14:07:09");
}

// "Acme Weighing" matches no known maker, so it is opened only after a specific name is set. The
// next search uses that name, and the field keeps its spaces, untrimmed.
TEST_F(UsbScaleReaderTest, SpecificManufacturerIsKeptAcrossSearches) {
    auto acme = device(u"Acme Weighing", u"W1");
    acme->reads.push_back(FakeRead::bytes({0, 0x04, 0x02, 0x00, 0x10, 0x27}));
    reader.setInput(true);
    poll();
    EXPECT_EQ(acme->opens, 0);
    reader.window().get("INP_MANUFAC_SPECIFIC").setText(" acme ");
    ASSERT_EQ(reader.window().get("INP_MANUFAC_SPECIFIC").text(), " acme ");
    poll();
    EXPECT_EQ(acme->opens, 1);
    EXPECT_TRUE(reader.found());
    EXPECT_EQ(reader.window().get("INP_MANUFAC_SPECIFIC").text(), " acme ");
}

// The adapter is handed over through the callback once and ORBEK_BT_FOUND becomes -1. Neither the
// adapter nor the DYMO is opened, and the model field gets a fixed text. The later poll makes no
// new enumeration.
TEST_F(UsbScaleReaderTest, BluetoothAdapterIsHandedOverAndPollsStop) {
    auto adapter = device(u"Orbek", u"zelm bt adapter");
    auto scale = device(u"DYMO", u"M10");
    reader.setInput(true);
    poll();
    EXPECT_EQ(handOvers, 1);
    EXPECT_EQ(state.ORBEK_BT_FOUND, -1);
    EXPECT_EQ(adapter->opens, 0);
    EXPECT_EQ(scale->opens, 0);
    EXPECT_EQ(main.text("AFF_MANUFAC"), "Orbek");
    EXPECT_EQ(main.text("AFF_MODEL"), "ZELM BT USB Orbek");
    poll();
    EXPECT_EQ(devices.enumerations(), 1);
    // The start line and the Bluetooth line are written even with the log switch off.
    const auto lines = logLines(); // written with the log switch off
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "05-03-2024 14:07:09 ************************[ START SOFTWARE ]************************");
    EXPECT_EQ(lines[1],
              "05-03-2024 14:07:09 ***********************Orbek Bluetooth detected********************************");
}

// Whether the list holds the expected lines in this order (other lines may come between).
bool holdsInOrder(const std::vector<std::string>& items, const std::vector<std::string>& expected) {
    // Each search starts just past the previous match, so a line expected twice must appear twice;
    // an empty expected list always holds.
    auto at = items.begin();
    for (const std::string& line : expected) {
        at = std::find(at, items.end(), line);
        if (at == items.end())
            return false;
        ++at;
    }
    return true;
}

// Usage page 0x8D and usage 0x20 are printed as hex digits, while the IDs are printed in decimal.
// Each data byte after the report ID gets its own " XX" item.
TEST_F(UsbScaleReaderTest, DiagnosticsNameEachStepInOrder) {
    auto scale = device(u"DYMO", u"M10");
    scale->info.usagePage = 0x8D; // point of sale scales
    scale->info.usage = 0x20;
    scale->featureLength = 3;
    scale->reads.push_back(FakeRead::bytes({0, 0x04, 0x02, 0x00, 0x10, 0x27}));
    scale->reads.push_back(FakeRead::silence());
    main.get("SW_USB_LOG").setValue(1);
    reader.setInput(true);
    poll();
    const std::vector<std::string> found = {
        "***** HID Test Report *****",
        "GetHidGuid",
        "  GUID for system HIDs: 4D1E55B2-F16F-11CF-88 CB 00 11 11 00 00 30 ",
        "SetupDiClassDevs",
        "SetupDiEnumDeviceInterfaces",
        "  Result = The operation completed successfully.",
        "  DeviceInfoSet for device #0: ",
        "  Device pathname: ",
        "HidD_GetAttributes",
        "  HIDD_ATTRIBUTES structure filled without error.",
        "  Vendor ID: 2338",
        "  Product ID: 32771",
        "  Version Number: 256",
        "-------------------------------------",
        "Manufacturer: DYMO",
        "Model: M10",
        "-------------------------------------",
        "CreateFile",
        "DestroyDeviceInfoList",
        "HidD_GetPreparsedData",
        "HidP_GetCaps",
        "  Usage: 20",
        "  Usage Page: 8D",
        "  Input Report Byte Length: 6",
        "  Output Report Byte Length: 0",
        "  Feature Report Byte Length: 3",
        "HidD_FreePreparsedData",
        "CreateFile, ReadHandle",
        "CreateEvent",
        "ReadFile",
        "waiting for ReadFile",
        "WaitForSingleObject",
        "ReadFile completed successfully.",
        " Report ID: 0",
        " Report Data RX:",
        " 04",
        " 02",
        " 00",
        " 10",
        " 27",
        "ResetEvent",
    };
    EXPECT_TRUE(holdsInOrder(reader.window().get("lstResults").items(), found));
    reader.window().get("lstResults").clear();
    // On the silent read the list names the time-out, the cancel and the closing of both handles,
    // then shows a one-byte report " 00".
    poll(); // silence: the read times out
    const std::vector<std::string> timedOut = {
        "ReadFile",
        "waiting for ReadFile",
        "WaitForSingleObject",
        "Readfile timeout",
        "************ReadFile timeout*************",
        "CancelIO",
        "CancelIo",
        "CloseHandle (HIDHandle)",
        "CloseHandle (ReadHandle)",
        " Report ID: 0",
        " Report Data RX:",
        " 00",
        "ResetEvent",
    };
    EXPECT_TRUE(holdsInOrder(reader.window().get("lstResults").items(), timedOut));
    // Found again: a new read handle, but the wait object is made once per load of the reader.
    reader.window().get("lstResults").clear();
    poll();
    const std::vector<std::string> again = reader.window().get("lstResults").items();
    EXPECT_NE(std::find(again.begin(), again.end(), "CreateFile, ReadHandle"), again.end());
    EXPECT_EQ(std::find(again.begin(), again.end(), "CreateEvent"), again.end());
    // What is listed is also logged (scrambled).
    const auto lines = logLines();
    // Each logged line is prefixed with the clock's date and time.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "05-03-2024 14:07:09 ***** HID Test Report *****"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "05-03-2024 14:07:09 CloseHandle (ReadHandle)"), lines.end());
}

// Without the log switch no diagnostics are listed, and the log holds only the start line.
TEST_F(UsbScaleReaderTest, NoDiagnosticsWithoutTheLogSwitch) {
    reader.setInput(true);
    poll();
    EXPECT_EQ(reader.window().get("lstResults").listCount(), 0);
    EXPECT_EQ(logLines().size(), 1u); // the start line only
}

// The list is filled so the next poll brings it to 301 items (301 - perPoll fillers plus perPoll
// new lines). Trimming keeps item 0 and the newest 200, so fillers 1 to 100 go and item 1 becomes
// "101". This assumes each poll adds the same number of items.
TEST_F(UsbScaleReaderTest, ListTrimKeepsFirstAndNewest) {
    main.get("SW_USB_LOG").setValue(1);
    reader.setInput(true);
    Control& list = reader.window().get("lstResults");
    poll();
    const int perPoll = list.listCount();
    list.clear();
    for (int i = 0; i < 301 - perPoll; ++i)
        list.addItem(std::to_string(i));
    poll();
    EXPECT_EQ(list.listCount(), 201);
    EXPECT_EQ(list.item(0), "0");
    EXPECT_EQ(list.item(1), "101");
}

// Loading sets the poll timer to 200 ms and enables it. Double-clicking the model asks for an
// interval through the dialogs: "2.6" becomes 3 and an empty entry gives 0, which stops polling.
// Only a fresh load restores 200.
TEST_F(UsbScaleReaderTest, PollIntervalFromTheModelLabel) {
    reader.setInput(true);
    Control& timer = reader.window().get("tmrContinuousDataCollect");
    EXPECT_EQ(timer.interval(), 200);
    EXPECT_TRUE(timer.enabled());
    dialogs.setNextText("2.6");
    main.get("AFF_MODEL").fire(Control::Event::DblClick);
    EXPECT_EQ(timer.interval(), 3);
    dialogs.setNextText("");
    main.get("AFF_MODEL").fire(Control::Event::DblClick);
    EXPECT_EQ(timer.interval(), 0);
    reader.setInput(true); // still loaded: stays stopped
    EXPECT_EQ(timer.interval(), 0);
    reader.setInput(false);
    reader.setInput(true); // loaded again
    EXPECT_EQ(timer.interval(), 200);
}

// The prompt lists the makers that did not match, each name once: two "Acme Weighing" devices
// appear as one. A cancelled prompt keeps the previous name.
TEST_F(UsbScaleReaderTest, SpecificManufacturerFromTheManufacturerLabel) {
    auto keyboard = device(u"Logitech", u"USB Keyboard");
    auto acme = device(u"Acme Weighing", u"W1");
    auto second = device(u"Acme Weighing", u"W2");
    acme->reads.push_back(FakeRead::bytes({0, 0x04, 0x02, 0x00, 0x10, 0x27}));
    reader.setInput(true);
    poll();
    EXPECT_EQ(acme->opens, 0);
    dialogs.setNextText("acme");
    main.get("AFF_MANUFAC").fire(Control::Event::DblClick);
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().text,
              "Specific Manufacturer:\n\nDevices that did not match: Logitech, Acme Weighing");
    EXPECT_EQ(dialogs.calls().back().title, "USB Scale");
    EXPECT_EQ(reader.window().get("INP_MANUFAC_SPECIFIC").text(), "acme");
    poll();
    EXPECT_EQ(acme->opens, 1);
    EXPECT_EQ(main.text("AFF_MANUFAC"), "Acme Weighing");
    dialogs.setNextCancel();
    main.get("AFF_MANUFAC").fire(Control::Event::DblClick);
    EXPECT_EQ(reader.window().get("INP_MANUFAC_SPECIFIC").text(), "acme"); // cancelled: kept
}

// Switching on sets the port text to "USBSCALE" and shows the search status in kRed. Switching off
// sets the port text to "1", clears ORBEK_BT_FOUND and calls the host stop once.
TEST_F(UsbScaleReaderTest, SwitchSelectsAndDeselectsTheInput) {
    int stops = 0;
    reader.setHostStop([&] { ++stops; });
    main.get("SW_USB_SCALE").setValue(1);
    EXPECT_EQ(main.text("INP_COMMPORT"), "USBSCALE");
    EXPECT_EQ(status(), "... Search Scale ...");
    EXPECT_EQ(main.get("AFF_USBSCALE_STATUS").backColor(), kRed);
    EXPECT_EQ(main.get("FLECHE_SERIAL").tag(), "1");
    state.ORBEK_BT_FOUND = -1;
    main.get("SW_USB_SCALE").setValue(0);
    EXPECT_EQ(main.text("INP_COMMPORT"), "1");
    EXPECT_EQ(state.ORBEK_BT_FOUND, 0);
    EXPECT_EQ(stops, 1);
}

// Unloading closes the open handle and disables the poll timer.
TEST_F(UsbScaleReaderTest, UnloadClosesTheScale) {
    auto scale = device(u"DYMO", u"M10");
    scale->reads.push_back(FakeRead::bytes({0, 0x04, 0x02, 0x00, 0x10, 0x27}));
    reader.setInput(true);
    poll();
    EXPECT_EQ(scale->openHandles, 1);
    reader.setInput(false);
    EXPECT_EQ(scale->openHandles, 0);
    EXPECT_FALSE(reader.window().get("tmrContinuousDataCollect").enabled());
}

// A found scale that falls silent makes the read wait its 1000 ms: the window thread goes on
// meanwhile, and a tick that comes while the read waits does nothing.
TEST_F(UsbScaleReaderTest, WindowThreadGoesOnWhileASilentScaleIsRead) {
    // With silenceWaits the fake blocks for the read's whole time-out. readCount > readsEnded
    // means a read is in progress. The zero-delay single shot runs on the window's event loop, so
    // it firing while that read is still running shows the window thread was not blocked.
    auto scale = device(u"DYMO", u"M10");
    scale->silenceWaits = true;
    scale->reads.push_back(FakeRead::bytes({0, 0x04, 0x02, 0x00, 0x10, 0x27}));
    reader.setInput(true);
    poll();
    ASSERT_EQ(status(), "Scale weight stable: 10.");
    reader.tmrContinuousDataCollect_Timer(); // the scale has fallen silent
    ASSERT_TRUE(waitUntil([&] { return scale->readCount > scale->readsEnded; }, 500));
    int readingWhenRun = -1;
    QTimer::singleShot(0, [&] { readingWhenRun = scale->readCount - scale->readsEnded; });
    ASSERT_TRUE(waitUntil([&] { return readingWhenRun >= 0; }));
    EXPECT_EQ(readingWhenRun, 1);
    EXPECT_TRUE(reader.readPending());
    // A tick while a read is pending starts nothing, so there is no new enumeration.
    reader.tmrContinuousDataCollect_Timer();
    EXPECT_EQ(devices.enumerations(), 1);
    ASSERT_TRUE(waitUntil([&] { return !reader.readPending(); }));
    EXPECT_EQ(scale->readTimeouts, (std::vector<int>{0, 0, 1000}));
    EXPECT_EQ(status(), "Scale error [0000000000]");
    EXPECT_FALSE(reader.found());
    EXPECT_EQ(scale->openHandles, 0);
}

// Switching the input off does not wait for a read in progress; what that read gives goes
// nowhere, and its handle closes when it ends.
TEST_F(UsbScaleReaderTest, UnloadDoesNotWaitForTheRead) {
    // Unloading clears loaded at once while the read still blocks. The thread later closes the
    // handle, and the late result changes neither the status nor the receiver.
    auto scale = device(u"DYMO", u"M10");
    scale->silenceWaits = true;
    reader.setInput(true);
    reader.tmrContinuousDataCollect_Timer();
    ASSERT_TRUE(waitUntil([&] { return scale->readCount > scale->readsEnded; }, 500));
    const std::string shown = status();
    reader.setInput(false);
    EXPECT_FALSE(reader.loaded());
    EXPECT_EQ(scale->readCount - scale->readsEnded, 1); // still waiting
    ASSERT_TRUE(waitUntil([&] { return thread.pending() == 0; }));
    EXPECT_EQ(scale->openHandles, 0);
    EXPECT_EQ(status(), shown);
    EXPECT_TRUE(receiver.received.empty());
}

// The system keeps up to 64 reports for the open scale: a poll takes the newest of those waiting
// (read without waiting until none is left); with none waiting it waits for one.
TEST_F(UsbScaleReaderTest, EachPollTakesTheNewestReportWaiting) {
    auto scale = device(u"DYMO", u"M10");
    // The lambda builds a report whose weight bytes hold g low byte first, so kg * 1000 grams
    // reads as kg kilograms.
    auto grams = [](int g) {
        return FakeRead::bytes({0, 0x04, 0x02, 0x00, static_cast<uint8_t>(g & 0xFF), static_cast<uint8_t>(g >> 8)});
    };
    // Only the newest of the kQueuedReports queued reports is sent ("64"), and the whole queue is
    // drained in that one poll.
    for (int kg = 1; kg <= UsbScaleReader::kQueuedReports; ++kg)
        scale->reads.push_back(grams(kg * 1000));
    reader.setInput(true);
    poll();
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"64"});
    EXPECT_TRUE(scale->reads.empty());
    EXPECT_EQ(scale->readTimeouts, std::vector<int>{}); // nothing waited
    // whenIdle gives a report only once the queue is empty, which tests the path where no report
    // is waiting.
    scale->whenIdle = [&] { return std::vector<FakeRead>{grams(5000)}; };
    poll();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"64", "5"}));
    EXPECT_EQ(scale->readTimeouts, std::vector<int>{0}); // none waiting: the poll waited for it
}

// Whatever switches the input off (another port text, the serial section's Enable box) unloads
// the reader, which takes the Bluetooth adapter back from the library host and stops it; the
// port text is left as it was set.
TEST_F(UsbScaleReaderTest, UnloadTakesTheAdapterBackFromTheHost) {
    // Port text "3" shows that unloading, unlike turning the scale switch off, leaves the port
    // text alone while still clearing ORBEK_BT_FOUND and stopping the host.
    int stops = 0;
    reader.setHostStop([&] { ++stops; });
    device(u"Orbek", u"ZELM BT USB");
    main.get("INP_COMMPORT").setText("3");
    reader.setInput(true);
    poll();
    ASSERT_EQ(state.ORBEK_BT_FOUND, -1);
    reader.setInput(false);
    EXPECT_EQ(state.ORBEK_BT_FOUND, 0);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(main.text("INP_COMMPORT"), "3");
}

TEST(UsbLogFile, LinesAreScrambledAndTheFileIsCapped) {
    TempDrive drive;
    Drive local = drive.drive();
    FakeClock clock;
    // The third argument caps the file at 200 bytes; going past it moves the file to the .OLD
    // name, so each of the two files stays under 200 plus about one line.
    UsbLog log(&local, clock, 200);
    for (int i = 0; i < 20; ++i)
        log.WRITE_USB_LOG("line " + std::to_string(i));
    const QString path = drive.root() + "/CorvaneP_USB_LOG.TXT";
    const QString older = drive.root() + "/CorvaneP_USB_LOG.OLD.TXT";
    EXPECT_LT(QFileInfo(path).size(), 200 + 100);
    EXPECT_TRUE(QFileInfo::exists(older));
    EXPECT_LT(QFileInfo(older).size(), 200 + 100);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The last entry of split is empty after the final newline, so size() - 2 is the last written
    // line.
    EXPECT_EQ(CRYPT_TXT(lines.at(lines.size() - 2).trimmed().toStdString(), 0), "05-03-2024 14:07:09 line 19");
    // Nothing but the two files.
    EXPECT_EQ(QDir(drive.root()).entryList(QDir::Files).size(), 2);
}

// A FIFO at the log's name is never opened (the program would wait for a reader, and the
// request to end would no longer end it): the lines are lost, the debugger list says so once.
TEST(UsbLogFile, AFifoAtTheLogsNameIsNeverWaitedFor) {
    // mkfifo puts a FIFO at the log path. Two writes add only one debug entry, which names it as
    // not a regular file.
    TempDrive drive;
    Drive local = drive.drive();
    FakeClock clock;
    MainControls main;
    ProgramState state;
    DebugLog debug{main, state, clock};
    UsbLog log(&local, clock);
    log.setDebugLog(&debug);
    ASSERT_EQ(::mkfifo(QFile::encodeName(drive.root() + "/CorvaneP_USB_LOG.TXT").constData(), 0600), 0);
    const int before = main.get("LST_DEBUG").listCount();
    log.WRITE_USB_LOG("one");
    log.WRITE_USB_LOG("two");
    ASSERT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_NE(main.get("LST_DEBUG").item(before).find("not a regular file"), std::string::npos);
}

} // namespace
