#include "channels/UsbScaleReader.h"

#include "channels/SerialSettings.h"
#include "channels/UsbLog.h"
#include "channels/UsbScaleThread.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/controls/ControlSet.h"
#include "scalelib/hid/HidTransport.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace corvane {

namespace {

constexpr uint32_t kGreen = 0x80FF80; // red 128, green 255, blue 128

// The HID interface class as the diagnostics name it ({4D1E55B2-F16F-11CF-88CB-001111000030}):
// three parts, then the last eight bytes one by one.
// The specific manufacturer's input box.
constexpr const char* kSpecificPrompt = "Specific Manufacturer:";
constexpr const char* kSeenPrompt = "Devices that did not match: ";
constexpr const char* kSpecificTitle = "USB Scale";

constexpr const char* kHidClassText = "4D1E55B2-F16F-11CF-88 CB 00 11 11 00 00 30 ";

// Scale makers (and postage services selling scales) whose manufacturer text marks a scale.
const char* const kScaleMakers[] = {
    "Mettler Toledo", "Mettler", "Pitney Bowes", "Pitney", "Fairbanks", "X.J.",
    "CHARDER",        "Pelouze", "SANFORD",      "DYMO",   "Endicia",
    "Stamps.com", // the second postage service, by its web domain
    "Orbek",
};

// A device text of the system (UTF-16) as the program's 8-bit text: NULs dropped, blanks
// trimmed; characters beyond 8 bits become "?" (the makers' texts are ASCII).
std::string deviceText(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c == 0)
            continue;
        out.push_back(c < 256 ? static_cast<char>(c) : '?');
    }
    return trimBlanks(out);
}

std::string hex2(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
    return buffer;
}

// Upper-case hexadecimal without leading zeros.
std::string hexNumber(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

// On the USB scale thread: the newest of the reports the system holds for the handle, read
// without waiting until none is left; with none waiting, the read waits up to timeoutMs for one.
// Bounded by what the system keeps, so a device that reports without pause cannot hold it here.
hid::ReadResult readNewest(hid::HidDevice& device, std::vector<uint8_t>& report, int timeoutMs) {
    std::vector<uint8_t> next(report.size());
    bool taken = false;
    for (int i = 0; i < UsbScaleReader::kQueuedReports; ++i) {
        std::fill(next.begin(), next.end(), 0);
        const hid::ReadResult result = device.read(next.data(), next.size(), 0);
        if (result == hid::ReadResult::Failed && !taken)
            return result;
        if (result != hid::ReadResult::Report)
            break;
        report.swap(next);
        taken = true;
    }
    if (taken)
        return hid::ReadResult::Report;
    return device.read(report.data(), report.size(), timeoutMs);
}

} // namespace

UsbScaleReader::UsbScaleReader(ControlSet& main, ProgramState& state, const Clock& clock, hid::HidTransport& hid,
                               UsbLog& log, UsbScaleThread& thread)
    : m_main(main), m_state(state), m_clock(clock), m_hid(hid), m_log(log), m_thread(thread),
      m_window(std::make_unique<ControlSet>()) {
    Control& timer = m_window->add("tmrContinuousDataCollect", Control::Kind::Timer);
    timer.setEnabled(false);
    timer.setInterval(kPollInterval);
    m_window->add("lstResults", Control::Kind::ListBox);
    m_window->add("INP_MANUFAC_SPECIFIC", Control::Kind::ComboBox);
}

UsbScaleReader::~UsbScaleReader() = default;

void UsbScaleReader::install() {
    m_main.get("SW_USB_SCALE").setHandler([this] { SW_USB_SCALE_Click(); });
    m_main.get("AFF_USBSCALE_STATUS").setHandler([this] { AFF_USBSCALE_STATUS_Change(); });
    m_main.get("AFF_MODEL").setEventHandler(Control::Event::DblClick, [this] { AFF_MODEL_DblClick(); });
    m_main.get("AFF_MANUFAC").setEventHandler(Control::Event::DblClick, [this] { AFF_MANUFAC_DblClick(); });
}

