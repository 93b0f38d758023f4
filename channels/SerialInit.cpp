#include "channels/SerialInit.h"

#include "channels/SerialPort.h"
#include "config/CfgText.h"
#include "config/ConfigStore.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/RepAscii.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr int16_t kNoLimit = 9999;

// Clears the running mark however the pass ends.
class PassGuard {
public:
    explicit PassGuard(bool& running) : m_running(running) { m_running = true; }
    ~PassGuard() { m_running = false; }
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;

private:
    bool& m_running;
};

} // namespace

SerialInit::SerialInit(ControlSet& main, ProgramState& state, SerialPort& port)
    : m_main(main), m_state(state), m_port(port) {}

void SerialInit::install() {
    m_main.get("INP_INIT_DELAY").setHandler([this] { INP_INIT_DELAY_Change(); });
}

std::string SerialInit::filePath() const {
    return ConfigStore::instanceFolderOf(m_main) + "\\INIT_SERIAL.TXT";
}

bool SerialInit::fileExists() const {
    return m_drive && m_drive->exists(filePath());
}

bool SerialInit::B_INIT_SERIAL_Click() {
    if (m_passRunning || !fileExists())
        return false;
    // Read at once (the file is not held open while brace lines yield), as every file of the
    // drive is read: a FIFO or a device at the name is never waited for, a file past the bound is
    // not read. Either is told, once until the file changes, and no pass runs, as without a file.
    const FileRead read = readRegularFile(m_drive->toLocal(filePath()), kMaxCfgFileBytes);
    if (read.status != FileRead::Status::Read) {
        const std::string why = read.missing ? std::string() : qStringToAnsi(read.why);
        if (!why.empty() && why != m_toldRefusal)
            tellFileNotRead(m_debug, filePath(), why);
        m_toldRefusal = why;
        return false;
    }
    m_toldRefusal.clear();
    PassGuard guard(m_passRunning);
    for (std::string line : splitCfgLines(read.bytes)) {
        REP_ASCII(line);
        if (line.find('{') == std::string::npos) {
            if (!line.empty() && !m_port.output(line))
                return true;
        } else if (m_receiver) {
            m_receiver->GEST_RX_DATA(line, "ALL");
        }
    }
    return true;
}

void SerialInit::INP_INIT_DELAY_Change() {
    m_main.get("TIM_INIT").setTag("0");
}

void SerialInit::TIM_INIT_Timer() {
    const Control& box = m_main.get("INP_INIT_DELAY");
    if (!box.enabled())
        return;
    const double d = readNumber(box.tag().empty() ? box.text() : box.tag());
    if (d == 0 || m_state.INIT_COUNT == 0)
        return;
    Control& timer = m_main.get("TIM_INIT");
    bool sent = false;
    if (d > 0 && d < 1) {
        sent = B_INIT_SERIAL_Click();
        // An interval that would round to 0 ms runs at 1 ms: a timer at 0 would stop for good.
        const int ms = std::max(toWhole(d * 1000), 1);
        if (timer.interval() != ms)
            timer.setInterval(ms);
    } else {
        if (timer.interval() != 1000)
            timer.setInterval(1000);
        const int ticks = toWhole(readNumber(timer.tag())) + 1;
        timer.setTag(std::to_string(ticks));
        if (ticks >= d) {
            timer.setTag("0");
            sent = B_INIT_SERIAL_Click();
        }
    }
    // A pass skipped because another still runs does not count.
    if (!sent || m_state.INIT_COUNT == kNoLimit)
        return;
    if (m_state.INIT_COUNT > 0)
        --m_state.INIT_COUNT;
    if (m_state.INIT_COUNT == 0 && m_receiver) {
        std::string marker = "{SER_NB_END}";
        m_receiver->GEST_RX_DATA(marker, "BUT");
    }
}

void SerialInit::TIM_VIEW_INIT_SER_Timer() {
    // Asked every second: an absent file is looked for again only after its folder changed.
    const bool exists = m_drive && m_drive->existsPolled(filePath(), m_poll);
    m_main.get("B_INIT_SERIAL").setEnabled(exists);
    m_main.get("INP_INIT_DELAY").setEnabled(exists);
}

void SerialInit::B_HELP_SERIAL_Click() {
    if (!m_dialogs)
        return;
    // The path of this machine, where the user puts the file.
    const std::string path = m_drive ? qStringToAnsi(m_drive->toLocal(filePath())) : filePath();
    const char* const lines[] = {
        "If the file:",
        nullptr, // the path
        "",
        "is present, then the contents of this file will be sent:",
        "- At startup.",
        "- If you click to the button Initialization.",
        "- At interval of X seconde(s) (0 = disable).",
        "* Enter the interval in the field beside the button 'Initialization'.",
        "",
        "To send special ASCII character use this sequence in the file:",
        "{ASCII:XXX}",
        "Example: Hello{ASCII:13}{ASCII:10}",
        "",
    };
    std::string text;
    for (const char* line : lines)
        text += std::string(line ? line : path) + "\r\n";
    m_dialogs->messageBox(text, MsgBox::Information, "Serial Port Initialization");
}

} // namespace corvane
