// The scale library host: the synthetic reports, the connect sequence, the weight poll and the
// label mirror, on a scripted scale object (and failing ones: no library, failure statuses).
#include "app/MainControls.h"
#include "pipeline/ProgramState.h"
#include "channels/ScaleLibraryHost.h"
#include "channels/UsbLog.h"
#include "channels/UsbScaleDecoder.h"
#include "pipeline/LineScrambler.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/TempDrive.h"

#include <QFile>
#include <deque>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace pimvelle;

namespace {

// A scale object whose answers the test scripts; with `fail` every call fails.
class ScriptedScale final : public _OrbekUSBScale {
public:
    bool found = true;
    bool fail = false;
    std::string name = "BT Adapter";
    std::deque<std::string> weights; // an empty queue answers "" (scale lost)
    int searches = 0, continuousRequests = 0, weightCalls = 0;
    std::vector<int> units;

    PvStatus QueryInterface(const char*, void**) override { return PV_E_NOINTERFACE; }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return m_refs;
    }
    PvStatus Orbek_FindUSBScale(const std::string&, PvBool* result) override {
        ++searches;
        *result = found ? PvTrue : PvFalse;
        return status();
    }
    PvStatus Orbek_GetScaleName(std::string* result) override {
        *result = name;
        return status();
    }
    PvStatus Orbek_GetScaleWeight(uint8_t unit, std::string* result) override {
        ++weightCalls;
        units.push_back(unit);
        if (!weights.empty()) {
            *result = weights.front();
            weights.pop_front();
        }
        return status();
    }
    PvStatus Orbek_RequestWtBTScale(PvBool* once, PvBool* result) override {
        EXPECT_EQ(*once, PvFalse);
        ++continuousRequests;
        *result = PvTrue;
        return status();
    }
    PvStatus Orbek_GetScaleSerialNumber(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus DisconnectUSBScale() override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetScaleWeightDecimal(uint8_t, uint8_t, std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus FormatHexByte(std::string*, std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_TareWeight(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchToCounting(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchToSampling(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchToHoldMode(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchToWeightUnit(uint8_t, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetScaleCount(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetADCount(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetLCSerialNumber(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetLCModelNumber(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetDeviceVID(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetDevicePID(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchLCKitDisplay(uint8_t*, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetDefaultUnit(uint8_t*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_CalibrateLCKit(uint8_t*, int32_t*, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchUnitBTScale(uint8_t, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_TurnOffBTScale(PvVariant*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SetAutoOffBTScale(uint8_t, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_ReadBatBTScale(int16_t*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_IsBTScale(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_FindAllScaleSN(std::string*) override { return PV_E_UNEXPECTED; }

private:
    PvStatus status() const { return fail ? PV_E_INDEX : PV_S_OK; }
    uint32_t m_refs = 1;
};

class ScaleLibraryHostTest : public ::testing::Test {
protected:
    ScaleLibraryHostTest() {
        decoder.install();
        decoder.setReceiver(&receiver);
        main.get("LST_USB_OUTPUT").setText("{g}");
        main.get("LST_USB_MODE").setText("Continuous");
        main.get("LST_USB_OUTPUT_FORMAT").setText("#");
        state.ORBEK_BT_FOUND = -1;
    }
    ScaleLibraryHost::Factory factory() {
        return [this]() -> PvPtr<_OrbekUSBScale> {
            ++creations;
            if (!withLibrary)
                return {};
            scale->AddRef();
            return PvPtr<_OrbekUSBScale>(scale, nullptr);
        };
    }
    void connectTicks(int n) {
        for (int i = 0; i < n; ++i)
            host.TIM_START_ORBEK_Timer();
    }
    Control& w(const char* name) { return host.window().get(name); }
    std::vector<std::string> logLines() {
        QFile file(drive.root() + "/CorvaneP_USB_LOG.TXT");
        std::vector<std::string> out;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    out.push_back(CRYPT_TXT(line.trimmed().toStdString(), 0).substr(20));
        return out;
    }
    bool logged(const std::string& text) {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    TempDrive drive;
    Drive localDrive = drive.drive();
    FakeClock clock;
    UsbLog log{&localDrive, clock};
    MainControls main;
    ProgramState state;
    RecordingLineReceiver receiver;
    UsbScaleDecoder decoder{main, state};
    ScriptedScale* scale = new ScriptedScale;
    PvPtr<_OrbekUSBScale> keep{scale, nullptr};
    bool withLibrary = true;
    int creations = 0;
    ScaleLibraryHost host{main, state, log, factory()};
};

TEST(ScaleReport, WeightTextsToReports) {
    struct Case {
        const char* text;
        const char* report; // nullptr: none
    } cases[] = {
        {"0", "0402000000"},     {"1234", "040200D204"},  {"255.5", "0402000001"}, {"254.5", "040200FE00"},
        {"-5", nullptr},         {"E", nullptr},          {"U", nullptr},          {"65535", "040200FFFF"},
        {"65536", nullptr},      {"-10", nullptr},        {"70000", nullptr},      {"12abc", "0402000C00"},
        {"0.4", "0402000000"},
    };
    for (const auto& c : cases) {
        const auto report = ScaleLibraryHost::syntheticReport(c.text);
        if (c.report)
            EXPECT_EQ(report.value_or("none"), c.report) << c.text;
        else
            EXPECT_FALSE(report.has_value()) << c.text;
    }
}

TEST_F(ScaleLibraryHostTest, ConnectSequenceFindsPollsAndStops) {
    scale->weights = {"1234"};
    host.arm();
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    connectTicks(1);
    EXPECT_EQ(creations, 0);
    connectTicks(1); // B_GO
    EXPECT_TRUE(host.connected());
    EXPECT_EQ(host.scaleText(), "Scale found - BT Adapter");
    EXPECT_TRUE(w("Timer1").enabled());
    EXPECT_EQ(w("Timer1").interval(), 10);
    connectTicks(2); // connect again, continuous weights
    EXPECT_EQ(scale->continuousRequests, 1);
    host.Timer1_Timer();
    EXPECT_EQ(scale->units, std::vector<int>{1});
    EXPECT_EQ(w("lblWeight").text(), "1234 g");
    EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), "Scale weight stable: 1234");
    EXPECT_EQ(main.text("AFF_MANUFAC"), "Orbek");
    EXPECT_EQ(main.text("AFF_MODEL"), "ZELM BT USB Orbek");
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"1234"});
    connectTicks(2); // connect 2, then the weight is seen: the sequence stops
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 0);
    EXPECT_EQ(w("TIM_START_ORBEK").tag(), "0");
    EXPECT_EQ(creations, 1);
    EXPECT_EQ(scale->searches, 3);
    EXPECT_TRUE(logged("Orbek: Scale Found: Scale found - BT Adapter"));
    EXPECT_TRUE(logged("Orbek: Init"));
    EXPECT_TRUE(logged("Orbek: On continuous"));
    EXPECT_TRUE(logged("Orbek: Weight: 1234 g"));
    EXPECT_TRUE(logged("Orbek: weight ok:1234 g"));
}

TEST_F(ScaleLibraryHostTest, NoScaleStartsOver) {
    scale->found = false;
    host.arm();
    connectTicks(6);
    EXPECT_FALSE(host.connected());
    EXPECT_EQ(scale->continuousRequests, 0);
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    EXPECT_EQ(w("TIM_START_ORBEK").tag(), "0");
    EXPECT_TRUE(logged("Orbek: Scale not found: Scale not found."));
    EXPECT_TRUE(logged("Orbek: Error"));
}

TEST_F(ScaleLibraryHostTest, FailingLibraryCountsAsNotFound) {
    for (bool library : {false, true}) {
        withLibrary = library;
        scale->fail = true;
        host.arm();
        connectTicks(6);
        EXPECT_FALSE(host.connected());
        EXPECT_FALSE(w("Timer1").enabled());
        EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    }
    // A poll on a failing object reads "no weight".
    w("TIM_START_ORBEK").setInterval(0);
    host.Timer1_Timer();
    EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), "Scale not found.");
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
}

TEST_F(ScaleLibraryHostTest, LostScaleRestartsTheSequence) {
    scale->weights = {"500"};
    host.B_GO_Click();
    host.Timer1_Timer();
    EXPECT_EQ(w("lblWeight").text(), "500 g");
    host.Timer1_Timer(); // empty text: the scale is lost
    EXPECT_FALSE(w("Timer1").enabled());
    EXPECT_FALSE(host.connected());
    EXPECT_EQ(w("lblWeight").text(), "");
    EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), ""); // the emptied label mirrors last
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    EXPECT_TRUE(logged("Orbek: Scale not found"));
    EXPECT_TRUE(logged("Orbek: Weight: "));
}

TEST_F(ScaleLibraryHostTest, OverloadAndWeightsOutsideTheReport) {
    struct Case {
        const char* text;
        const char* status;
        const char* log;
    } cases[] = {
        {"OL", "Scale is overloaded.", "Orbek: Scale is overloaded"},
        {"70000", "Scale is overloaded.", "Orbek: Scale is overloaded: 70000"},
        {"-10", "Scale is overloaded.", "Orbek: Scale is overloaded: -10"},
        {"-5", "-5 g", "Orbek: Weight: -5 g"},
    };
    host.B_GO_Click();
    for (const auto& c : cases) {
        scale->weights = {c.text};
        host.Timer1_Timer();
        EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), c.status) << c.text;
        EXPECT_TRUE(logged(c.log)) << c.text;
    }
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(ScaleLibraryHostTest, StatusTextWithEStartsTheSequenceAgain) {
    host.B_GO_Click();
    scale->weights = {"E"};
    host.Timer1_Timer();
    EXPECT_EQ(w("lblWeight").text(), "E g");
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    EXPECT_TRUE(logged("Orbek: Error ... restart connect: E g"));
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(ScaleLibraryHostTest, InputSwitchedOffStopsPollAndSequence) {
    scale->weights = {"100", "200"};
    host.arm();
    connectTicks(2);
    state.ORBEK_BT_FOUND = 0;
    host.Timer1_Timer();
    EXPECT_EQ(w("Timer1").interval(), 0);
    EXPECT_EQ(scale->weightCalls, 0);
    connectTicks(1);
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 0);
    EXPECT_EQ(scale->searches, 1);
    host.arm();
    host.stop();
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 0);
    EXPECT_FALSE(w("Timer1").enabled());
}

TEST_F(ScaleLibraryHostTest, ContinuousRequestOnlyWhenConnected) {
    scale->found = false;
    host.B_GO_Click();
    scale->found = true;
    host.cmdConnect_Click(); // found, but B_GO did not connect
    host.Command1_Click();
    EXPECT_EQ(scale->continuousRequests, 0);
    EXPECT_TRUE(w("Timer1").enabled());
}

} // namespace
