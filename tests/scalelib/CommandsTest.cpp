// Scale commands, load-cell kit questions and the Bluetooth adapter's commands: the report bytes
// written, the attempt limits, and the replies.
#include "ScaleFixture.h"
#include "tests/support/RowName.h"

#include <type_traits>

namespace corvane::test {

using hid::FakeRead;
using pimvelle::PV_E_OVERFLOW;
using pimvelle::PV_S_OK;
using pimvelle::PvBool;
using pimvelle::PvFalse;
using pimvelle::PvTrue;

struct CommandFixture : ScaleFixture {
    std::shared_ptr<hid::FakeHidDevice> device;
    // Adds a fake device with vendor 0x7B7C and the given product id, release and output report
    // length to the transport, then requires find() to succeed and the name query to return
    // PV_S_OK. Every test that plugs therefore starts with a found scale whose name has been read.
    // The default output length is 8; a test that passes 65 sees 65-byte writes.
    void plug(const std::u16string& product, uint16_t pid, uint16_t release = 0x100, int outputLength = 8) {
        device = transport->add(0x7B7C, pid, u"", product, release, 8, outputLength);
        ASSERT_TRUE(find());
        std::string name;
        ASSERT_EQ(scale->Orbek_GetScaleName(&name), PV_S_OK);
    }
    // Gives the first n bytes of the most recent write, or an empty Bytes when nothing was
    // written. The length is clamped to the write's size, so a write shorter than n is returned
    // whole rather than read past its end.
    Bytes lastWritten(size_t n = 6) const {
        if (device->written.empty())
            return {};
        const Bytes& w = device->written.back();
        return Bytes(w.begin(), w.begin() + std::min(n, w.size()));
    }
    // Reads the scale's output image directly, whether or not it was sent. This lets a test check
    // the command that was prepared even when the device refused it or no write happened. The
    // image must hold at least n bytes.
    Bytes image(size_t n = 6) const { return Bytes(scale->outputImage().begin(), scale->outputImage().begin() + n); }
    // Calls a member that takes args followed by a PvBool out-pointer, expects PV_S_OK, and
    // returns the PvBool. std::type_identity_t keeps Args out of deduction from the member
    // pointer, so they come only from the passed arguments. That is why callers cast literals, as
    // in uint8_t(3).
    template <typename... Args>
    PvBool boolean(pimvelle::PvStatus (pimvelle::OrbekUSBScale::*m)(std::type_identity_t<Args>..., PvBool*),
                   Args... args) {
        // 7 is a sentinel, so a method that never sets its answer shows up as 7.
        PvBool r = 7;
        EXPECT_EQ((scale->*m)(args..., &r), PV_S_OK);
        return r;
    }
};

// pid and release pick the device kind. sent says whether a write must happen and the tare answer
// PvTrue. report is what the first six bytes of the image must hold either way.
struct TareCase {
    const char* name;
    uint16_t pid;
    uint16_t release;
    bool sent;
    Bytes report;
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const TareCase& c, std::ostream* os) {
    *os << c.name;
}

class TareTest : public CommandFixture, public ::testing::WithParamInterface<TareCase> {};

TEST_P(TareTest, TareReportByDeviceAndVersion) {
    const TareCase& c = GetParam();
    plug(u"Scale", c.pid, c.release);
    // When sent is false the answer is PvFalse and nothing is written, yet the image still holds
    // the report.
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_TareWeight), c.sent ? PvTrue : PvFalse);
    EXPECT_EQ(device->written.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(image(), c.report);
}

// Release decides for the same product id: 0x100 sends at release 2 but not at release 1, and
// 0x701 sends at release 2 but not at release 0. 0x300 sends at release 0 with a report of its
// own.
INSTANTIATE_TEST_SUITE_P(Devices, TareTest,
                         ::testing::Values(TareCase{"ScaleVersion1", 0x100, 1, false, {2, 1, 0, 0, 0, 0}},
                                           TareCase{"ScaleVersion2", 0x100, 2, true, {2, 1, 0, 0, 0, 0}},
                                           TareCase{"KitVersion0", 0x300, 0, true, {7, 4, 2, 0, 0, 0}},
                                           TareCase{"AdapterVersion2", 0x701, 2, true, {7, 0, 0x72, 0, 0, 0}},
                                           TareCase{"AdapterVersion0", 0x701, 0, false, {7, 0, 0x72, 0, 0, 0}}),
                         RowName());

