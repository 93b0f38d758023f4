/*
 * Simulates HID devices in memory. FakeHidTransport keeps FakeHidDevice records, each given a
 * hidraw-style path from its index. enumerate lists the present ones, and open wraps one in a
 * FakeHandle. Writes are recorded and may queue replies from the device's responder. Reads take
 * queued replies in order, then ask whenIdle, and otherwise time out at once, or with silenceWaits
 * look again every 5 ms until the timeout. One recursive mutex, shared by the transport and its
 * handles, guards the device state, and counters such as opens, writeAttempts and readTimeouts
 * record what the calling code did.
 */
#include "scalelib/hid/FakeHidTransport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace hid {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// How often a waiting silent read looks again for something to read.
constexpr auto kSilenceStep = std::chrono::milliseconds(5);

class FakeHandle : public HidDevice {
public:
    // opens counts every open ever made, and openHandles counts those still alive. The destructor
    // takes one off openHandles, so FakeHidTransport::openHandles shows handles that were never
    // closed. The handle holds shared pointers to its device and mutex, so both stay alive after
    // the transport is gone.
    FakeHandle(std::shared_ptr<FakeHidDevice> device, std::shared_ptr<std::recursive_mutex> mutex)
        : m_device(std::move(device)), m_mutex(std::move(mutex)) {
        ++m_device->opens;
        ++m_device->openHandles;
    }
    ~FakeHandle() override { --m_device->openHandles; }

    // Report lengths are read without the lock.
    int inputReportLength() const override { return m_device->inputLength; }
    int outputReportLength() const override { return m_device->outputLength; }
    int featureReportLength() const override { return m_device->featureLength; }

    bool productString(std::u16string* text) override {
        Lock lock(*m_mutex);
        if (!m_device->present)
            return false;
        *text = m_device->deviceStringsSet ? m_device->deviceProduct : m_device->info.product;
        return true;
    }
    bool serialNumberString(std::u16string* text) override {
        Lock lock(*m_mutex);
        if (!m_device->present)
            return false;
        *text = m_device->deviceStringsSet ? m_device->deviceSerial : m_device->info.serialNumber;
        return true;
    }

    ReadResult read(uint8_t* report, size_t length, int timeoutMs) override {
        // readCount grows before the read and readsEnded after it, so another thread sees a read
        // in progress while readCount exceeds readsEnded.
        ++m_device->readCount;
        const ReadResult result = readOnce(report, length, timeoutMs);
        ++m_device->readsEnded;
        return result;
    }

    bool write(const uint8_t* report, size_t length) override {
        Lock lock(*m_mutex);
        FakeHidDevice& d = *m_device;
        ++d.writeAttempts;
        // Each attempt is counted, even one that fails. An absent device or writesFail fails every
        // write, while failNextWrites fails that many writes and then lets them through.
        if (!d.present || d.writesFail)
            return false;
        if (d.failNextWrites > 0) {
            --d.failNextWrites;
            return false;
        }
        std::vector<uint8_t> bytes(report, report + length);
        d.written.push_back(bytes);
        // The responder's replies join the back of the queue and answer later reads in order.
        if (d.responder) {
            for (auto& r : d.responder(bytes))
                d.reads.push_back(std::move(r));
        }
        return true;
    }

private:
    // What the device has for this read now: the next queued answer, else (for a read that may
    // wait) what whenIdle gives; none when it is silent.
    std::optional<FakeRead> next(int timeoutMs) {
        FakeHidDevice& d = *m_device;
        // An absent device gives the result of FakeRead::failure() on every read.
        if (!d.present)
            return FakeRead::failure();
        // whenIdle is asked only when the queue is empty and the read may wait, so a read with a
        // timeout of 0 never triggers it.
        if (d.reads.empty() && d.whenIdle && timeoutMs > 0) {
            for (auto& r : d.whenIdle())
                d.reads.push_back(std::move(r));
        }
        if (d.reads.empty())
            return std::nullopt;
        FakeRead answer = std::move(d.reads.front());
        d.reads.pop_front();
        return answer;
    }

    ReadResult readOnce(uint8_t* report, size_t length, int timeoutMs) {
        // A negative timeout counts as 0.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            {
                Lock lock(*m_mutex);
                std::optional<FakeRead> answer = next(timeoutMs);
                if (answer) {
                    // A queued TimedOut answer is recorded in readTimeouts like a real timeout.
                    if (answer->result == ReadResult::TimedOut)
                        m_device->readTimeouts.push_back(timeoutMs);
                    if (answer->result == ReadResult::Report)
                        std::memcpy(report, answer->report.data(), std::min(length, answer->report.size()));
                    return answer->result;
                }
                // Without silenceWaits a silent device times out at once, whatever timeoutMs is.
                // The requested timeout is still recorded.
                if (!m_device->silenceWaits || std::chrono::steady_clock::now() >= deadline) {
                    m_device->readTimeouts.push_back(timeoutMs);
                    return ReadResult::TimedOut;
                }
            }
            std::this_thread::sleep_for(kSilenceStep); // unlocked: the other thread goes on meanwhile
        }
    }

    std::shared_ptr<FakeHidDevice> m_device;
    std::shared_ptr<std::recursive_mutex> m_mutex;
};

} // namespace

std::shared_ptr<FakeHidDevice> FakeHidTransport::add(uint16_t vendorId, uint16_t productId,
                                                     const std::u16string& serial, const std::u16string& product,
                                                     uint16_t release, int inputLength, int outputLength) {
    Lock lock(*m_mutex);
    auto d = std::make_shared<FakeHidDevice>();
    // The path comes from the number of devices already added, so the first device is
    // "/dev/hidraw0" and paths stay unique.
    d->info.path = "/dev/hidraw" + std::to_string(m_devices.size());
    d->info.vendorId = vendorId;
    d->info.productId = productId;
    d->info.releaseNumber = release;
    d->info.serialNumber = serial;
    d->info.product = product;
    d->inputLength = inputLength;
    d->outputLength = outputLength;
    // Devices are never removed. A device disappears from enumerate and open when its present flag
    // is cleared.
    m_devices.push_back(d);
    return d;
}

std::vector<HidDeviceInfo> FakeHidTransport::enumerate() {
    Lock lock(*m_mutex);
    // Counts the enumerate calls.
    ++m_enumerations;
    std::vector<HidDeviceInfo> out;
    for (const auto& d : m_devices)
        if (d->present)
            out.push_back(d->info);
    return out;
}

std::unique_ptr<HidDevice> FakeHidTransport::open(const std::string& path) {
    Lock lock(*m_mutex);
    for (const auto& d : m_devices)
        if (d->info.path == path && d->present && !d->openFails)
            return std::make_unique<FakeHandle>(d, m_mutex);
    return nullptr;
}

int FakeHidTransport::openHandles() const {
    Lock lock(*m_mutex);
    int n = 0;
    for (const auto& d : m_devices)
        n += d->openHandles;
    return n;
}

} // namespace hid
