#pragma once
// A scripted HID transport for tests: devices with their identity, strings and report lengths,
// a queue of what each read gives (a report, silence, a failure), a responder that answers
// written reports as a device does, failing writes, unplugging, and a record of every report
// written and of the handles open. A silent device answers TimedOut at once and the time-out asked
// for is recorded, unless it is told to wait its time-out as a real device does (silenceWaits).
// The transport and its handles may be used from two threads (a search on one, a read on the
// other); the records a test reads while a read may run are atomic.
#include "scalelib/hid/HidTransport.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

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
    // When set, reads that may wait (a time-out above 0) ask it once the queue is empty: what it
    // returns is what the device sends meanwhile; nothing means silence.
    std::function<std::vector<FakeRead>()> whenIdle;
    // A silent read waits its whole time-out (asking whenIdle again every few milliseconds), as a
    // real device's does; otherwise it answers TimedOut at once.
    bool silenceWaits = false;
    // Called with every written report; what it returns is queued for the next reads.
    std::function<std::vector<FakeRead>(const std::vector<uint8_t>&)> responder;
    int failNextWrites = 0; // that many writes fail before writes succeed again
    bool writesFail = false;

    // Record.
    std::vector<std::vector<uint8_t>> written;
    std::vector<int> readTimeouts;
    int writeAttempts = 0;
    std::atomic<int> readCount{0};
    std::atomic<int> readsEnded{0};
    std::atomic<int> opens{0};
    std::atomic<int> openHandles{0};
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
    // Held by every call of the transport and its handles (but not while a silent read waits).
    std::recursive_mutex& mutex() { return *m_mutex; }

private:
    std::shared_ptr<std::recursive_mutex> m_mutex = std::make_shared<std::recursive_mutex>();
    std::vector<std::shared_ptr<FakeHidDevice>> m_devices;
    int m_enumerations = 0;
};

} // namespace hid