TEST_F(CommandFixture, TareTriesAHundredTimes) {
    plug(u"Scale", 0x100, 2);
    // The first 99 writes fail and the 100th succeeds, so the tare succeeds after exactly 100
    // attempts. With every write failing, the next call also stops at 100 more attempts, giving
    // 200 in all, and answers PvFalse.
    device->failNextWrites = 99;
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_TareWeight), PvTrue);
    EXPECT_EQ(device->writeAttempts, 100);
    device->writesFail = true;
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_TareWeight), PvFalse);
    EXPECT_EQ(device->writeAttempts, 200);
}

TEST_F(CommandFixture, ModeCommandsOnCountingScales) {
    // This product name is accepted for the mode commands; each command writes a report of its
    // own, checked below.
    plug(u"counter qv7311", 0x100);
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SwitchToWeightUnit, uint8_t(3)), PvTrue);
    EXPECT_EQ(lastWritten(), (Bytes{7, 1, 1, 3, 0, 0}));
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SwitchToCounting), PvTrue);
    EXPECT_EQ(lastWritten(), (Bytes{7, 1, 2, 0, 0, 0}));
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SwitchToSampling), PvTrue);
    EXPECT_EQ(lastWritten(), (Bytes{7, 1, 5, 0, 0, 0}));
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SwitchToHoldMode), PvTrue);
    EXPECT_EQ(lastWritten(), (Bytes{7, 1, 4, 0, 0, 0}));
    // With writes failing, a mode command gives up after 5 attempts, far fewer than the tare's
    // 100.
    device->writesFail = true;
    const int before = device->writeAttempts;
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SwitchToHoldMode), PvFalse);
    EXPECT_EQ(device->writeAttempts - before, 5);
}

TEST_F(CommandFixture, ModeCommandsRefusedByOtherProducts) {
    // A product name without the counting one is refused before any write, but the command still
    // reaches the image.
    plug(u"Scale 10kg", 0x100);
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SwitchToWeightUnit, uint8_t(3)), PvFalse);
    EXPECT_EQ(device->writeAttempts, 0);
    EXPECT_EQ(image(), (Bytes{7, 1, 1, 3, 0, 0})); // the image still holds the command
}

// reads are queued in order; present is what the device's presence becomes once the queue runs
// dry.
struct ReplyCase {
    const char* name;
    std::u16string product;
    std::vector<FakeRead> reads; // empty: silence
    bool present;
    std::string expected;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ScaleCountTest : public CommandFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ScaleCountTest, CountReplies) {
    const ReplyCase& c = GetParam();
    plug(c.product, 0x100);
    for (const auto& r : c.reads)
        device->reads.push_back(r);
    // The idle callback returns no reads and sets presence. In the Gone case the device therefore
    // vanishes at the silent read, and the answer is empty rather than "E".
    device->whenIdle = [d = device.get(), present = c.present] {
        d->present = present; // the silent read is also when it goes, if it goes
        return std::vector<FakeRead>{};
    };
    // "unset" must be overwritten by every case, including the empty answer of Gone.
    std::string r = "unset";
    EXPECT_EQ(scale->Orbek_GetScaleCount(&r), PV_S_OK);
    EXPECT_EQ(r, c.expected);
}

