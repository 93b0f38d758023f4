// The scale object's device search, listing, device strings and report transport, on the
// scripted HID transport.
#include "ScaleFixture.h"
#include "tests/support/RowName.h"

namespace corvane::test {

using hid::FakeRead;
using pimvelle::PV_E_INDEX;
using pimvelle::PV_E_POINTER;
using pimvelle::PV_S_OK;
using pimvelle::PvBool;
using pimvelle::PvFalse;
using pimvelle::PvTrue;

using SearchTest = ScaleFixture;

// A fresh object, before any search, answers every text query with an empty string and reports no
// adapter.
TEST_F(SearchTest, NewObjectAnswersEmptyTexts) {
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDeviceVID), "");
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDevicePID), "");
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetScaleName), "");
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetScaleSerialNumber), "");
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_FindAllScaleSN), "");
    // 7 is neither PvTrue nor PvFalse, so the check below proves that the call wrote the flag
    // rather than leaving it as it was.
    PvBool bt = 7;
    EXPECT_EQ(scale->Orbek_IsBTScale(&bt), PV_S_OK);
    EXPECT_EQ(bt, PvFalse);
}

TEST_F(SearchTest, NullResultIsRefused) {
    // Both the text query and the search refuse a null result pointer with PV_E_POINTER instead of
    // writing through it.
    EXPECT_EQ(scale->Orbek_GetScaleName(nullptr), PV_E_POINTER);
    EXPECT_EQ(scale->Orbek_FindUSBScale("", nullptr), PV_E_POINTER);
}

// One search scenario: the devices the fake transport enumerates, in this order, the serial asked
// for, and the outcome expected.
struct SearchCase {
    const char* name;
    std::vector<std::tuple<uint16_t, uint16_t, std::u16string>> devices; // vid, pid, serial
    std::string wanted;
    bool found;
    int opened; // index of the device left open, -1 for none
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchRuleTest : public ScaleFixture, public ::testing::WithParamInterface<SearchCase> {};

// Each row checks the search result, which device (if any) is still held open, and that scaleOpen
// agrees with the result.
TEST_P(SearchRuleTest, TakesTheFirstMatchingDevice) {
    const SearchCase& c = GetParam();
    for (const auto& [vid, pid, sn] : c.devices)
        transport->add(vid, pid, sn);
    EXPECT_EQ(find(c.wanted), c.found);
    for (size_t i = 0; i < c.devices.size(); ++i) {
        // One device handle and one reader handle on the device found; nothing else opened.
        EXPECT_EQ(transport->devices()[i]->openHandles, int(i) == c.opened ? 2 : 0) << "device " << i;
        // opens counts every open ever made, unlike openHandles, so 2 here also shows that no
        // device was opened and then closed again during the search.
        EXPECT_EQ(transport->devices()[i]->opens, int(i) == c.opened ? 2 : 0) << "device " << i;
    }
    EXPECT_EQ(scale->scaleOpen(), c.found);
}

// One character more than the 25 that the serial number text keeps; see
// SerialNumberHasAtMost25Characters.
const std::u16string LongSerial = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"; // 26 characters

// Devices of vendor 0x7B7C match whatever serial is wanted. Vendor 0x1446 matches only with
// product 0x6A73 and, when a serial is wanted, only that exact serial, case included. A
// 26-character wanted serial never matches, even when the device carries the same one. In
// KeyboardSkippedUnopened the foreign keyboard is passed over without being opened, and the device
// at index 1 is the one kept open.
INSTANTIATE_TEST_SUITE_P(
    Rules, SearchRuleTest,
    ::testing::Values(SearchCase{"TwoOrbekFirstWins", {{0x7B7C, 0x100, u"S1"}, {0x7B7C, 0x200, u"S2"}}, "", true, 0},
                      SearchCase{"PartnerSerialMatches", {{0x1446, 0x6A73, u"A1"}}, "A1", true, 0},
                      SearchCase{"PartnerOtherSerial", {{0x1446, 0x6A73, u"A1"}}, "A2", false, -1},
                      SearchCase{"PartnerSerialCase", {{0x1446, 0x6A73, u"A1"}}, "a1", false, -1},
                      SearchCase{"PartnerAnySerialWhenNoneWanted", {{0x1446, 0x6A73, u"A1"}}, "", true, 0},
                      SearchCase{"OrbekWhateverSerial", {{0x7B7C, 0x100, u"S1"}}, "XYZ", true, 0},
                      SearchCase{"PartnerOtherProduct", {{0x1446, 0x6A74, u"A1"}}, "", false, -1},
                      SearchCase{
                          "LongWantedSerial", {{0x1446, 0x6A73, LongSerial}}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", false, -1},
                      SearchCase{"KeyboardSkippedUnopened", {{0x046D, 0xC31C, u""}, {0x7B7C, 0x701, u""}}, "", true, 1},
                      SearchCase{"NothingPresent", {}, "", false, -1}),
    RowName());

// kit and bt are the loadCellKit and btScale flags expected for a device of vendor 0x7B7C with
// this product id.
struct ClassCase {
    const char* name;
    uint16_t pid;
    bool kit, bt;
};

void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceClassTest : public ScaleFixture, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(DeviceClassTest, ProductIdClassesTheMakersDevice) {
    transport->add(0x7B7C, GetParam().pid);
    ASSERT_TRUE(find());
    EXPECT_EQ(scale->loadCellKit(), GetParam().kit);
    EXPECT_EQ(scale->btScale(), GetParam().bt);
}

// Kit product ids form the closed range 0x300 to 0x320, so the rows probe one id below and one
// above each end; 0x701 is the adapter.
INSTANTIATE_TEST_SUITE_P(ProductIds, DeviceClassTest,
                         ::testing::Values(ClassCase{"BelowKits", 0x2FF, false, false},
                                           ClassCase{"FirstKit", 0x300, true, false},
                                           ClassCase{"LastKit", 0x320, true, false},
                                           ClassCase{"PastKits", 0x321, false, false},
                                           ClassCase{"BluetoothAdapter", 0x701, false, true}),
                         RowName());

// The vendor and product ids are kept as decimal text past a disconnect: 0x1446 reads "5190" and
// 0x6A73 reads "27251".
TEST_F(SearchTest, VendorAndProductTextsSurviveDisconnect) {
    transport->add(0x1446, 0x6A73, u"A1", u"Scale", 0x0102);
    ASSERT_TRUE(find());
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDeviceVID), "5190");
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDevicePID), "27251");
    EXPECT_EQ(scale->versionNumber(), 0x0102);
    EXPECT_EQ(scale->DisconnectUSBScale(), PV_S_OK);
    EXPECT_EQ(transport->openHandles(), 0);
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDeviceVID), "5190");
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDevicePID), "27251");
    // The device strings need the handle: released, they read as empty.
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetScaleName), "");
}

