#include "scalelib/hid/ScriptedHidTransport.h"

#include "scalelib/hid/HidapiTransport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hid {

namespace {

struct ScriptDevice {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::u16string manufacturer, product, serial;
    int inputLength = 8;
    int outputLength = 0;
    bool openFails = false;
    std::vector<std::vector<uint8_t>> reports;
};

std::u16string widen(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text)
        out.push_back(c);
    return out;
}

std::vector<ScriptDevice> parse(const std::string& text) {
    std::vector<ScriptDevice> devices;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const size_t end = line.find_first_of(" \t", start);
        const std::string key = line.substr(start, end - start);
        std::string rest = end == std::string::npos ? std::string() : line.substr(end + 1);
        std::istringstream words(rest);
        if (key == "device") {
            ScriptDevice d;
            unsigned vendor = 0, product = 0;
            words >> std::hex >> vendor >> product;
            d.vendorId = static_cast<uint16_t>(vendor);
            d.productId = static_cast<uint16_t>(product);
            devices.push_back(d);
            continue;
        }
        if (devices.empty())
            continue;
        ScriptDevice& d = devices.back();
        if (key == "manufacturer")
            d.manufacturer = widen(rest);
        else if (key == "product")
            d.product = widen(rest);
        else if (key == "serial")
            d.serial = widen(rest);
        else if (key == "input-length")
            words >> d.inputLength;
        else if (key == "output-length")
            words >> d.outputLength;
        else if (key == "no-open")
            d.openFails = true;
        else if (key == "report") {
            std::vector<uint8_t> bytes;
            unsigned byte = 0;
            while (words >> std::hex >> byte)
                bytes.push_back(static_cast<uint8_t>(byte));
            d.reports.push_back(std::move(bytes));
        }
    }
    return devices;
}

} // namespace

// The script and the devices it describes. The transport and every handle it opened share it, so
// it lives as long as any of them; the devices' idle reads reach it only while it lives.
struct ScriptedHidTransport::Script : std::enable_shared_from_this<Script> {
    std::string path;
    std::string text;
    bool read = false;
    std::vector<std::vector<uint8_t>> repeat; // each device's last report, repeated
    std::atomic<int> looks{0};                // times a waiting read looked at the script
    std::shared_ptr<FakeHidTransport> fake = std::make_shared<FakeHidTransport>();

    void refresh();
};

namespace {

// An open device of the script: the fake's handle, keeping the script alive while it is open.
class ScriptedHandle : public HidDevice {
public:
    ScriptedHandle(std::shared_ptr<const void> script, std::unique_ptr<HidDevice> handle)
        : m_script(std::move(script)), m_handle(std::move(handle)) {}

    int inputReportLength() const override { return m_handle->inputReportLength(); }
    int outputReportLength() const override { return m_handle->outputReportLength(); }
    int featureReportLength() const override { return m_handle->featureReportLength(); }
    bool productString(std::u16string* text) override { return m_handle->productString(text); }
    bool serialNumberString(std::u16string* text) override { return m_handle->serialNumberString(text); }
    ReadResult read(uint8_t* report, size_t length, int timeoutMs) override {
        return m_handle->read(report, length, timeoutMs);
    }
    bool write(const uint8_t* report, size_t length) override { return m_handle->write(report, length); }

private:
    std::shared_ptr<const void> m_script; // outlives m_handle
    std::unique_ptr<HidDevice> m_handle;
};

} // namespace

void ScriptedHidTransport::Script::refresh() {
    // A read on another thread refreshes too (see whenIdle below).
    std::lock_guard<std::recursive_mutex> lock(fake->mutex());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream now;
    if (in)
        now << in.rdbuf();
    if (read && now.str() == text)
        return;
    read = true;
    text = now.str();
    const std::vector<ScriptDevice> script = parse(text);
    // A device keeps its path while it stays in the file (by vendor, product and serial number),
    // so one left out and put back comes back where it was.
    auto& devices = fake->devices();
    std::vector<bool> listed(devices.size(), false);
    for (const ScriptDevice& s : script) {
        size_t i = 0;
        while (i < devices.size() &&
               (listed[i] || devices[i]->info.vendorId != s.vendorId || devices[i]->info.productId != s.productId ||
                devices[i]->info.serialNumber != s.serial))
            ++i;
        if (i == devices.size()) {
            fake->add(s.vendorId, s.productId, s.serial);
            listed.push_back(false);
            repeat.emplace_back();
            // The script is checked before each idle read that may wait, so a device left out of
            // it goes away under an open handle too; meanwhile the device sends its last report
            // again. Set once: a refresh from inside it must not replace it. It holds the script
            // weakly (the script holds the devices); a read's handle keeps the script alive.
            devices[i]->whenIdle = [weak = weak_from_this(), i]() -> std::vector<FakeRead> {
                const std::shared_ptr<Script> script = weak.lock();
                if (!script)
                    return {};
                ++script->looks;
                script->refresh();
                if (!script->fake->devices()[i]->present)
                    return {FakeRead::failure()};
                if (script->repeat[i].empty())
                    return {};
                return {FakeRead::bytes(script->repeat[i])};
            };
        }
        listed[i] = true;
        FakeHidDevice& d = *devices[i];
        d.info.manufacturer = s.manufacturer;
        d.info.product = s.product;
        d.inputLength = s.inputLength;
        d.outputLength = s.outputLength;
        d.openFails = s.openFails;
        d.present = true;
        d.silenceWaits = true;
        d.reads.clear();
        for (const std::vector<uint8_t>& report : s.reports)
            d.reads.push_back(FakeRead::bytes(report));
        repeat[i] = s.reports.empty() ? std::vector<uint8_t>() : s.reports.back();
    }
    for (size_t i = 0; i < devices.size(); ++i)
        if (!listed[i])
            devices[i]->present = false;
}

ScriptedHidTransport::ScriptedHidTransport(std::string scriptPath) : m_script(std::make_shared<Script>()) {
    m_script->path = std::move(scriptPath);
}

void ScriptedHidTransport::refresh() {
    m_script->refresh();
}

int ScriptedHidTransport::looks() const {
    return m_script->looks;
}

std::vector<HidDeviceInfo> ScriptedHidTransport::enumerate() {
    refresh();
    return m_script->fake->enumerate();
}

std::unique_ptr<HidDevice> ScriptedHidTransport::open(const std::string& path) {
    refresh();
    std::unique_ptr<HidDevice> handle = m_script->fake->open(path);
    if (!handle)
        return nullptr;
    return std::make_unique<ScriptedHandle>(m_script, std::move(handle));
}

std::shared_ptr<HidTransport> systemHidTransport() {
    const char* script = std::getenv(kFakeHidVariable);
    if (script && *script)
        return std::make_shared<ScriptedHidTransport>(script);
    return std::make_shared<HidapiTransport>();
}

} // namespace hid
