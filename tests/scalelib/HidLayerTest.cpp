// The HID layer's own rules: report lengths from report descriptors, the report id byte put in
// front of unnumbered reports, and the real back end on a machine without any HID scale.
#include "scalelib/hid/HidapiTransport.h"
#include "scalelib/hid/ReportDescriptor.h"
#include "tests/support/RowName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvane::test {

using Bytes = std::vector<uint8_t>;

// A point-of-sale scale: feature report 1 (attributes), output report 2 (control: zero and tare
// bits with padding), input report 3 (scale data: status, unit, exponent, 16-bit weight).
const Bytes PosScaleDescriptor = {
    0x05, 0x8D, 0x09, 0x01, 0xA1, 0x01, // scale page, application
    0x85, 0x01, 0x09, 0x20, 0xA1, 0x02, // report 1: attributes
    0x09, 0x21, 0x15, 0x00, 0x25, 0xFF, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02, 0xC0, 0x85,
    0x02, 0x09, 0x80, 0xA1, 0x02, // report 2: control
    0x09, 0x81, 0x09, 0x82, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x02, 0x91, 0x02,
    0x75, 0x06, 0x95, 0x01, 0x91, 0x03, 0xC0, 0x85, 0x03, 0x09, 0x30, 0xA1, 0x02,       // report 3: scale data
    0x09, 0x70, 0x15, 0x00, 0x25, 0xFF, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,             // status
    0x09, 0x50, 0x81, 0x02,                                                             // weight unit
    0x09, 0x51, 0x81, 0x02,                                                             // exponent
    0x09, 0x40, 0x16, 0x00, 0x80, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02, // weight
    0xC0, 0xC0};

// A vendor-defined device with one unnumbered 64-byte input and output report.
const Bytes Vendor64Descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02, 0x15, 0x00, 0x26,
                                  0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x09, 0x03, 0x15, 0x00,
                                  0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0};

struct DescriptorCase {
    const char* name;
    Bytes descriptor;
    int input, output, feature;
    bool numbered, valid;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ReportDescriptorTest, GivesTheLongestReportOfEachKindWithItsIdByte) {
    const DescriptorCase& c = GetParam();
    const hid::ReportLengths r = hid::parseReportDescriptor(c.descriptor);
    EXPECT_EQ(r.input, c.input);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.feature, c.feature);
    EXPECT_EQ(r.numbered, c.numbered);
    EXPECT_EQ(r.valid, c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ReportDescriptorTest,
    ::testing::Values(
        DescriptorCase{"PosScale", PosScaleDescriptor, 6, 2, 2, true, true},
        DescriptorCase{"Vendor64", Vendor64Descriptor, 65, 65, 0, false, true},
        // Push keeps size 8 and count 4 for the output after the 16 x 16-bit input.
        DescriptorCase{"PushPop",
                       {0x75, 0x08, 0x95, 0x04, 0xA4, 0x75, 0x10, 0x95, 0x08, 0x81, 0x02, 0xB4, 0x91, 0x02},
                       17,
                       5,
                       0,
                       false,
                       true},
        // Two input reports: the longer one (id 2, 7 bytes) sets the length.
        DescriptorCase{"TwoInputs",
                       {0x75, 0x08, 0x85, 0x01, 0x95, 0x02, 0x81, 0x02, 0x85, 0x02, 0x95, 0x07, 0x81, 0x02},
                       8,
                       0,
                       0,
                       true,
                       true},
        // A long item is skipped whole.
        DescriptorCase{
            "LongItem", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}, 3, 0, 0, false, true},
        DescriptorCase{"Truncated", {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x26, 0xFF}, 3, 0, 0, false, false},
        DescriptorCase{"PopWithoutPush", {0xB4, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, 2, 0, 0, false, false},
        DescriptorCase{"Empty", {}, 0, 0, 0, false, true}),
    RowName());

struct NormaliseCase {
    const char* name;
    bool numbered;
    Bytes raw;
    size_t length;
    Bytes expected;
};

void PrintTo(const NormaliseCase& c, std::ostream* os) {
    *os << c.name;
}

class NormaliseInputReportTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseInputReportTest, ReportIdByteAlwaysInFront) {
    const NormaliseCase& c = GetParam();
    Bytes report(c.length, 0xEE);
    hid::HidapiTransport::normaliseInputReport(c.numbered, c.raw.data(), c.raw.size(), report.data(), report.size());
    EXPECT_EQ(report, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, NormaliseInputReportTest,
    ::testing::Values(
        NormaliseCase{"Numbered", true, {0x03, 0x04, 0x02, 0x00, 0x2C, 0x01}, 6, {0x03, 0x04, 0x02, 0x00, 0x2C, 0x01}},
        NormaliseCase{"Unnumbered", false, {0x03, 0x04, 0x02, 0x00, 0x2C}, 6, {0x00, 0x03, 0x04, 0x02, 0x00, 0x2C}},
        // A short report leaves the rest of the buffer as the caller set it.
        NormaliseCase{"UnnumberedShort", false, {0x07, 0x08}, 5, {0x00, 0x07, 0x08, 0xEE, 0xEE}},
        NormaliseCase{"NumberedLong", true, {1, 2, 3, 4}, 3, {1, 2, 3}}),
    RowName());

TEST(HidapiTransportTest, ReadsTheReportDescriptorOfAHidrawNodeFromSysfs) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("class/hidraw/hidraw3/device")));
    QFile f(root.filePath("class/hidraw/hidraw3/device/report_descriptor"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(Vendor64Descriptor.data()), qint64(Vendor64Descriptor.size()));
    f.close();
    const std::string sysfs = root.path().toStdString();
    EXPECT_EQ(hid::HidapiTransport::readReportDescriptor("/dev/hidraw3", sysfs), Vendor64Descriptor);
    EXPECT_TRUE(hid::HidapiTransport::readReportDescriptor("/dev/hidraw4", sysfs).empty());
    EXPECT_TRUE(hid::HidapiTransport::readReportDescriptor("/dev/../etc/passwd", sysfs).empty());
}

TEST(HidapiTransportTest, OpensNothingButHidrawNodes) {
    hid::HidapiTransport transport;
    // hidapi itself crashes on a node that is no hidraw device: the back end never hands it one.
    EXPECT_EQ(transport.open("/dev/null"), nullptr);
    EXPECT_EQ(transport.open("/tmp"), nullptr);
    EXPECT_EQ(transport.open("/dev/hidraw999"), nullptr);
    for (const hid::HidDeviceInfo& d : transport.enumerate()) // none on a test machine
        EXPECT_EQ(d.path.rfind("/dev/hidraw", 0), 0u);
}

} // namespace corvane::test