// Ids print as signed 16-bit values: 0x7B7C gives 31612 and 0x701 gives 1793, but 0x8001 gives
// -32767.
TEST_F(SearchTest, OrbekIdsReadAsSignedNumbers) {
    transport->add(0x7B7C, 0x701);
    ASSERT_TRUE(find());
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDeviceVID), "31612");
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDevicePID), "1793");
    // Vendor 0x1446 with a product other than 0x6A73 does not match, so the second search lands on
    // the new 0x8001 device.
    transport->devices()[0]->info.vendorId = 0x1446;
    transport->add(0x7B7C, 0x8001);
    ASSERT_TRUE(find());
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDevicePID), "-32767");
}

// The overload without a serial behaves as a search with an empty serial, which any partner device
// of the right product matches.
TEST_F(SearchTest, FindWithoutArgumentIsFindWithEmptySerial) {
    transport->add(0x1446, 0x6A73, u"A1");
    PvBool r = 0;
    EXPECT_EQ(scale->Orbek_FindUSBScale(&r), PV_S_OK);
    EXPECT_EQ(r, PvTrue);
    EXPECT_EQ(scale->scaleSN(), ""); // no serial number asked for, none read
}

TEST_F(SearchTest, SecondFindKeepsOneDeviceAndOneReaderHandle) {
    transport->add(0x7B7C, 0x100);
    ASSERT_TRUE(find());
    ASSERT_TRUE(find());
    // The second search releases the handles of the first, so the count stays at 2 instead of
    // growing to 4.
    EXPECT_EQ(transport->openHandles(), 2);
}

TEST_F(SearchTest, FailedSearchKeepsThePreviousReaderAndLengths) {
    // Input and output report lengths of 6 and 9, as declared by the fake device.
    auto d = transport->add(0x7B7C, 0x100, u"", u"", 0x100, 6, 9);
    ASSERT_TRUE(find());
    d->info.vendorId = 0x1234; // no longer one of ours
    EXPECT_FALSE(find());
    // The failed search drops the device handle and the id texts, but keeps the reader handle and
    // both report lengths from the earlier search.
    EXPECT_FALSE(scale->hasDeviceHandle());
    EXPECT_TRUE(scale->hasReaderHandle());
    EXPECT_EQ(scale->inputReportLength(), 6);
    EXPECT_EQ(scale->outputReportLength(), 9);
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDeviceVID), "");
}

// A device whose open fails is skipped and the search moves on to the next one; that device's
// product 0x200 reads "512".
TEST_F(SearchTest, DeviceThatCannotBeOpenedDoesNotMatch) {
    transport->add(0x7B7C, 0x100)->openFails = true;
    transport->add(0x7B7C, 0x200);
    ASSERT_TRUE(find());
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetDevicePID), "512");
}