bool UsbScaleReader::manufacturerMatches(const std::string& manufacturer, const std::string& specific) {
    const std::string upper = upperAscii(manufacturer);
    for (const char* maker : kScaleMakers)
        if (upper.find(upperAscii(maker)) != std::string::npos)
            return true;
    const std::string prefix = upperAscii(trimBlanks(specific));
    return !prefix.empty() && upper.starts_with(prefix);
}

int UsbScaleReader::pollIntervalFrom(const std::string& entry) {
    const int64_t ms = roundHalfEven(readNumber(entry));
    return static_cast<int>(std::clamp<int64_t>(ms, 0, 65535));
}

void UsbScaleReader::setInput(bool on) {
    if (!on) {
        if (m_loaded)
            Form_Unload();
        return;
    }
    if (!m_loaded)
        Form_Load();
    m_window->get("tmrContinuousDataCollect").setEnabled(true);
}

void UsbScaleReader::Form_Load() {
    m_loaded = true;
    m_found = false;
    m_readEventMade = false;
    m_log.WRITE_USB_LOG("************************[ START SOFTWARE ]************************");
    InitScalePoll();
}

void UsbScaleReader::Form_Unload() {
    Control& timer = m_window->get("tmrContinuousDataCollect");
    timer.setEnabled(false);
    // A read in progress is not waited for: its result is dropped, and the handle it holds
    // closes when it ends.
    m_reads = std::make_shared<const int>(0);
    m_readPending = false;
    CloseScaleHandles();
    m_found = false;
    m_loaded = false;
    // Whatever switched the input off (its check box, the serial section's Enable box, another
    // port text), the Bluetooth adapter's weights stop with it.
    m_state.ORBEK_BT_FOUND = 0;
    if (m_hostStop)
        m_hostStop();
}

void UsbScaleReader::InitScalePoll() {
    Control& timer = m_window->get("tmrContinuousDataCollect");
    timer.setEnabled(false);
    timer.setInterval(kPollInterval);
}

void UsbScaleReader::CloseScaleHandles() {
    // One handle serves both the device texts and the reads; the two result entries stay, so the
    // log reads the same whichever handle a reader of it looks for.
    m_device.reset();
    LogApiCall("CloseHandle (HIDHandle)", true);
    LogApiCall("CloseHandle (ReadHandle)", true);
}

void UsbScaleReader::tmrContinuousDataCollect_Timer() {
    if (m_state.ORBEK_BT_FOUND == -1)
        return;
    PollScaleOnce();
}

void UsbScaleReader::PollScaleOnce() {
    if (m_readPending) // the poll before this one is still waiting for its read
        return;
    AddResultLine("");
    AddResultLine("***** HID Test Report *****");
    AddResultLine(m_clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString());
    if (!m_found)
        m_found = FindTheHid();
    if (m_found)
        ReadScaleReport(); // the list is trimmed once the read has ended
    else
        trimResults();
}

void UsbScaleReader::trimResults() {
    Control& list = m_window->get("lstResults");
    if (list.listCount() > kMaxListLines)
        for (int i = 0; i < 100; ++i)
            list.removeItem(1);
}

std::string UsbScaleReader::notFoundText() const {
    return "Not Found " + m_clock.now().toString(QStringLiteral("hh:mm:ss")).toStdString();
}

