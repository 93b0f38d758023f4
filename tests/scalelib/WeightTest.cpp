// Weight reports to weight texts, for every device family and unit, on real report bytes.
#include "ScaleFixture.h"
#include "scalelib/WeightText.h"
#include "tests/support/RowName.h"

namespace corvane::test {

using hid::FakeRead;
using pimvelle::PV_E_INDEX;
using pimvelle::PV_E_OVERFLOW;
using pimvelle::PV_E_TYPEMISMATCH;
using pimvelle::PV_S_OK;

// One row of the parameterised table: the device plugged (its product text and product id), the
// single report it gives, how the weight is asked for, and the text expected back. The name
// becomes the row's test name.
struct WeightCase {
    const char* name;
    std::u16string product;
    uint16_t pid;
    Bytes report;
    int unit;     // -1: Orbek_GetScaleWeight without its argument
    int decimals; // -1: Orbek_GetScaleWeight, else Orbek_GetScaleWeightDecimal
    std::string expected;
};

// googletest prints a parameter through PrintTo in its messages; printing only the name keeps a
// failure readable instead of dumping the report bytes.
void PrintTo(const WeightCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds a fake device to the fixture's fake transport and provides one helper that chooses among
// the three weight calls. Each test then reads as a queue of reports followed by the texts they
// give.
struct WeightFixture : ScaleFixture {
    // The device added by plug(). Tests queue its reads and then check its writes, attempts and
    // read timeouts.
    std::shared_ptr<hid::FakeHidDevice> device;
    // Adds the device with vendor id 0x7B7C, an empty serial, the given product text and release
    // number, and an output length of 8, then searches for it. The search has to come first:
    // asking for a weight before any search gives PV_E_INDEX.
    void plug(const std::u16string& product, uint16_t pid, int inputLength = 8, uint16_t release = 0x100) {
        device = transport->add(0x7B7C, pid, u"", product, release, inputLength, 8);
        ASSERT_TRUE(find());
    }
    // When decimals is 0 or more, the decimal call is used whatever the unit. Otherwise a negative
    // unit picks the call without an argument.
    std::string weight(int unit, int decimals = -1, pimvelle::PvStatus expectedStatus = PV_S_OK) {
        // Starting at "unset" shows when a call never wrote its text; the rows expecting "" prove
        // that the call cleared it.
        std::string r = "unset";
        pimvelle::PvStatus s;
        if (decimals >= 0)
            s = scale->Orbek_GetScaleWeightDecimal(uint8_t(unit), uint8_t(decimals), &r);
        else if (unit < 0)
            s = scale->Orbek_GetScaleWeight(&r);
        else
            s = scale->Orbek_GetScaleWeight(uint8_t(unit), &r);
        // The status is checked here so that the caller can still compare the returned text; a
        // wrong status fails the test without stopping it.
        EXPECT_EQ(s, expectedStatus);
        return r;
    }
};

class WeightTextTest : public WeightFixture, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(WeightTextTest, ReportGivesItsText) {
    const WeightCase& c = GetParam();
    // The input report length follows the row's report but is never below 6.
    plug(c.product, c.pid, int(std::max<size_t>(c.report.size(), 6)));
    // A single read is queued and the one weight call consumes it.
    device->reads.push_back(FakeRead::bytes(c.report));
    EXPECT_EQ(weight(c.unit, c.decimals), c.expected);
}

// Report id 3, status 4 (a stable weight), unit 2 (grams), exponent 0, then a little-endian 16-bit
// value: 0x012C is 300. This is why the digits text is "12C".
const Bytes Grams300 = {3, 4, 2, 0, 0x2C, 1};
// Exponent 0xFF is -1, and the value 0x04D2 is 1234, so the weight is 123.4 g.
const Bytes Grams123_4 = {3, 4, 2, 0xFF, 0xD2, 4};
// Unit 11 is ounces; 0x0064 is 100 tenths, giving 10.0.
const Bytes Ounces10_0 = {3, 4, 11, 0xFF, 0x64, 0};
// 0x00C8 is 200 tenths, so 20.0 oz, which unit 5 shows as "1 4.0".
const Bytes Ounces20_0 = {3, 4, 11, 0xFF, 0xC8, 0};
// Status 5 is the one the UnderZero row shows with a minus sign.
const Bytes Ounces20_0Under = {3, 5, 11, 0xFF, 0xC8, 0};

// Worked rows: 123.4 g is 4.35 oz and 0.272 lb, and 300 g is 0.6614 lb. Kilograms keep three
// decimals even when two are asked. 0xFF9C read as signed is -100. A "5kg" product passes 0x1450
// (5200) but overloads at 0x1451 (5201). Product id 0x212 passes 0x13EC (5100) and overloads at
// 0x13EE (5102). Product id 0x208 reads bytes 3 to 5 big-endian: 0x003039 is 12345 tenths, or
// 1234.5. 0x018A89 is 10099.9 g, which overloads.
INSTANTIATE_TEST_SUITE_P(
    Scale, WeightTextTest,
    ::testing::Values(
        WeightCase{"GramsInGrams", u"Scale", 0x100, Grams300, 1, -1, "300"},
        WeightCase{"GramsOwnUnit", u"Scale", 0x100, Grams300, 0, -1, "300"},
        WeightCase{"GramsNoArgument", u"Scale", 0x100, Grams300, -1, -1, "300"},
        WeightCase{"GramsInKilograms", u"Scale", 0x100, Grams300, 2, -1, "0.300"},
        WeightCase{"KilogramsTwoDecimalsStillThree", u"Scale", 0x100, Grams300, 2, 2, "0.300"},
        WeightCase{"KilogramsFourDecimals", u"Scale", 0x100, Grams300, 2, 4, "0.3000"},
        WeightCase{"DigitsText", u"Scale", 0x100, Grams300, 6, -1, "12C"},
        WeightCase{"DigitsTextHighByteZero", u"Scale", 0x100, {3, 4, 2, 0, 0x2C, 0}, 6, -1, "02C"},
        WeightCase{"OwnUnitWithDecimalsIsDigits", u"Scale", 0x100, Grams300, 0, 2, "12C"},
        WeightCase{"TenthsInGrams", u"Scale", 0x100, Grams123_4, 1, -1, "123.4"},
        WeightCase{"TenthsInOunces", u"Scale", 0x100, Grams123_4, 4, -1, "4.35"},
        WeightCase{"TenthsInPounds", u"Scale", 0x100, Grams123_4, 3, -1, "0.272"},
        WeightCase{"PoundsFourDecimals", u"Scale", 0x100, Grams300, 3, 4, "0.6614"},
        WeightCase{"TenthsInPoundsAndOunces", u"Scale", 0x100, Grams123_4, 5, -1, "0 4.35"},
        WeightCase{"UnderZero", u"Scale", 0x100, {3, 5, 2, 0, 0x64, 0}, 1, -1, "-100"},
        WeightCase{"NegativeStable", u"Scale", 0x100, {3, 4, 2, 0, 0x9C, 0xFF}, 1, -1, "-100"},
        // Grams with a negative exponent are unsigned: 0xFFFF tenths are 6553.5 g.
        WeightCase{"UnsignedTenths", u"Scale", 0x100, {3, 4, 2, 0xFF, 0xFF, 0xFF}, 1, -1, "6553.5"},
        WeightCase{"Hundredths", u"Scale", 0x100, {3, 4, 2, 0xFE, 0x39, 0x30}, 1, -1, "123.45"},
        WeightCase{"StatusZero", u"Scale", 0x100, {3, 0, 2, 0, 0, 0}, 1, -1, "U"},
        WeightCase{"Overload", u"Scale", 0x100, {3, 6, 2, 0, 0, 0}, 1, -1, "OL"},
        WeightCase{"StatusTwo", u"Scale", 0x100, {3, 2, 2, 0, 0, 0}, 1, -1, "E"},
        WeightCase{"StatusThree", u"Scale", 0x100, {3, 3, 2, 0, 0, 0}, 1, -1, "E"},
        WeightCase{"OtherReportId", u"Scale", 0x100, {1, 4, 2, 0, 0x2C, 1}, 1, -1, "E"},
        WeightCase{"OuncesInOunces", u"Scale", 0x100, Ounces10_0, 4, -1, "10.0"},
        WeightCase{"OuncesOwnUnit", u"Scale", 0x100, Ounces10_0, 0, -1, "10.0"},
        WeightCase{"OuncesInGrams", u"Scale", 0x100, Ounces10_0, 1, -1, "283"},
        WeightCase{"OuncesInPoundsAndOunces", u"Scale", 0x100, Ounces10_0, 5, -1, "0 10.0"},
        WeightCase{"TwentyOunces", u"Scale", 0x100, Ounces20_0, 5, -1, "1 4.0"},
        WeightCase{"TwentyOuncesUnder", u"Scale", 0x100, Ounces20_0Under, 5, -1, "-1 4.0"},
        WeightCase{"TwentyWholeOunces", u"Scale", 0x100, {3, 4, 11, 0, 20, 0}, 5, -1, "1 4"},
        WeightCase{"FiveKgAtLimit", u"Scale 5kg", 0x100, {3, 4, 2, 0, 0x50, 0x14}, 1, -1, "5200"},
        WeightCase{"FiveKgOver", u"Scale 5kg", 0x100, {3, 4, 2, 0, 0x51, 0x14}, 1, -1, "OL"},
        WeightCase{"FifteenKgTakesItsOwnLimit", u"Scale 15KG", 0x100, {3, 4, 2, 0, 0x70, 0x17}, 1, -1, "6000"},
        WeightCase{"TenPoundOuncesOver", u"Scale 10lb", 0x100, {3, 4, 11, 0xFF, 0x87, 0x06}, 4, -1, "OL"},
        WeightCase{"ProductIdLimit", u"Scale", 0x212, {3, 4, 2, 0, 0xEC, 0x13}, 1, -1, "5100"},
        WeightCase{"ProductIdLimitOver", u"Scale", 0x212, {3, 4, 2, 0, 0xEE, 0x13}, 1, -1, "OL"},
        // 24-bit tenths of a gram on these product ids.
        WeightCase{"TwentyFourBit", u"Scale", 0x208, {3, 4, 2, 0, 0x30, 0x39}, 1, -1, "1234.5"},
        WeightCase{"TwentyFourBitDigits", u"Scale", 0x208, {3, 4, 2, 0, 0x30, 0x39}, 6, -1, "03039"},
        WeightCase{"TwentyFourBitUnder", u"Scale", 0x211, {3, 5, 2, 0, 0x30, 0x39}, 1, -1, "-1234.5"},
        WeightCase{"TwentyFourBitOver", u"Scale", 0x402, {3, 4, 2, 1, 0x8A, 0x89}, 1, -1, "OL"},
        WeightCase{"SixteenBitTenthsOtherUnit", u"Scale", 0x208, {3, 4, 11, 0, 0x64, 0}, 4, -1, "10.0"},
        // Load-cell kit in raw count mode.
        WeightCase{"RawCount", u"Load Cell Kit", 0x300, {3, 7, 0, 0x39, 0x30, 0}, 7, -1, "12345"},
        WeightCase{"RawCountNegative", u"Load Cell Kit", 0x300, {3, 7, 1, 0x39, 0x30, 0}, 7, -1, "-12345"},
        WeightCase{"RawCountAskedInGrams", u"Load Cell Kit", 0x300, {3, 7, 0, 0x39, 0x30, 0}, 1, -1, "48"},
        WeightCase{"UnitSevenOnPlainScale", u"Scale", 0x100, Grams300, 7, -1, "12C"},
        WeightCase{"Kit320Hundreds", u"Load Cell Kit", 0x320, {3, 4, 2, 0, 0x05, 0}, 1, -1, "500"}),
    RowName());

// With stripping off, zero decimals still leave the separator ("12."). With it on, halves round to
// even, and -0.001 at two decimals gives "0.00" without a sign.
TEST_F(WeightFixture, NumberTextKeepsItsSeparatorWhenNotStripped) {
    EXPECT_EQ(pimvelle::weightNumberText(12, 0, false), "12.");
    EXPECT_EQ(pimvelle::weightNumberText(2.5, 0, true), "2");
    EXPECT_EQ(pimvelle::weightNumberText(3.5, 0, true), "4");
    EXPECT_EQ(pimvelle::weightNumberText(0.125, 2, true), "0.12");
    EXPECT_EQ(pimvelle::weightNumberText(-0.001, 2, true), "0.00");
}

// Each weight call consumes one queued read. The overload text "OL" leaves lastWeight at "300",
// while the digits text "12C" replaces it.
TEST_F(WeightFixture, LastWeightIsStoredButStatusTextsAreNot) {
    plug(u"Scale", 0x100);
    device->reads.push_back(FakeRead::bytes(Grams300));
    device->reads.push_back(FakeRead::bytes({3, 6, 2, 0, 0, 0}));
    device->reads.push_back(FakeRead::bytes(Grams300));
    EXPECT_EQ(weight(1), "300");
    EXPECT_EQ(weight(1), "OL");
    EXPECT_EQ(scale->lastWeight(), "300");
    EXPECT_EQ(weight(6), "12C");
    EXPECT_EQ(scale->lastWeight(), "12C");
}

// The adapter's 8-byte reports carry the status in byte 1, where 1 means a weight, and the unit in
// byte 2. The value is the big-endian signed number in bytes 4 to 7: 0x04D2 is 1234. 0x1393 (5011)
// overloads, while 0x1392 (5010) passes.
TEST_F(WeightFixture, BluetoothAdapterWeights) {
    plug(u"BT Adapter", 0x701);
    device->reads.push_back(FakeRead::bytes({3, 1, 0x52, 0, 0, 0, 4, 0xD2}));
    device->reads.push_back(FakeRead::bytes({3, 0, 0x52, 0, 0, 0, 0, 0}));
    device->reads.push_back(FakeRead::bytes({3, 1, 0x52, 0, 0, 0, 0x13, 0x93}));
    device->reads.push_back(FakeRead::bytes({3, 1, 0x52, 0, 0, 0, 0x13, 0x92}));
    device->reads.push_back(FakeRead::bytes({2, 1, 0x52, 0, 0, 0, 4, 0xD2}));
    // Unit 0x5B with exponent 0xFF in byte 3: a value of 100 is read as tenths of an ounce.
    device->reads.push_back(FakeRead::bytes({3, 1, 0x5B, 0xFF, 0, 0, 0, 0x64}));
    // 0xFFFFFF9C read as a signed 32-bit value is -100.
    device->reads.push_back(FakeRead::bytes({3, 1, 0x52, 0, 0xFF, 0xFF, 0xFF, 0x9C}));
    device->reads.push_back(FakeRead::bytes({3, 1, 0x52, 0, 0, 0, 4, 0xD2}));
    EXPECT_EQ(weight(1), "1234");
    EXPECT_EQ(scale->inputReport()[2], 2); // the adapter's unit code rewritten
    EXPECT_EQ(weight(1), "1234");          // status 0: the last weight again
    EXPECT_EQ(weight(1), "OL");            // 5011 g
    EXPECT_EQ(weight(1), "5010");
    EXPECT_EQ(weight(1), "");     // not report 3
    EXPECT_EQ(weight(4), "10.0"); // ounces, tenths
    EXPECT_EQ(weight(1), "-100");
    EXPECT_EQ(weight(6), "1234"); // digits: the signed value
}

// Input length 7. The first report comes with a leading 0 byte and still gives 300 g.
TEST_F(WeightFixture, QuessorReportOneByteLate) {
    plug(u"Quessor Q15", 0x100, 7);
    device->reads.push_back(FakeRead::bytes({0, 3, 4, 2, 0, 0x2C, 1}));
    // Exponent 0 and value 100, yet the text below is "1.00".
    device->reads.push_back(FakeRead::bytes({3, 4, 11, 0, 0x64, 0, 0}));
    EXPECT_EQ(weight(1), "300");
    // Each read is preceded by the setup report.
    ASSERT_EQ(device->written.size(), 1u);
    // Only the first six bytes of the written report are compared.
    EXPECT_EQ(Bytes(device->written[0].begin(), device->written[0].begin() + 6), (Bytes{0, 6, 0x5A, 0x0B, 0, 0}));
    // Ounces on a Quessor unit are always hundredths.
    EXPECT_EQ(weight(4), "1.00");
}

// With every write refused, the setup report is tried 100 times. No read is made and the text
// comes back empty.
TEST_F(WeightFixture, QuessorRefusingItsSetupReadsNothing) {
    plug(u"Quessor Q15", 0x100, 7);
    device->writesFail = true;
    device->reads.push_back(FakeRead::bytes({0, 3, 4, 2, 0, 0x2C, 1}));
    EXPECT_EQ(weight(1), "");
    EXPECT_EQ(device->writeAttempts, 100);
    EXPECT_EQ(device->readCount, 0);
}

// The product text of the plugged device sets the 5 kg limit, so 0x1451 (5201 g) gives "OL", and
// the capacity class becomes 1.
TEST_F(WeightFixture, NameIsReadFromTheDeviceWhenEmpty) {
    plug(u"Scale 5kg", 0x100);
    device->reads.push_back(FakeRead::bytes({3, 4, 2, 0, 0x51, 0x14}));
    EXPECT_EQ(weight(1), "OL"); // the 5 kg limit came from the device's product text
    EXPECT_EQ(scale->capacityClass(), 1);
}

// "Scale 70" matches no named row, so the class comes from the reports. The first report sets
// class 3. The second report, ounces in hundredths, matches no row, so class 3 stays, and 0x2710
// (10000 hundredths) reads as 100.00.
TEST_F(WeightFixture, CapacityClassKeptWhenNoRowMatches) {
    plug(u"Scale 70", 0x100);
    device->reads.push_back(FakeRead::bytes({3, 4, 2, 0, 0x2C, 1}));        // grams, exponent 0: class 3
    device->reads.push_back(FakeRead::bytes({3, 4, 11, 0xFE, 0x10, 0x27})); // ounces, hundredths: no row
    EXPECT_EQ(weight(1), "300");
    EXPECT_EQ(scale->capacityClass(), 3);
    EXPECT_EQ(weight(4), "100.00"); // limit stays 101000
    EXPECT_EQ(scale->capacityClass(), 3);
}

// Release 0x0099. After a failed read the scale searches again and answers from its last class:
// "U" with class 3 and a release below 0x100, "E" at 0x100, and "" once the device has gone.
TEST_F(WeightFixture, FailedReadAnswersFromTheLastCapacityClass) {
    plug(u"Scale 70", 0x100, 8, 0x0099);
    device->reads.push_back(FakeRead::bytes({3, 4, 2, 0, 0x2C, 1})); // class 3
    EXPECT_EQ(weight(1), "300");
    device->reads.push_back(FakeRead::failure());
    EXPECT_EQ(weight(1), "U"); // found again; class 3 and version below 0x100
    device->info.releaseNumber = 0x100;
    device->reads.push_back(FakeRead::failure());
    EXPECT_EQ(weight(1), "E");
    device->present = false;
    EXPECT_EQ(weight(1), ""); // gone
}

// With no reads queued, one read waits its full 5000 ms and gives "E". The scale is then searched
// for again and left open.
TEST_F(WeightFixture, SilentScaleAnswersAfterOneFullWait) {
    plug(u"Scale", 0x100);
    EXPECT_EQ(weight(1), "E");
    EXPECT_EQ(device->readTimeouts, (std::vector<int>{5000}));
    EXPECT_TRUE(scale->scaleOpen()); // searched again and found
}

// A 4-byte report is too short to hold the weight, so the call gives PV_E_INDEX and an empty text.
TEST_F(WeightFixture, ShortReportIsAnIndexError) {
    plug(u"Scale", 0x100, 4);
    device->reads.push_back(FakeRead::bytes({3, 4, 2, 0}));
    EXPECT_EQ(weight(1, -1, PV_E_INDEX), "");
}

// No search has opened a device, so the call gives PV_E_INDEX and clears the text.
TEST_F(WeightFixture, WeightBeforeAnySearchIsAnIndexError) {
    std::string r = "unset";
    EXPECT_EQ(scale->Orbek_GetScaleWeight(1, &r), PV_E_INDEX);
    EXPECT_EQ(r, "");
}

struct HexCase {
    const char* name;
    const char* text;
    pimvelle::PvStatus status;
    std::string expected;
};

void PrintTo(const HexCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatHexByteTest : public ScaleFixture, public ::testing::WithParamInterface<HexCase> {};

// The input text is passed by pointer, but it must come back unchanged.
TEST_P(FormatHexByteTest, NumberTextToHexDigits) {
    std::string in = GetParam().text;
    std::string r = "unset";
    EXPECT_EQ(scale->FormatHexByte(&in, &r), GetParam().status);
    EXPECT_EQ(r, GetParam().expected);
    EXPECT_EQ(in, GetParam().text);
}

// Texts parse as 16-bit signed integers, or as hex after "&H" up to 0xFFFF. Negatives show as
// 16-bit two's complement: -1 is FFFF and -32768 is 8000. Results below 0x10 are padded to two
// digits, halves round to even, and 32768 overflows.
INSTANTIATE_TEST_SUITE_P(
    Texts, FormatHexByteTest,
    ::testing::Values(
        HexCase{"OneDigit5", "5", PV_S_OK, "05"}, HexCase{"OneDigit7", "7", PV_S_OK, "07"},
        HexCase{"ByteMax", "255", PV_S_OK, "FF"}, HexCase{"PastByte", "300", PV_S_OK, "12C"},
        HexCase{"MinusOne", "-1", PV_S_OK, "FFFF"}, HexCase{"SpacesAround", " 10 ", PV_S_OK, "0A"},
        HexCase{"HexByte", "&HFF", PV_S_OK, "FF"}, HexCase{"HexWord", "&HFFFF", PV_S_OK, "FFFF"},
        HexCase{"HalfRoundsToEvenDown", "2.5", PV_S_OK, "02"}, HexCase{"HalfRoundsToEvenUp", "3.5", PV_S_OK, "04"},
        HexCase{"LargestInteger", "32767", PV_S_OK, "7FFF"}, HexCase{"SmallestInteger", "-32768", PV_S_OK, "8000"},
        HexCase{"PastLargestInteger", "32768", PV_E_OVERFLOW, ""}, HexCase{"HexPastWord", "&H10000", PV_E_OVERFLOW, ""},
        HexCase{"Letters", "abc", PV_E_TYPEMISMATCH, ""}, HexCase{"Empty", "", PV_E_TYPEMISMATCH, ""},
        HexCase{"DigitsThenLetters", "12abc", PV_E_TYPEMISMATCH, ""}),
    RowName());

} // namespace corvane::test