TEST_F(SearchTest, ListingGivesSerialsLastEnumeratedFirst) {
    transport->add(0x7B7C, 0x100, u"S1");
    transport->add(0x046D, 0xC31C, u"KB");
    transport->add(0x1446, 0x6A73, u"S2");
    // Each matching serial is followed by '-', and a later device's serial goes in front, so S1
    // then S2 gives "S2-S1-"; the keyboard of vendor 0x046D is left out.
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_FindAllScaleSN), "S2-S1-");
    // The last device examined matched: it stays open (device handle only); the keyboard was
    // never opened.
    EXPECT_EQ(transport->devices()[2]->openHandles, 1);
    EXPECT_EQ(transport->devices()[0]->openHandles, 0);
    EXPECT_EQ(transport->devices()[1]->opens, 0);
    EXPECT_TRUE(scale->scaleOpen());
}

// The adapter flag set by a search outlives the disconnect. A later listing resets it, even though
// the adapter's serial is among those listed.
TEST_F(SearchTest, ListingLeavesTheFlagsOfTheLastDeviceAndNeverTheAdapterFlag) {
    transport->add(0x7B7C, 0x701, u"BT");
    ASSERT_TRUE(find());
    PvBool bt = 0;
    scale->DisconnectUSBScale();
    ASSERT_EQ(scale->Orbek_IsBTScale(&bt), PV_S_OK);
    EXPECT_EQ(bt, PvTrue); // kept after a disconnect
    transport->add(0x7B7C, 0x310, u"KIT");
    transport->add(0x1234, 0x1, u"X");
    // BT and KIT match and X does not; the order is again last enumerated first.
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_FindAllScaleSN), "KIT-BT-");
    ASSERT_EQ(scale->Orbek_IsBTScale(&bt), PV_S_OK);
    EXPECT_EQ(bt, PvFalse);
    EXPECT_FALSE(scale->scaleOpen()); // the last device examined did not match
    EXPECT_EQ(transport->openHandles(), 0);
    EXPECT_FALSE(scale->hasReaderHandle());
}

TEST_F(SearchTest, ListingWithNoDeviceOfTheMakerIsEmpty) {
    transport->add(0x046D, 0xC31C, u"KB");
    // When only foreign devices are present the listing is an empty string, with no '-' at all.
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_FindAllScaleSN), "");
}

struct TextCase {
    const char* name;
    std::u16string product;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceTextTest : public ScaleFixture, public ::testing::WithParamInterface<TextCase> {};

// The product text keeps the low byte of each UTF-16 unit, stops at the first unit whose low byte
// is zero, and holds at most 64 bytes.
TEST_P(DeviceTextTest, ProductTextIsTheLowBytesUpToTheFirstZero) {
    auto d = transport->add(0x7B7C, 0x100, u"", GetParam().product);
    ASSERT_TRUE(find());
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetScaleName), GetParam().expected);
}

// U+0100 has a low byte of zero, so the text ends before it. U+0141 has a low byte of 0x41, which
// reads as 'A'. U+00E9 stays as the single byte 0xE9. The literal is split so that the hex escape
// does not swallow the 'c' after it.
INSTANTIATE_TEST_SUITE_P(Texts, DeviceTextTest,
                         ::testing::Values(TextCase{"Plain", u"Scale 10kg", "Scale 10kg"},
                                           TextCase{"StopsAtU0100", u"Scale\u0100more", "Scale"},
                                           TextCase{"LowByteOfWideCharacter", u"A\u0141B", "AAB"},
                                           TextCase{"Latin1Kept", u"Pr\u00e9cis",
                                                    std::string("Pr\xe9"
                                                                "cis")},
                                           TextCase{"AtMost64", std::u16string(80, u'x'), std::string(64, 'x')}),
                         RowName());