bool UsbScaleReader::FindTheHid() {
    m_found = false;
    m_lastDevice = false;
    m_device.reset();
    LogApiCall("GetHidGuid", true);
    AddResultLine(std::string("  GUID for system HIDs: ") + kHidClassText);
    const std::vector<hid::HidDeviceInfo> devices = m_hid.enumerate();
    LogApiCall("SetupDiClassDevs", true);

    Control& specific = m_window->get("INP_MANUFAC_SPECIFIC");
    const std::string kept = specific.text();
    specific.clear();
    specific.setText(kept);

    for (size_t index = 0; !m_lastDevice && !m_found; ++index) {
        if (index >= devices.size()) {
            LogApiCall("SetupDiEnumDeviceInterfaces", false);
            m_lastDevice = true;
            break;
        }
        const hid::HidDeviceInfo& info = devices[index];
        LogApiCall("SetupDiEnumDeviceInterfaces", true);
        AddResultLine("  DeviceInfoSet for device #" + std::to_string(index) + ": ");
        AddResultLine("  Device pathname: ");
        AddResultLine("    " + info.path);
        LogApiCall("HidD_GetAttributes", true);
        AddResultLine("  HIDD_ATTRIBUTES structure filled without error.");
        AddResultLine("  Vendor ID: " + std::to_string(info.vendorId));
        AddResultLine("  Product ID: " + std::to_string(info.productId));
        AddResultLine("  Version Number: " + std::to_string(info.releaseNumber));
        AddResultLine("-------------------------------------");
        const std::string manufacturer = deviceText(info.manufacturer);
        const std::string product = deviceText(info.product);
        AddResultLine("Manufacturer: " + manufacturer);
        AddResultLine("Model: " + product);
        if (upperAscii(product).find("ZELM BT") != std::string::npos) {
            handOver();
            return false;
        }
        AddResultLine("-------------------------------------");
        if (manufacturerMatches(manufacturer, specific.text())) {
            // Only a scale is opened; one that cannot be opened (no permission, gone) is passed
            // over without a change of the status or of the device texts shown.
            m_device = m_hid.open(info.path);
            LogApiCall("CreateFile", m_device != nullptr);
            if (m_device) {
                m_main.get("AFF_MANUFAC").setText(manufacturer);
                m_main.get("AFF_MODEL").setText(product);
                m_devicePath = info.path;
                m_usagePage = info.usagePage;
                m_usage = info.usage;
                m_found = true;
            }
        } else {
            specific.addItem(manufacturer);
            m_main.get("AFF_MANUFAC").setText("-----");
            m_main.get("AFF_MODEL").setText("-----");
            m_main.get("AFF_USBSCALE_STATUS").setText(notFoundText());
        }
    }
    LogApiCall("DestroyDeviceInfoList", true);
    if (m_found) {
        LogHidCaps();
        m_inputLength = m_device->inputReportLength();
        // The one handle also serves the reads, which wait with a time-out of their own; the
        // entries keep the log's steps of a found scale whole (read handle, then its wait object,
        // made once per load of the reader).
        LogApiCall("CreateFile, ReadHandle", true);
        if (!m_readEventMade) {
            m_readEventMade = true;
            LogApiCall("CreateEvent", true);
        }
        return true;
    }
    m_main.get("AFF_USBSCALE_STATUS").setText(notFoundText());
    AddResultLine(" Device not found.");
    return false;
}

void UsbScaleReader::handOver() {
    m_main.get("AFF_MANUFAC").setText("Orbek");
    m_main.get("AFF_MODEL").setText("ZELM BT USB Orbek");
    m_state.ORBEK_BT_FOUND = -1;
    if (m_handOver)
        m_handOver();
    m_log.WRITE_USB_LOG("***********************Orbek Bluetooth detected********************************");
    LogApiCall("DestroyDeviceInfoList", true);
}

void UsbScaleReader::LogHidCaps() {
    // The capabilities come from the device's report descriptor, read when it was opened.
    LogApiCall("HidD_GetPreparsedData", true);
    LogApiCall("HidP_GetCaps", true);
    AddResultLine("  Usage: " + hexNumber(m_usage));
    AddResultLine("  Usage Page: " + hexNumber(m_usagePage));
    AddResultLine("  Input Report Byte Length: " + std::to_string(m_device->inputReportLength()));
    AddResultLine("  Output Report Byte Length: " + std::to_string(m_device->outputReportLength()));
    AddResultLine("  Feature Report Byte Length: " + std::to_string(m_device->featureReportLength()));
    LogApiCall("HidD_FreePreparsedData", true);
}

void UsbScaleReader::ReadScaleReport() {
    std::vector<uint8_t> report(static_cast<size_t>(std::max(m_inputLength, 0)), 0);
    LogApiCall("ReadFile", m_device != nullptr);
    AddResultLine("waiting for ReadFile");
    if (!m_device) {
        finishRead(hid::ReadResult::Failed, std::move(report));
        return;
    }
    m_readPending = true;
    m_thread.run(
        [this, device = m_device, report = std::move(report)]() mutable -> UsbScaleThread::Done {
            // Device thread: only the handle and the buffer, nothing of the window.
            const hid::ReadResult result = readNewest(*device, report, kReadTimeout);
            return [this, result, report = std::move(report)]() mutable { finishRead(result, std::move(report)); };
        },
        m_reads);
}

