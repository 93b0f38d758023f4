#include "scalelib/hid/FakeHidTransport.h"

#include <algorithm>
#include <cstring>

namespace hid {

namespace {

class FakeHandle : public HidDevice {
public:
    explicit FakeHandle(std::shared_ptr<FakeHidDevice> device) : m_device(std::move(device)) {
        ++m_device->opens;
        ++m_device->openHandles;
    }
    ~FakeHandle() override { --m_device->openHandles; }

    int inputReportLength() const override { return m_device->inputLength; }
    int outputReportLength() const override { return m_device->outputLength; }
    int featureReportLength() const override { return m_device->featureLength; }

    bool productString(std::u16string* text) override {
        if (!m_device->present)
            return false;
        *text = m_device->deviceStringsSet ? m_device->deviceProduct : m_device->info.product;
        return true;
    }
    bool serialNumberString(std::u16string* text) override {
        if (!m_device->present)
            return false;
        *text = m_device->deviceStringsSet ? m_device->deviceSerial : m_device->info.serialNumber;
        return true;
    }

    ReadResult read(uint8_t* report, size_t length, int timeoutMs) override {
        FakeHidDevice& d = *m_device;
        ++d.readCount;
        if (!d.present)
            return ReadResult::Failed;
        if (d.reads.empty() && d.whenIdle) {
            for (auto& r : d.whenIdle())
                d.reads.push_back(std::move(r));
        }
        if (d.reads.empty()) {
            d.readTimeouts.push_back(timeoutMs);
            return ReadResult::TimedOut;
        }
        FakeRead next = std::move(d.reads.front());
        d.reads.pop_front();
        if (next.result == ReadResult::TimedOut)
            d.readTimeouts.push_back(timeoutMs);
        if (next.result == ReadResult::Report)
            std::memcpy(report, next.report.data(), std::min(length, next.report.size()));
        return next.result;
    }

    bool write(const uint8_t* report, size_t length) override {
        FakeHidDevice& d = *m_device;
        ++d.writeAttempts;
        if (!d.present || d.writesFail)
            return false;
        if (d.failNextWrites > 0) {
            --d.failNextWrites;
            return false;
        }
        std::vector<uint8_t> bytes(report, report + length);
        d.written.push_back(bytes);
        if (d.responder) {
            for (auto& r : d.responder(bytes))
                d.reads.push_back(std::move(r));
        }
        return true;
    }

private:
    std::shared_ptr<FakeHidDevice> m_device;
};

} // namespace

std::shared_ptr<FakeHidDevice> FakeHidTransport::add(uint16_t vendorId, uint16_t productId,
                                                     const std::u16string& serial, const std::u16string& product,
                                                     uint16_t release, int inputLength, int outputLength) {
    auto d = std::make_shared<FakeHidDevice>();
    d->info.path = "/dev/hidraw" + std::to_string(m_devices.size());
    d->info.vendorId = vendorId;
    d->info.productId = productId;
    d->info.releaseNumber = release;
    d->info.serialNumber = serial;
    d->info.product = product;
    d->inputLength = inputLength;
    d->outputLength = outputLength;
    m_devices.push_back(d);
    return d;
}

std::vector<HidDeviceInfo> FakeHidTransport::enumerate() {
    ++m_enumerations;
    std::vector<HidDeviceInfo> out;
    for (const auto& d : m_devices)
        if (d->present)
            out.push_back(d->info);
    return out;
}

std::unique_ptr<HidDevice> FakeHidTransport::open(const std::string& path) {
    for (const auto& d : m_devices)
        if (d->info.path == path && d->present && !d->openFails)
            return std::make_unique<FakeHandle>(d);
    return nullptr;
}

int FakeHidTransport::openHandles() const {
    int n = 0;
    for (const auto& d : m_devices)
        n += d->openHandles;
    return n;
}

} // namespace hid
