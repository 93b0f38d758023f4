#pragma once
// The USB HID scale reader F_USB_SCALE, a window the program loads but never shows: while the
// port text is "USBSCALE" its poll timer searches the HID devices for a scale (by the
// manufacturer text the device reports) or reads one input report from the scale found, and
// writes each report as hex digits into AFF_USBRXHEX, whose change runs the report decoder.
// The scale maker's Bluetooth adapter (product text "ZELM BT") is handed over to the scale
// library host. Also here: the selection switch SW_USB_SCALE, the status colours, the poll
// interval asked on a double click of the model label, and the diagnostics list with its
// scrambled log.
//
// Manufacturer and product texts come from the system's device list, which opens nothing; only
// a matching device is opened, once, for reading (close-on-exec, as every handle of the HID
// layer). The reads run on the USB scale thread, so a silent scale never holds up the window:
// each takes the newest report the system holds for the handle (a scale that reports faster than
// the polls is never read behind), or waits up to 1000 ms for one; the poll ticks that come while
// a read waits do nothing, and its result comes back to the window thread.
//
// Unloading (whatever switched the input off) also takes the Bluetooth adapter back from the
// scale library host and stops it; it does not wait for a read in progress, whose result is
// dropped (the handle closes when that read ends).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hid {
class HidDevice;
class HidTransport;
enum class ReadResult;
} // namespace hid

namespace corvane {

class Clock;
class ControlSet;
class Dialogs;
class UsbLog;
class UsbScaleThread;
struct ProgramState;

class UsbScaleReader {
public:
    static constexpr int kPollInterval = 200;
    static constexpr int kReadTimeout = 1000;
    static constexpr int kMaxListLines = 300;
    // The system keeps up to this many input reports for an open handle.
    static constexpr int kQueuedReports = 64;

    UsbScaleReader(ControlSet& main, ProgramState& state, const Clock& clock, hid::HidTransport& hid, UsbLog& log,
                   UsbScaleThread& thread);
    ~UsbScaleReader();
    UsbScaleReader(const UsbScaleReader&) = delete;
    UsbScaleReader& operator=(const UsbScaleReader&) = delete;

    // F_USB_SCALE's controls: tmrContinuousDataCollect, lstResults, INP_MANUFAC_SPECIFIC.
    ControlSet& window() { return *m_window; }
    // Connects SW_USB_SCALE's click, AFF_USBSCALE_STATUS's change and AFF_MODEL's double click.
    void install();
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    // Arms the scale library host's connect sequence (the hand-over); stops the host (the input
    // switched off).
    void setHandOver(std::function<void()> handOver) { m_handOver = std::move(handOver); }
    void setHostStop(std::function<void()> stop) { m_hostStop = std::move(stop); }

    // The port text selects the reader (true: loaded if needed and its poll timer on) or not
    // (false: unloaded).
    void setInput(bool on);
    bool loaded() const { return m_loaded; }
    bool found() const { return m_found; }
    // A read is on its way on the USB scale thread (its result not yet handled).
    bool readPending() const { return m_readPending; }

    void Form_Load();
    void Form_Unload();
    void tmrContinuousDataCollect_Timer();
    bool FindTheHid();
    // Starts one read; its result runs the rest of the poll on the window thread.
    void ReadScaleReport();

    void SW_USB_SCALE_Click();
    void AFF_USBSCALE_STATUS_Change();
    void AFF_MODEL_DblClick();
    // The reader window is never shown, so its specific manufacturer is asked here, on a double
    // click of the manufacturer label: the prompt lists the manufacturer texts that did not
    // match in the last search; a cancelled entry keeps the text.
    void AFF_MANUFAC_DblClick();

    // A manufacturer text names a scale maker (any case, anywhere), or begins with the specific
    // manufacturer text (trimmed, any case; an empty one accepts nothing).
    static bool manufacturerMatches(const std::string& manufacturer, const std::string& specific);
    // The poll interval an entry gives: its number rounded, kept within 0..65535 (0 stops).
    static int pollIntervalFrom(const std::string& entry);

private:
    void PollScaleOnce();
    void finishRead(hid::ReadResult result, std::vector<uint8_t> report);
    void trimResults();
    void AddResultLine(const std::string& text);
    void LogApiCall(const std::string& name, bool ok);
    void LogHidCaps();
    void CloseScaleHandles();
    void InitScalePoll();
    void handOver();
    std::string notFoundText() const;

    ControlSet& m_main;
    ProgramState& m_state;
    const Clock& m_clock;
    hid::HidTransport& m_hid;
    UsbLog& m_log;
    UsbScaleThread& m_thread;
    // The owner of the reads given to the thread; replaced to drop their results.
    std::shared_ptr<const int> m_reads = std::make_shared<const int>(0);
    bool m_readPending = false;
    Dialogs* m_dialogs = nullptr;
    std::unique_ptr<ControlSet> m_window;
    std::function<void()> m_handOver;
    std::function<void()> m_hostStop;
    bool m_loaded = false;
    bool m_found = false;
    bool m_lastDevice = false;
    bool m_readEventMade = false; // the read's wait object is listed once per load
    std::string m_devicePath;
    std::shared_ptr<hid::HidDevice> m_device; // a read in progress holds it too
    int m_inputLength = 0;
    uint16_t m_usagePage = 0; // of the scale found
    uint16_t m_usage = 0;
};

} // namespace corvane
