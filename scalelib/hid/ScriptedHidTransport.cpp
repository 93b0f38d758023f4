#include "scalelib/hid/ScriptedHidTransport.h"

#include "scalelib/hid/HidapiTransport.h"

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

ScriptedHidTransport::ScriptedHidTransport(std::string scriptPath) : m_path(std::move(scriptPath)) {}

void ScriptedHidTransport::refresh() {
    // A read on another thread refreshes too (see whenIdle below).
    std::lock_guard<std::recursive_mutex> lock(m_fake->mutex());
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    if (m_read && text.str() == m_text)
        return;
    m_read = true;
    m_text = text.str();
    const std::vector<ScriptDevice> script = parse(m_text);
    // A device keeps its path while it stays in the file (by vendor, product and serial number),
    // so one left out and put back comes back where it was.
    auto& devices = m_fake->devices();
    std::vector<bool> listed(devices.size(), false);
    for (const ScriptDevice& s : script) {
        size_t i = 0;
        while (i < devices.size() && (listed[i] || devices[i]->info.vendorId != s.vendorId ||
                                      devices[i]->info.productId != s.productId || devices[i]->info.serialNumber != s.serial))
            ++i;
        if (i == devices.size()) {
            m_fake->add(s.vendorId, s.productId, s.serial);
            listed.push_back(false);
            m_repeat.emplace_back();
            // The script is checked before each idle read that may wait, so a device left out of
            // it goes away under an open handle too; meanwhile the device sends its last report
            // again. Set once: a refresh from inside it must not replace it.
            devices[i]->whenIdle = [this, i]() -> std::vector<FakeRead> {
                refresh();
                if (!m_fake->devices()[i]->present)
                    return {FakeRead::failure()};
                if (m_repeat[i].empty())
                    return {};
                return {FakeRead::bytes(m_repeat[i])};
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
        m_repeat[i] = s.reports.empty() ? std::vector<uint8_t>() : s.reports.back();
    }
    for (size_t i = 0; i < devices.size(); ++i)
        if (!listed[i])
            devices[i]->present = false;
}

std::vector<HidDeviceInfo> ScriptedHidTransport::enumerate() {
    refresh();
    return m_fake->enumerate();
}

std::unique_ptr<HidDevice> ScriptedHidTransport::open(const std::string& path) {
    refresh();
    return m_fake->open(path);
}

std::shared_ptr<HidTransport> systemHidTransport() {
    const char* script = std::getenv(kFakeHidVariable);
    if (script && *script)
        return std::make_shared<ScriptedHidTransport>(script);
    return std::make_shared<HidapiTransport>();
}

} // namespace hid
