/*
 * Adapts hidapi on hidraw to the HidTransport and HidDevice interfaces. open() accepts only a
 * hidraw character device, reads that node's report descriptor from sysfs and parses it for report
 * lengths and numbering, then opens it with hidapi; the HidapiDevice it returns owns the
 * hid_device and closes it when destroyed. Reads pass through normaliseInputReport so an
 * unnumbered device's reports gain a leading 0x00 id, while writes hand the caller's id-first
 * report straight to hid_write. enumerate() copies hidapi's device list into HidDeviceInfo values,
 * converting its wide strings to UTF-16.
 */
#include "scalelib/hid/HidapiTransport.h"

#include "scalelib/hid/ReportDescriptor.h"

#include <hidapi/hidapi.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hid {

namespace {

class HidapiDevice : public HidDevice {
public:
    HidapiDevice(hid_device* device, ReportLengths lengths) : m_device(device), m_lengths(lengths) {}
    ~HidapiDevice() override { hid_close(m_device); }

    int inputReportLength() const override { return m_lengths.input; }
    int outputReportLength() const override { return m_lengths.output; }
    int featureReportLength() const override { return m_lengths.feature; }

    bool productString(std::u16string* text) override {
        return stringQuery(text, [this](wchar_t* b, size_t n) { return hid_get_product_string(m_device, b, n); });
    }
    bool serialNumberString(std::u16string* text) override {
        return stringQuery(text, [this](wchar_t* b, size_t n) { return hid_get_serial_number_string(m_device, b, n); });
    }

    // A zero-length buffer gives Failed without touching the device; otherwise hidapi reads into a
    // scratch buffer of the same length so the id byte can be put in front afterwards.
    ReadResult read(uint8_t* report, size_t length, int timeoutMs) override {
        if (length == 0)
            return ReadResult::Failed;
        std::vector<uint8_t> raw(length);
        // A negative count is a hidapi failure (device gone), 0 means nothing arrived within
        // timeoutMs, and any other count is the number of bytes hidraw gave.
        const int n = hid_read_timeout(m_device, raw.data(), raw.size(), timeoutMs);
        if (n < 0)
            return ReadResult::Failed;
        if (n == 0)
            return ReadResult::TimedOut;
        HidapiTransport::normaliseInputReport(m_lengths.numbered, raw.data(), size_t(n), report, length);
        return ReadResult::Report;
    }

    bool write(const uint8_t* report, size_t length) override {
        // hidapi takes the report id first and leaves out a 0x00 id for unnumbered devices.
        return length > 0 && hid_write(m_device, report, length) >= 0;
    }

private:
    // hidapi gets room for 255 wide characters, so the last of the 256 zeroed ones always ends the
    // text; a nonzero return means the query failed and text is left as it was.
    template <typename Query> static bool stringQuery(std::u16string* text, Query query) {
        wchar_t buffer[256] = {};
        if (query(buffer, 255) != 0)
            return false;
        *text = toUtf16(buffer);
        return true;
    }

    hid_device* m_device;
    ReportLengths m_lengths;
};

// Needs both the /dev/hidraw prefix and a character device that stat can find: a missing node, or
// a regular file at such a path, gives false.
bool isHidrawNode(const std::string& path) {
    struct stat st {};
    return path.rfind("/dev/hidraw", 0) == 0 && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

HidapiTransport::HidapiTransport() {
    hid_init();
}

HidapiTransport::~HidapiTransport() = default; // hid_exit would cut off other users in the process

std::vector<HidDeviceInfo> HidapiTransport::enumerate() {
    std::vector<HidDeviceInfo> out;
    // Vendor and product 0 ask hidapi for every HID device; each entry is copied out before the
    // list is freed, and a null path becomes an empty one.
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d; d = d->next) {
        HidDeviceInfo info;
        info.path = d->path ? d->path : "";
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.releaseNumber = d->release_number;
        info.serialNumber = toUtf16(d->serial_number);
        info.manufacturer = toUtf16(d->manufacturer_string);
        info.product = toUtf16(d->product_string);
        info.usagePage = d->usage_page;
        info.usage = d->usage;
        out.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return out;
}

std::unique_ptr<HidDevice> HidapiTransport::open(const std::string& path) {
    // hidapi 0.13 opens with O_CLOEXEC; it must only ever see hidraw nodes (it crashes on a path
    // that is not one).
    if (!isHidrawNode(path))
        return nullptr;
    // The descriptor is read before hid_open_path; an unreadable one parses as empty, which gives
    // all lengths 0 and numbered false.
    const ReportLengths lengths = parseReportDescriptor(readReportDescriptor(path));
    hid_device* device = hid_open_path(path.c_str());
    if (!device)
        return nullptr;
    return std::make_unique<HidapiDevice>(device, lengths);
}

std::vector<uint8_t> HidapiTransport::readReportDescriptor(const std::string& devicePath,
                                                           const std::string& sysfsRoot) {
    // Only the last path component is used, and it must start with hidraw and hold no "..":
    // /dev/hidraw3 reads /sys/class/hidraw/hidraw3/device/report_descriptor.
    const auto slash = devicePath.find_last_of('/');
    const std::string node = devicePath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (node.rfind("hidraw", 0) != 0 || node.find("..") != std::string::npos)
        return {};
    std::ifstream in(sysfsRoot + "/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Example: unnumbered, raw = {0x12, 0x34}, length 8 gives report {0x00, 0x12, 0x34} followed by
// five untouched bytes; at most length - 1 raw bytes fit after the id. Numbered reports are copied
// as given, cut to length.
void HidapiTransport::normaliseInputReport(bool numbered, const uint8_t* raw, size_t rawLength, uint8_t* report,
                                           size_t length) {
    if (length == 0)
        return;
    if (numbered) {
        std::memcpy(report, raw, std::min(rawLength, length));
    } else {
        report[0] = 0x00;
        std::memcpy(report + 1, raw, std::min(rawLength, length - 1));
    }
}

} // namespace hid