// The count is the last two bytes taken little-endian: 0x10, 0x27 gives 0x2710 = 10000, and 0xFF,
// 0xFF gives 65535, not -1. The product name matches without regard to case (Mintrel, MINTREL). A
// third byte of 2 instead of 0x5D, another product, or silence all give "E".
INSTANTIATE_TEST_SUITE_P(
    Replies, ScaleCountTest,
    ::testing::Values(
        ReplyCase{"Count", u"Mintrel C30", {FakeRead::bytes({3, 4, 0x5D, 0, 0x10, 0x27})}, true, "10000"},
        ReplyCase{"CountUnderZeroNotSigned", u"Mintrel", {FakeRead::bytes({3, 5, 0x5D, 0, 0xFF, 0xFF})}, true, "65535"},
        ReplyCase{"OverRange", u"MINTREL", {FakeRead::bytes({3, 6, 0x5D, 0, 0, 0})}, true, "OL"},
        ReplyCase{"WeightReply", u"Mintrel", {FakeRead::bytes({3, 4, 2, 0, 0x10, 0x27})}, true, "E"},
        ReplyCase{"OtherProduct", u"Scale", {FakeRead::bytes({3, 4, 0x5D, 0, 0x10, 0x27})}, true, "E"},
        ReplyCase{"SilentButPresent", u"Mintrel", {}, true, "E"}, ReplyCase{"Gone", u"Mintrel", {}, false, ""}),
    RowName());

// A name with "Kit" is refused without any read, while the image still holds the counts request.
TEST_F(CommandFixture, ADCountOnlyFromLoadCellsWithoutKit) {
    plug(u"Load Cell Kit", 0x100);
    std::string r;
    EXPECT_EQ(scale->Orbek_GetADCount(&r), PV_S_OK);
    EXPECT_EQ(r, "E");
    EXPECT_EQ(device->readCount, 0);
    EXPECT_EQ(image(), (Bytes{7, 1, 0, 0, 0, 0}));
}

TEST_F(CommandFixture, ADCountRepliesAndTheSwitchRequest) {
    plug(u"Load Cell 30kg", 0x100);
    // Here the count is three bytes taken big-endian: 0x01E240 = 123456. This differs from the
    // two-byte little-endian counts above.
    device->reads.push_back(FakeRead::bytes({3, 4, 0x5D, 0, 1, 0xE2, 0x40}));
    device->reads.push_back(FakeRead::bytes({3, 6, 0x5D, 0, 0, 0, 0}));
    device->reads.push_back(FakeRead::bytes({3, 4, 2, 0, 0x2C, 1, 0}));
    std::string r;
    EXPECT_EQ(scale->Orbek_GetADCount(&r), PV_S_OK);
    EXPECT_EQ(r, "123456");
    EXPECT_EQ(scale->Orbek_GetADCount(&r), PV_S_OK);
    EXPECT_EQ(r, "OL");
    // Count and over-range replies need no write.
    EXPECT_TRUE(device->written.empty());
    EXPECT_EQ(scale->Orbek_GetADCount(&r), PV_S_OK); // a weight: asks for counts, read again
    EXPECT_EQ(r, "");
    EXPECT_EQ(lastWritten(), (Bytes{7, 1, 0, 0, 0, 0}));
    // A second weight reply while writes fail: the counts request cannot be sent, so the answer
    // becomes "E" instead of "".
    device->reads.push_back(FakeRead::bytes({3, 4, 2, 0, 0x2C, 1, 0}));
    device->writesFail = true;
    EXPECT_EQ(scale->Orbek_GetADCount(&r), PV_S_OK);
    EXPECT_EQ(r, "E");
}

struct UnitCase {
    const char* name;
    uint16_t pid;
    std::vector<FakeRead> reads;
    uint8_t expected;
};

void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.name;
}

class DefaultUnitTest : public CommandFixture, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(DefaultUnitTest, UnitOfTheNextReport) {
    plug(u"Scale", GetParam().pid);
    for (const auto& r : GetParam().reads)
        device->reads.push_back(r);
    // 99 is a sentinel, so every case must set the unit, even the silent one.
    uint8_t unit = 99;
    EXPECT_EQ(scale->Orbek_GetDefaultUnit(&unit), PV_S_OK);
    EXPECT_EQ(unit, GetParam().expected);
}

