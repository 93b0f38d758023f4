#pragma once
// The real HID back end: hidapi on hidraw. hidapi gives no report lengths and, for a device
// without numbered reports, no report id byte: the lengths come from the report descriptor in
// sysfs, and a 0x00 id byte is put in front of such a device's input reports.
#include "scalelib/hid/HidTransport.h"

namespace hid {

class HidapiTransport : public HidTransport {
public:
    HidapiTransport();
    ~HidapiTransport() override;
    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;

    // The report descriptor of a hidraw node (/dev/hidrawN), from
    // <sysfsRoot>/class/hidraw/hidrawN/device/report_descriptor; empty when unreadable.
    static std::vector<uint8_t> readReportDescriptor(const std::string& devicePath,
                                                     const std::string& sysfsRoot = "/sys");
    // Puts the missing report id byte (0x00) in front of a report read from a device without
    // numbered reports: raw holds rawLength bytes as hidraw gave them; report gets length bytes.
    static void normaliseInputReport(bool numbered, const uint8_t* raw, size_t rawLength, uint8_t* report,
                                     size_t length);
};

} // namespace hid
