#pragma once
// The HID seam: what the scale library and the program's USB scale reader need of HID devices.
// A real back end (HidapiTransport, hidraw through hidapi) and a scripted fake (FakeHidTransport)
// implement it.
//
// Contract:
// - enumerate() opens nothing: identities and strings come from the system's device list.
// - A report always starts with its report id byte, 0 for a device without numbered reports;
//   report lengths count that byte (the longest input or output report of the device's report
//   descriptor, 0 when it has none).
// - read() waits at most timeoutMs for one input report and says why it gave none: silence
//   (TimedOut) or a device that is gone or failing (Failed, at once, without waiting).
// - A device handle may outlive its transport: a read may still wait on the USB scale thread
//   when the transport goes (the program ending, the library's object released), so a handle
//   keeps alive whatever it uses (hidapi's handle needs nothing of its transport).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hid {

struct HidDeviceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t releaseNumber = 0; // the device's version number
    std::u16string serialNumber;
    std::u16string manufacturer;
    std::u16string product;
    // The usage of the device's top-level collection (0 when the system does not say).
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

enum class ReadResult { Report, TimedOut, Failed };

class HidDevice {
public:
    virtual ~HidDevice() = default;
    virtual int inputReportLength() const = 0;
    virtual int outputReportLength() const = 0;
    virtual int featureReportLength() const { return 0; }
    // The device's strings; false when the query fails (device gone).
    virtual bool productString(std::u16string* text) = 0;
    virtual bool serialNumberString(std::u16string* text) = 0;
    // Fills report[0..length) (report id first); bytes the device did not send stay as they were.
    virtual ReadResult read(uint8_t* report, size_t length, int timeoutMs) = 0;
    // Sends one output report, report id first; true when the system took it.
    virtual bool write(const uint8_t* report, size_t length) = 0;
};

class HidTransport {
public:
    virtual ~HidTransport() = default;
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // Opens a device for reading and writing (close-on-exec); null when it cannot be opened.
    virtual std::unique_ptr<HidDevice> open(const std::string& path) = 0;
};

// wchar_t texts of the system (UTF-32 here) as UTF-16 code units.
std::u16string toUtf16(const wchar_t* text);

} // namespace hid