TEST_F(SearchTest, SerialNumberHasAtMost25Characters) {
    auto d = transport->add(0x7B7C, 0x100, LongSerial);
    ASSERT_TRUE(find());
    // The 26-character serial is cut to its first 25 characters, ending at 'Y'.
    EXPECT_EQ(text(&pimvelle::OrbekUSBScale::Orbek_GetScaleSerialNumber), "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

// ---- Reading and sending reports ----

using TransportTest = ScaleFixture;

// The fake device declares 6-byte input reports, and receive hands back exactly the queued report
// of that length.
TEST_F(TransportTest, ReadGivesTheNextReportWithItsLength) {
    auto d = transport->add(0x7B7C, 0x100, u"", u"", 0x100, 6, 8);
    d->reads.push_back(FakeRead::bytes({3, 4, 2, 0, 0x2C, 1}));
    ASSERT_TRUE(find());
    ASSERT_TRUE(receive());
    EXPECT_EQ(scale->inputReport(), (Bytes{3, 4, 2, 0, 0x2C, 1}));
    EXPECT_TRUE(scale->scaleOpen());
}

// With no report queued, the read waits 5000 ms once; after that the scale counts as closed and
// every handle is released.
TEST_F(TransportTest, SilentDeviceTimesOutAfterFiveSecondsAndIsReleased) {
    auto d = transport->add(0x7B7C, 0x100);
    ASSERT_TRUE(find());
    EXPECT_FALSE(receive());
    EXPECT_EQ(d->readTimeouts, (std::vector<int>{5000}));
    EXPECT_FALSE(scale->scaleOpen());
    EXPECT_EQ(transport->openHandles(), 0);
    // The next read fails at once: the reader handle is gone.
    EXPECT_FALSE(receive());
    // The second receive never reaches the device: there is no further wait and no further read.
    EXPECT_EQ(d->readTimeouts.size(), 1u);
    EXPECT_EQ(d->readCount, 1);
}

// A failed read ends without any timeout wait and closes the scale, instead of giving a report of
// zeros.
TEST_F(TransportTest, FailedReadIsNeverAReportOfZeros) {
    auto d = transport->add(0x7B7C, 0x100, u"", u"", 0x100, 6, 8);
    d->reads.push_back(FakeRead::failure());
    ASSERT_TRUE(find());
    EXPECT_FALSE(receive());
    EXPECT_TRUE(d->readTimeouts.empty());
    EXPECT_FALSE(scale->scaleOpen());
}

TEST_F(TransportTest, UnpluggedDeviceFailsAtOnce) {
    auto d = transport->add(0x7B7C, 0x100);
    ASSERT_TRUE(find());
    // Once the device is marked absent, the next read fails without waiting and both handles are
    // released.
    d->present = false;
    EXPECT_FALSE(receive());
    EXPECT_TRUE(d->readTimeouts.empty());
    EXPECT_EQ(transport->openHandles(), 0);
}

TEST_F(TransportTest, ReadAfterDisconnectFailsAtOnce) {
    auto d = transport->add(0x7B7C, 0x100);
    ASSERT_TRUE(find());
    scale->DisconnectUSBScale();
    EXPECT_FALSE(receive());
    // After a disconnect the device is never read.
    EXPECT_EQ(d->readCount, 0);
}

// With no device ever found there is no report length, so both directions throw ScaleError with
// PV_E_INDEX. ADD_FAILURE runs only if the call returns normally.
TEST_F(TransportTest, ReadOrSendBeforeAnyDeviceFoundIsAnIndexError) {
    try {
        receive();
        ADD_FAILURE() << "read without a report length";
    } catch (const pimvelle::ScaleError& e) {
        EXPECT_EQ(e.status, PV_E_INDEX);
    }
    try {
        send();
        ADD_FAILURE() << "send without a report length";
    } catch (const pimvelle::ScaleError& e) {
        EXPECT_EQ(e.status, PV_E_INDEX);
    }
}

TEST_F(TransportTest, SendWritesTheFirstOutputLengthBytesOfTheImage) {
    auto d = transport->add(0x7B7C, 0x100, u"", u"", 0x100, 8, 9);
    ASSERT_TRUE(find());
    auto& image = pimvelle::OrbekUSBScaleTestAccess::image(*scale);
    // Filling the image with its own indices shows which bytes are sent: with an output length of
    // 9, bytes 0 to 8.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i);
    EXPECT_TRUE(send());
    ASSERT_EQ(d->written.size(), 1u);
    EXPECT_EQ(d->written[0], (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // A failing write makes send return false, and so does a send after a disconnect.
    d->failNextWrites = 1;
    EXPECT_FALSE(send());
    scale->DisconnectUSBScale();
    EXPECT_FALSE(send());
}

// An output length of 66 throws before anything is written, while 65 sends, so 65 is the longest
// output report send accepts.
TEST_F(TransportTest, OutputReportLongerThanTheImageIsAnIndexError) {
    transport->add(0x7B7C, 0x100, u"", u"", 0x100, 8, 66);
    ASSERT_TRUE(find());
    EXPECT_THROW(send(), pimvelle::ScaleError);
    auto* d = transport->devices()[0].get();
    EXPECT_TRUE(d->written.empty());
    transport->add(0x7B7C, 0x100, u"", u"", 0x100, 8, 65);
    // Moving the first device to another vendor makes the search pick the second device, whose
    // output length is 65.
    d->info.vendorId = 0x1234;
    ASSERT_TRUE(find());
    EXPECT_TRUE(send());
}

} // namespace corvane::test