void UsbScaleReader::finishRead(hid::ReadResult result, std::vector<uint8_t> report) {
    m_readPending = false;
    // A time-out is a wait that ended, not a failed one.
    LogApiCall("WaitForSingleObject", result != hid::ReadResult::Failed);
    if (result == hid::ReadResult::Report) {
        AddResultLine("ReadFile completed successfully.");
    } else {
        if (result == hid::ReadResult::TimedOut) {
            AddResultLine("Readfile timeout");
            AddResultLine("************ReadFile timeout*************");
            AddResultLine("CancelIO");
            LogApiCall("CancelIo", true);
        } else {
            AddResultLine("Readfile undefined error");
        }
        CloseScaleHandles();
        m_found = false;
        // What was not read stays zero.
        std::fill(report.begin(), report.end(), 0);
    }
    AddResultLine(" Report ID: " + std::to_string(report.empty() ? 0 : report[0]));
    AddResultLine(" Report Data RX:");
    std::string text;
    for (size_t i = 1; i < report.size(); ++i) {
        text += hex2(report[i]);
        AddResultLine(" " + hex2(report[i]));
    }
    if (!text.empty())
        m_main.get("AFF_USBRXHEX").setText(text);
    LogApiCall("ResetEvent", true);
    trimResults();
}

void UsbScaleReader::AddResultLine(const std::string& text) {
    if (m_main.value("SW_USB_LOG") == 0)
        return;
    m_window->get("lstResults").addItem(text);
    m_log.WRITE_USB_LOG(text);
}

void UsbScaleReader::LogApiCall(const std::string& name, bool ok) {
    AddResultLine("");
    AddResultLine(name);
    AddResultLine(std::string("  Result = ") +
                  (ok ? "The operation completed successfully." : "The operation failed."));
}

void UsbScaleReader::SW_USB_SCALE_Click() {
    if (m_main.value("SW_USB_SCALE") == 1) {
        Control& port = m_main.get("INP_COMMPORT");
        port.setText("USBSCALE");
        const uint32_t fault = m_main.get("ROUGE").backColor();
        port.setBackColor(fault);
        Control& status = m_main.get("AFF_USBSCALE_STATUS");
        status.setText("... Search Scale ...");
        status.setBackColor(fault);
        return;
    }
    m_main.get("INP_COMMPORT").setText("1");
    m_state.ORBEK_BT_FOUND = 0;
    if (m_hostStop)
        m_hostStop();
}

void UsbScaleReader::AFF_USBSCALE_STATUS_Change() {
    Control& status = m_main.get("AFF_USBSCALE_STATUS");
    const std::string upper = upperAscii(status.text());
    const bool fault = upper.find("SEARCH") != std::string::npos || upper.find("NOT FOUND") != std::string::npos;
    Control& mark = m_main.get("FLECHE_SERIAL");
    mark.setVisible(fault);
    mark.setTag(fault ? "1" : "0");
    const uint32_t colour = fault ? m_main.get("ROUGE").backColor() : kGreen;
    m_main.get("INP_COMMPORT").setBackColor(colour);
    status.setBackColor(colour);
}

void UsbScaleReader::AFF_MODEL_DblClick() {
    if (!m_dialogs)
        return;
    const std::string entry =
        m_dialogs->inputBox("Enter the Scale Polling value (from 1 to 1000)", "Test to change speed", "");
    m_window->get("tmrContinuousDataCollect").setInterval(pollIntervalFrom(entry));
}

void UsbScaleReader::AFF_MANUFAC_DblClick() {
    if (!m_dialogs)
        return;
    Control& specific = m_window->get("INP_MANUFAC_SPECIFIC");
    std::string seen;
    std::vector<std::string> listed;
    for (const std::string& item : specific.items()) {
        if (item.empty() || std::find(listed.begin(), listed.end(), item) != listed.end())
            continue;
        listed.push_back(item);
        seen += (seen.empty() ? "" : ", ") + item;
    }
    std::string prompt = kSpecificPrompt;
    if (!seen.empty())
        prompt += std::string("\n\n") + kSeenPrompt + seen;
    if (const std::optional<std::string> entry = m_dialogs->inputBoxOrCancel(prompt, kSpecificTitle, specific.text()))
        specific.setText(*entry);
}

} // namespace corvane
