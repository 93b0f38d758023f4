// USB scale reports to lines: status texts, the weight line of each template and format, the
// tidying, the send modes and the software stability watch.
#include "channels/UsbScaleDecoder.h"
#include "app/MainControls.h"
#include "pipeline/ProgramState.h"
#include "tests/support/RecordingLineReceiver.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

using Lines = std::vector<std::string>;

// The fixture installs the decoder, gives it a receiver that records every line with its source,
// and turns the USB scale switch on, because the stability timer stops itself while that switch is
// 0.
class UsbScaleDecoderTest : public ::testing::Test {
protected:
    UsbScaleDecoderTest() {
        decoder.install();
        decoder.setReceiver(&receiver);
        main.get("SW_USB_SCALE").setValue(1);
    }
    // The three list texts pick the output template, the send mode and the number format; the
    // format defaults to "#.###", which prints 10 as "10." and 0.01 as ".01".
    void settings(const char* pattern, const char* mode, const char* format = "#.###") {
        main.get("LST_USB_OUTPUT").setText(pattern);
        main.get("LST_USB_MODE").setText(mode);
        main.get("LST_USB_OUTPUT_FORMAT").setText(format);
    }
    // Writing the hex text into AFF_USBRXHEX is what starts decoding: after a 10-character report
    // the field is emptied again and LST_USB_MODE's tag keeps that report.
    void report(const std::string& hex) { main.get("AFF_USBRXHEX").setText(hex); }
    std::string status() { return main.text("AFF_USBSCALE_STATUS"); }
    // The tag of AFF_USBRXHEX holds the weight line just built, in every send mode, even when
    // nothing is sent.
    std::string weightTag() { return main.get("AFF_USBRXHEX").tag(); }
    // The stability timer's handler is called directly, so each call counts as exactly one timer
    // period.
    void tick() { decoder.TIM_USB_STABLE_Timer(); }

    MainControls main;
    ProgramState state;
    RecordingLineReceiver receiver;
    // Members are built in declaration order, so the decoder is built after the controls and state
    // it is given.
    UsbScaleDecoder decoder{main, state};
};

// Two's complement: "80" is 128 - 256 = -128 and "FE" is 254 - 256 = -2. A single digit such as
// "5" still reads, an empty text gives 0, and lower case digits are accepted.
TEST(UsbScaleHex, SignedByte) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"7F", 127}, {"80", -128}, {"FE", -2}, {"00", 0}, {"5", 5}, {"", 0}, {"ff", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(HEX_TO_SBYTE(c.text), c.value) << c.text;
}

// Only a plain number at the start, after spaces, is read. "0 5" and "0{TAB}7.2" stop at the first
// non-number and give 0, "1E3" reads no exponent, "&H10" reads no hex, and "1.2.3" stops at the
// second dot.
TEST(UsbScaleNumber, LeadingValueOfAWeightText) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1.5", 1.5},  {"  2.5x", 2.5}, {"0 5", 0},    {"1 5", 1},       {"-3", -3},       {"+4", 4},
        {"{TAB}5", 0}, {".5", 0.5},     {"5.", 5},     {"1E3", 1},       {"&H10", 0},      {"", 0},
        {"-", 0},      {"1.2.3", 1.2},  {"12abc", 12}, {"255.5", 255.5}, {"0{TAB}7.2", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(UsbScaleDecoder::leadingValue(c.text), c.value) << c.text;
}