// On the scale product id, third bytes 2, 11 and 3 map to 1, 2 and 7, and silence also gives 7. On
// the adapter, 0x52 and 0x5B map to 1 and 2, and any other byte gives 0.
INSTANTIATE_TEST_SUITE_P(Units, DefaultUnitTest,
                         ::testing::Values(UnitCase{"Grams", 0x100, {FakeRead::bytes({3, 4, 2, 0, 0, 0})}, 1},
                                           UnitCase{"Ounces", 0x100, {FakeRead::bytes({3, 4, 11, 0, 0, 0})}, 2},
                                           UnitCase{"Kilograms", 0x100, {FakeRead::bytes({3, 4, 3, 0, 0, 0})}, 7},
                                           UnitCase{"Silent", 0x100, {}, 7},
                                           UnitCase{"AdapterGrams", 0x701, {FakeRead::bytes({3, 1, 0x52, 0, 0, 0})}, 1},
                                           UnitCase{
                                               "AdapterOunces", 0x701, {FakeRead::bytes({3, 1, 0x5B, 0, 0, 0})}, 2},
                                           UnitCase{"AdapterOther", 0x701, {FakeRead::bytes({3, 1, 2, 0, 0, 0})}, 0}),
                         RowName());

TEST_F(CommandFixture, SilentAdapterIsAskedForContinuousGrams) {
    plug(u"BT Adapter", 0x701);
    device->reads.push_back(FakeRead::failure()); // the read fails: the device is let go ...
    uint8_t unit = 99;
    EXPECT_EQ(scale->Orbek_GetDefaultUnit(&unit), PV_S_OK);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(device->writeAttempts, 0); // ... so both commands find no device to write to
    // The image ends with the second command, so it is the last one prepared, even though neither
    // was written.
    EXPECT_EQ(image(), (Bytes{7, 0, 0x52, 0, 0, 0}));
}

// ---- Load-cell kits ----

struct QuestionCase {
    const char* name;
    uint8_t code; // capacity code in the reply
    std::string expected;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << c.name;
}

class CapacityTest : public CommandFixture, public ::testing::WithParamInterface<QuestionCase> {};

// The responder answers only writes that begin 7, 3, with a reply whose last byte is the code. Any
// other write gets no reply.
TEST_P(CapacityTest, CapacityCodeToText) {
    plug(u"Load Cell", 0x100);
    const uint8_t code = GetParam().code;
    device->responder = [code](const Bytes& w) {
        if (w[0] == 7 && w[1] == 3)
            return std::vector<FakeRead>{FakeRead::bytes({3, 3, 0, 0, 0, code})};
        return std::vector<FakeRead>{};
    };
    std::string r;
    EXPECT_EQ(scale->Orbek_GetLCModelNumber(&r), PV_S_OK);
    EXPECT_EQ(r, GetParam().expected);
    EXPECT_EQ(lastWritten(), (Bytes{7, 3, 0, 0, 0, 0}));
}

// Some codes become other text, for example 0x96 = 150 gives "500g" and 0xD7 = 215 gives "150kg".
// Others keep their value with "kg", such as 30, 200 and 100. Still others come back as bare
// decimals: 105, 0 and 205.
INSTANTIATE_TEST_SUITE_P(Codes, CapacityTest,
                         ::testing::Values(QuestionCase{"Kg30", 0x1E, "30kg"}, QuestionCase{"Kg200", 0xC8, "200kg"},
                                           QuestionCase{"G500", 0x96, "500g"}, QuestionCase{"G100", 110, "100g"},
                                           QuestionCase{"Kg1000", 0xD2, "1000kg"}, QuestionCase{"Kg150", 0xD7, "150kg"},
                                           QuestionCase{"Plain105", 0x69, "105"}, QuestionCase{"Zero", 0, "0"},
                                           QuestionCase{"Kg100", 100, "100kg"}, QuestionCase{"Plain205", 205, "205"}),
                         RowName());

TEST_F(CommandFixture, SerialNumberQuestionAfterWeightsAndSilence) {
    plug(u"Load Cell", 0x100);
    int requests = 0;
    // Each unusable answer makes the scale ask again. Request 1 gets a weight, request 2 silence
    // (one read timeout), request 3 the reply to the capacity question. Request 4 gets a reply
    // that echoes the question byte w[1], whose bytes 0x01E240 give 123456.
    device->responder = [&requests](const Bytes& w) {
        ++requests;
        if (requests == 1)
            return std::vector<FakeRead>{FakeRead::bytes({3, 4, 2, 0, 0x2C, 1})}; // a weight instead
        if (requests == 2)
            return std::vector<FakeRead>{}; // silence: released and found again
        if (requests == 3)
            return std::vector<FakeRead>{FakeRead::bytes({3, 3, 0, 0, 0, 30})}; // the other question's reply
        return std::vector<FakeRead>{FakeRead::bytes({3, w[1], 0, 1, 0xE2, 0x40})};
    };
    std::string r;
    EXPECT_EQ(scale->Orbek_GetLCSerialNumber(&r), PV_S_OK);
    EXPECT_EQ(r, "123456");
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(device->readTimeouts.size(), 1u);
    EXPECT_EQ(lastWritten(), (Bytes{7, 2, 0, 0, 0, 0}));
}

