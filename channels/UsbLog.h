#pragma once
// WRITE_USB_LOG: the USB scale log "C:\CorvaneP_USB_LOG.TXT". Each line is the date
// (DD-MM-YYYY), the time (hh:mm:ss) and the text, scrambled by CRYPT_TXT and ended by CR LF; the
// log decoder turns it back. The file is opened for each line and closed again; a failure loses
// the line and nothing else (the debugger list says so once while it fails). Only a regular file
// is written, through a link only when it is the user's own; a FIFO or a device at the name is
// never opened. Since some lines are written whatever the log switch says, the file
// is kept below kMaxBytes: a full file becomes "C:\CorvaneP_USB_LOG.OLD.TXT" (replacing the
// older one) and a new file starts.
#include <cstdint>
#include <string>

namespace corvane {

class Clock;
class DebugLog;
class Drive;

class UsbLog {
public:
    static constexpr const char* kPath = "C:\\CorvaneP_USB_LOG.TXT";
    static constexpr const char* kOlderPath = "C:\\CorvaneP_USB_LOG.OLD.TXT";
    static constexpr int64_t kMaxBytes = 10 * 1024 * 1024;

    // drive may be null (no log).
    UsbLog(const Drive* drive, const Clock& clock, int64_t maxBytes = kMaxBytes)
        : m_drive(drive), m_clock(clock), m_maxBytes(maxBytes) {}

    void setDebugLog(DebugLog* debug) { m_debug = debug; }
    void WRITE_USB_LOG(const std::string& text);

private:
    const Drive* m_drive;
    const Clock& m_clock;
    int64_t m_maxBytes;
    DebugLog* m_debug = nullptr;
    bool m_failing = false;
};

} // namespace corvane