// Worked numbers: in "0402001027" the weight bytes 10 27 are read low byte first, 0x2710 = 10000
// g, so 10 kg. In "040CFE3930" FE is the exponent -2, and 0x3039 = 12345 gives 123.45 lbs, shown
// as 123 and 0.45 × 16 = 7.2 oz. The status keeps the raw "10." while the sent line loses a final
// "." and gains a leading 0 before ".01". Only one template field is filled per line; the others
// stay as text.
TEST_F(UsbScaleDecoderTest, ReportsBecomeStatusTextsAndLines) {
    struct Case {
        const char* report;
        const char* pattern;
        const char* statusText;
        const char* line;
    } cases[] = {
        {"0402001027", "{kg}", "Scale weight stable: 10.", "10"},
        {"0402001027", "{kg}{ENTER}", "Scale weight stable: 10.{ENTER}", "10.{ENTER}"},
        {"0402000A00", "{kg}", "Scale weight stable: .01", "0.01"},
        {"040B00A000", "{lbs}{TAB}{oz}", "Scale weight stable: 10{TAB}.", "10{TAB}"},
        {"040CFE3930", "{lbs}{TAB}{oz}", "Scale weight stable: 123{TAB}7.2", "123{TAB}7.2"},
        {"040BFF3930", "{g}", "Scale weight stable: 34997.486", "34997.486"},
        {"040BFF3930", "{lbs} {kg}", "Scale weight stable: 77.156 {KG}", "77.156 {KG}"},
        {"040BFF3930", "{LBS}/{Lbs}", "Scale weight stable: 77.156/{Lbs}", "77.156/{Lbs}"},
        {"0402001027", "{OZ}", "Scale weight stable: 352.74", "352.74"},
        {"0402001027", "W", "Scale weight stable: W", "W"},
    };
    for (const auto& c : cases) {
        settings(c.pattern, "Continuous");
        // A tag that differs from the report stops the report being dropped as a repeat of the
        // last one.
        main.get("LST_USB_MODE").setTag("0000000000");
        receiver.received.clear();
        report(c.report);
        EXPECT_EQ(status(), c.statusText) << c.report << " " << c.pattern;
        EXPECT_EQ(receiver.lines(), Lines{c.line}) << c.report << " " << c.pattern;
        EXPECT_EQ(receiver.received.at(0).second, "USB");
        EXPECT_EQ(main.text("AFF_USBRXHEX"), "");
        EXPECT_EQ(main.get("LST_USB_MODE").tag(), c.report);
    }
}

// A status byte other than 02, 03 or 04 shows a fault text with the raw report in brackets, as
// text and as tooltip, and sends no line.
TEST_F(UsbScaleDecoderTest, StatusOnlyReportsSendNothing) {
    struct Case {
        const char* report;
        const char* statusText;
    } cases[] = {
        {"0100000000", "Scale fault [0100000000]"},
        {"0502001027", "Scale Under Zero [0502001027]"},
        {"0602001027", "Scale over weight limit [0602001027]"},
        {"0702001027", "Scale requires calibration [0702001027]"},
        {"0802001027", "Scale requires re-zeroing [0802001027]"},
        {"0000000000", "Scale error [0000000000]"},
        {"0902001027", "Scale error [0902001027]"},
    };
    settings("{kg}", "Continuous");
    for (const auto& c : cases) {
        // Resetting the tag each time makes every report count as new, even though several share
        // their weight bytes.
        main.get("LST_USB_MODE").setTag("x");
        report(c.report);
        EXPECT_EQ(status(), c.statusText);
        EXPECT_EQ(main.get("AFF_USBSCALE_STATUS").toolTip(), c.statusText);
    }
    EXPECT_TRUE(receiver.received.empty());
}

// In Continuous mode the zero report (status 02) and the motion report (status 03, 0x0064 = 100 g)
// are both sent, not only stable weights.
TEST_F(UsbScaleDecoderTest, ZeroAndMotionCarryTheirWeight) {
    settings("{g}", "Continuous", "#");
    report("0202000000");
    EXPECT_EQ(status(), "Scale stable at center of zero");
    report("0302006400");
    EXPECT_EQ(status(), "Scale in motion: 100");
    EXPECT_EQ(receiver.lines(), (Lines{"", "100"})); // the "#" format writes 0 as nothing
}

// The exact repeat is dropped. A 12-character text is left in the field unread, and the tag still
// holds the last accepted report, so only 10-character reports are decoded.
TEST_F(UsbScaleDecoderTest, RepeatedAndMalformedReportsAreIgnored) {
    settings("{kg}", "Continuous");
    report("0402001027");
    report("0402001027");
    EXPECT_EQ(receiver.lines(), Lines{"10"});
    report("040200102700"); // 12 characters
    EXPECT_EQ(main.text("AFF_USBRXHEX"), "040200102700");
    EXPECT_EQ(receiver.lines(), Lines{"10"});
    EXPECT_EQ(main.get("LST_USB_MODE").tag(), "0402001027");
}