TEST_F(CommandFixture, QuestionGivesUpAfterAHundredCycles) {
    plug(u"Load Cell", 0x100);
    // A weight to every request: after 100 writes the question gives up with "E".
    device->responder = [](const Bytes&) { return std::vector<FakeRead>{FakeRead::bytes({3, 4, 2, 0, 0x2C, 1})}; };
    std::string r;
    EXPECT_EQ(scale->Orbek_GetLCSerialNumber(&r), PV_S_OK);
    EXPECT_EQ(r, "E");
    EXPECT_EQ(device->written.size(), 100u);
}

TEST_F(CommandFixture, QuestionToAKitIsRefusedAtOnce) {
    // Product id 0x300 refuses load-cell questions before writing, with the question left in the
    // image.
    plug(u"Load Cell Kit", 0x300);
    std::string r;
    EXPECT_EQ(scale->Orbek_GetLCModelNumber(&r), PV_S_OK);
    EXPECT_EQ(r, "E");
    EXPECT_EQ(device->writeAttempts, 0);
    EXPECT_EQ(image(), (Bytes{7, 3, 0, 0, 0, 0}));
}

TEST_F(CommandFixture, KitDisplayAndCalibration) {
    plug(u"Load Cell Kit", 0x300);
    uint8_t unit = 2;
    // The unit goes straight into the third byte: 2 gives 7, 0x17, 2.
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SwitchLCKitDisplay, &unit), PvTrue);
    EXPECT_EQ(lastWritten(), (Bytes{7, 0x17, 2, 0, 0, 0}));
    struct {
        int32_t offset;
        Bytes written;
    } const cases[] = {
        {0x1234, {7, 0x19, 0, 2, 0x12, 0x34}}, {5, {7, 0x19, 0, 2, 0, 5}}, {65535, {7, 0x19, 0, 2, 0xFF, 0xFF}}};
    uint8_t point = 2;
    for (const auto& c : cases) {
        int32_t offset = c.offset;
        EXPECT_EQ((boolean(&pimvelle::OrbekUSBScale::Orbek_CalibrateLCKit, &point, &offset)), PvTrue);
        EXPECT_EQ(lastWritten(), c.written);
    }
    const size_t before = device->written.size();
    // 70000 and -1 lie outside 0 to 65535. Each gives PV_E_OVERFLOW and PvFalse, writes nothing
    // and leaves the image as the last good call set it.
    for (int32_t offset : {70000, -1}) {
        PvBool r = 7;
        EXPECT_EQ(scale->Orbek_CalibrateLCKit(&point, &offset, &r), PV_E_OVERFLOW);
        EXPECT_EQ(r, PvFalse);
    }
    EXPECT_EQ(device->written.size(), before);
    EXPECT_EQ(image(), (Bytes{7, 0x19, 0, 2, 0xFF, 0xFF}));
}

// ---- Bluetooth adapter ----

TEST_F(CommandFixture, AdapterWeightRequests) {
    plug(u"BT Adapter", 0x701);
    struct {
        PvBool once;
        uint8_t code;
    } const cases[] = {{PvFalse, 0x01}, {PvTrue, 0x11}, {1, 0x01}};
    for (const auto& c : cases) {
        PvBool once = c.once;
        EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_RequestWtBTScale, &once), PvTrue);
        EXPECT_EQ(lastWritten(), (Bytes{7, 0, c.code, 0, 0, 0}));
    }
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SwitchUnitBTScale, uint8_t(0x5B)), PvTrue);
    EXPECT_EQ(lastWritten(), (Bytes{7, 0, 0x5B, 0, 0, 0}));
}

