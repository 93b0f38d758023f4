#pragma once
// A scripted HID transport for tests: devices with their identity, strings and report lengths,
// a queue of what each read gives (a report, silence, a failure), a responder that answers
// written reports as a device does, failing writes, unplugging, and a record of every report
// written and of the handles open. Reads never really wait: a silent device answers TimedOut at
// once and the time-out asked for is recorded.
#include "scalelib/hid/HidTransport.h"

#include <deque>
#include <functional>

namespace hid {

struct FakeRead {
    ReadResult result = ReadResult::TimedOut;
    std::vector<uint8_t> report;
    static FakeRead bytes(std::vector<uint8_t> r) { return {ReadResult::Report, std::move(r)}; }
    static FakeRead silence() { return {ReadResult::TimedOut, {}}; }
    static FakeRead failure() { return {ReadResult::Failed, {}}; }
};

struct FakeHidDevice {
    HidDeviceInfo info;           // what enumeration lists
    std::u16string deviceProduct; // what the open device answers (defaults to info.product)
    std::u16string deviceSerial;  // (defaults to info.serialNumber)
    bool deviceStringsSet = false;
    int inputLength = 0;
    int outputLength = 0;
    int featureLength = 0;
    bool present = true;    // false: unplugged (not listed; open and every handle fail)
    bool openFails = false; // listed but cannot be opened (no permission)
    std::deque<FakeRead> reads;
    // When set, reads with an empty queue ask it; returning nothing means silence.
    std::function<std::vector<FakeRead>()> whenIdle;
    // Called with every written report; what it returns is queued for the next reads.
    std::function<std::vector<FakeRead>(const std::vector<uint8_t>&)> responder;
    int failNextWrites = 0; // that many writes fail before writes succeed again
    bool writesFail = false;

    // Record.
    std::vector<std::vector<uint8_t>> written;
    std::vector<int> readTimeouts;
    int writeAttempts = 0;
    int readCount = 0;
    int opens = 0;
    int openHandles = 0;
};

class FakeHidTransport : public HidTransport {
public:
    // Adds a device with path "/dev/hidraw<n>" (n counts from 0) and returns its script.
    std::shared_ptr<FakeHidDevice> add(uint16_t vendorId, uint16_t productId, const std::u16string& serial = u"",
                                       const std::u16string& product = u"", uint16_t release = 0x100,
                                       int inputLength = 8, int outputLength = 8);

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;

    int enumerations() const { return m_enumerations; }
    int openHandles() const;
    std::vector<std::shared_ptr<FakeHidDevice>>& devices() { return m_devices; }

private:
    std::vector<std::shared_ptr<FakeHidDevice>> m_devices;
    int m_enumerations = 0;
};

} // namespace hid