// Each mode builds the weight line into the tag. Only "Stability by software" starts the 500 ms
// timer, and its tag holds the tidied "10" rather than "10.". The stable mode given a motion
// report leaves the preset interval of 123 untouched, while the other cases set it to 0.
TEST_F(UsbScaleDecoderTest, SendModes) {
    struct Case {
        const char* mode;
        const char* report;
        Lines sent;
        const char* tag;
        int stableInterval;
    } cases[] = {
        {"When it is stable", "0402001027", {"10"}, "10.", 0},
        {"When it is stable", "0302001027", {}, "10.", 123}, // no mode applies: the timer is left
        {"Continuous", "0302001027", {"10"}, "10.", 0},
        {"On demand {USB_TX[REQWEIGHT]}", "0402001027", {}, "10.", 0},
        {"Stability by software", "0402001027", {}, "10", 500},
    };
    for (const auto& c : cases) {
        settings("{kg}", c.mode);
        main.get("LST_USB_MODE").setTag("0000000000");
        // Presetting 123 lets each case show whether the decoder set the interval or left it
        // alone.
        main.get("TIM_USB_STABLE").setInterval(123);
        receiver.received.clear();
        report(c.report);
        EXPECT_EQ(receiver.lines(), c.sent) << c.mode;
        EXPECT_EQ(weightTag(), c.tag) << c.mode;
        EXPECT_EQ(main.get("TIM_USB_STABLE").interval(), c.stableInterval) << c.mode;
    }
}

// keyPress returning 0 shows the typed key is swallowed, so the mode list can only be changed by
// selection.
TEST_F(UsbScaleDecoderTest, ModeListTakesNoTypedKeys) {
    EXPECT_EQ(main.get("LST_USB_MODE").keyPress('C'), 0);
    EXPECT_EQ(main.get("LST_USB_MODE").listCount(), 4);
    EXPECT_EQ(main.get("LST_USB_OUTPUT").listCount(), 18);
    EXPECT_EQ(main.get("LST_USB_OUTPUT_FORMAT").listCount(), 9);
}

// A weight is sent on the fourth tick that sees it unchanged, and only once. A new non-zero weight
// is not sent until a zero weight has been seen. 0x05DC = 1500 and 0x07D0 = 2000.
TEST_F(UsbScaleDecoderTest, SoftwareStabilitySendsOnceUntilZero) {
    settings("{kg}", "Stability by software", "#.#");
    // Template "{kg}" with format "#.#" prints 1.5 kg as "1.5".
    report("040200DC05"); // 1500 g: 1.5
    ASSERT_EQ(weightTag(), "1.5");
    ASSERT_EQ(main.get("TIM_USB_STABLE").interval(), 500);
    for (int i = 0; i < 3; ++i) {
        tick();
        EXPECT_TRUE(receiver.received.empty()) << i;
    }
    tick();
    EXPECT_EQ(receiver.lines(), Lines{"1.5"});
    report("040200D007"); // 2.0 kg
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_EQ(receiver.lines(), Lines{"1.5"});
    report("0202000000"); // back to zero: "." tidied to nothing
    tick();
    report("040200D007");
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(receiver.lines(), (Lines{"1.5", "2"}));
}

// "W=" puts a letter first, so the leading value is 0 and the weight is never sent. With the scale
// switch off, a tick stops the timer and sends nothing.
TEST_F(UsbScaleDecoderTest, SoftwareStabilityNeedsALeadingNumberAndTheInput) {
    settings("W={g}", "Stability by software");
    report("040200DC05");
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_TRUE(receiver.received.empty());
    settings("{g}", "Stability by software");
    report("040200DD05");
    main.get("SW_USB_SCALE").setValue(0);
    tick();
    EXPECT_EQ(main.get("TIM_USB_STABLE").interval(), 0);
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(UsbScaleDecoderTest, SoftwareStabilityReadsOnlyTheLeadingNumber) {
    // 5 oz as "{lbs} {oz}": the line "0 5" starts with 0 pounds, so it is no weight above zero.
    settings("{lbs} {oz}", "Stability by software");
    // 0x0005 = 5 oz, split into 0 lbs and 5 oz; the leading value 0 counts as no weight.
    report("040B000500");
    ASSERT_EQ(weightTag(), "0 5");
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_TRUE(receiver.received.empty());
    // 0x0014 = 20 oz = 1 lb 4 oz, so the leading value is 1 and the line is sent after four ticks.
    report("040B001400"); // 20 oz: "1 4"
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(receiver.lines(), Lines{"1 4"});
}

TEST_F(UsbScaleDecoderTest, TemplateIsConfigurationAndDigitsAreDeviceData) {
    // weightLine is static, so a line can be built and its character origins checked with no
    // fixture.
    const Line line = UsbScaleDecoder::weightLine("0402001027", "{kg}{ENTER}", "#.###");
    ASSERT_EQ(line.text(), "10.{ENTER}");
    EXPECT_FALSE(line.anyOutside(3));
    EXPECT_TRUE(line.anyOutside(0, 1));
    EXPECT_TRUE(line.anyOutside(2, 1));
}

} // namespace