TEST_F(CommandFixture, AutoOffMinutesStayInTheImage) {
    plug(u"BT Adapter", 0x701, 0x100, 65);
    // 0 minutes is written as 5, while 30 goes out as 30.
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SetAutoOffBTScale, uint8_t(0)), PvTrue);
    EXPECT_EQ(lastWritten(8), (Bytes{7, 0, 0x7E, 0, 0, 0, 0, 5}));
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_SetAutoOffBTScale, uint8_t(30)), PvTrue);
    EXPECT_EQ(lastWritten(8), (Bytes{7, 0, 0x7E, 0, 0, 0, 0, 30}));
    PvBool once = PvFalse;
    EXPECT_EQ(boolean(&pimvelle::OrbekUSBScale::Orbek_RequestWtBTScale, &once), PvTrue);
    // The whole 65-byte image goes out; bytes 6 and 7 keep the auto-off command's values.
    ASSERT_EQ(device->written.back().size(), 65u);
    Bytes expected(65, 0);
    expected[0] = 7;
    expected[2] = 0x01;
    expected[7] = 30;
    EXPECT_EQ(device->written.back(), expected);
}

TEST_F(CommandFixture, BatteryLevel) {
    plug(u"BT Adapter", 0x701);
    // Each write gets two reads, a weight and then the battery reply. The level comes from the
    // battery reply's last byte, 200, after the first pass read only the weight.
    device->responder = [](const Bytes&) {
        return std::vector<FakeRead>{FakeRead::bytes({3, 1, 0x52, 0, 0, 0, 0, 1}),
                                     FakeRead::bytes({3, 0, 0xFF, 0, 0, 0, 0, 200})};
    };
    int16_t level = -5;
    EXPECT_EQ(scale->Orbek_ReadBatBTScale(&level), PV_S_OK);
    EXPECT_EQ(level, 200); // the first pass read the weight, the second the battery reply
    EXPECT_EQ(lastWritten(8), (Bytes{7, 0, 0x7D, 0, 0, 0, 0, 0}));
}

TEST_F(CommandFixture, BatteryZeroWhileOnlyWeightsCome) {
    plug(u"BT Adapter", 0x701);
    // Only weights arrive: five passes, each one write and one read, end with level 0.
    device->responder = [](const Bytes&) {
        return std::vector<FakeRead>{FakeRead::bytes({3, 1, 0x52, 0, 0, 0, 0, 1})};
    };
    int16_t level = -5;
    EXPECT_EQ(scale->Orbek_ReadBatBTScale(&level), PV_S_OK);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(device->written.size(), 5u);
    EXPECT_EQ(device->readCount, 5);
}

TEST_F(CommandFixture, TurnOffGivesAnEmptyVariantEvenWithoutDevice) {
    plug(u"BT Adapter", 0x701);
    pimvelle::PvVariant v;
    EXPECT_EQ(scale->Orbek_TurnOffBTScale(&v), PV_S_OK);
    EXPECT_EQ(lastWritten(), (Bytes{7, 0, 0x7F, 0, 0, 0}));
    // After the disconnect there is no handle, so the second turn-off makes no write attempt. It
    // still answers PV_S_OK with an empty variant.
    scale->DisconnectUSBScale();
    const int before = device->writeAttempts;
    EXPECT_EQ(scale->Orbek_TurnOffBTScale(&v), PV_S_OK);
    EXPECT_EQ(v.kind, pimvelle::PvVariant::Kind::Empty);
    EXPECT_EQ(device->writeAttempts, before); // no handle: five sends that reach nothing
}

TEST_F(CommandFixture, CommandsBeforeAnySearchFailWithAnIndexError) {
    // No plug and no search: the command fails with PV_E_INDEX and still sets the answer to
    // PvFalse.
    PvBool r = 7;
    EXPECT_EQ(scale->Orbek_SwitchUnitBTScale(0x52, &r), pimvelle::PV_E_INDEX);
    EXPECT_EQ(r, PvFalse);
}

} // namespace corvane::test
