/*
 * Runs the serial port: the open sequence started by the settings boxes, the fault mark and its
 * retries, writes to the device within bounds, and bytes sent ahead of everything else. m_queued
 * counts every byte handed to the device. Comparing it with the device's unsent count gives the
 * bytes that have left, which both first-send completion and the per-file share rely on.
 * FLECHE_SERIAL's tag "1" marks a fault: TIM_WARNING_Timer blinks the mark and re-runs
 * INP_COMMPORT_Change on each visible phase until an open sets the tag back to "0". Lines dropped
 * while the port is closed or full are counted and shown in the tooltip, together with the fault
 * reason and notes that stay until seen.
 */
#include "channels/SerialPort.h"

#include "channels/SerialSettings.h"
#include "config/CfgText.h"
#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/SerialDevice.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace corvane {

namespace {

constexpr uint32_t kOpenGreen = 0x80FF80; // &H80FF80: the port box of an open port

// Case-insensitive: "usbScale" in any case matches.
bool holdsUsbScale(const std::string& text) {
    return upperAscii(text).find("USBSCALE") != std::string::npos;
}

// A port-list entry "33 (/dev/ttyUSB0)": its number, or empty for any other text.
std::string listEntryNumber(const std::string& text) {
    const size_t blank = text.find(" (");
    // Example: "33 (/dev/ttyUSB0)" gives "33". "3a (x)", "(x)" or "33 (x" give empty, because of
    // non-digits, an empty number part or a missing closing parenthesis.
    if (blank == std::string::npos || blank == 0 || text.back() != ')')
        return {};
    const std::string number = text.substr(0, blank);
    return number.find_first_not_of("0123456789") == std::string::npos ? number : std::string();
}

} // namespace

// The handler is told how many bytes were dropped when the device was changed.
SerialPort::SerialPort(ControlSet& main, ProgramState& state, const Clock& clock, SerialDevice& comm,
                       SerialDevice& commx)
    : m_main(main), m_state(state), m_clock(clock), m_comm(comm), m_commx(commx) {
    // The port opened on another device: what waited for the previous one went.
    m_comm.setDropHandler([this](std::size_t bytes) {
        const std::string said = std::to_string(bytes) + " byte(s) that waited for the previous serial device were "
                                                         "dropped: the port opened on another one";
        if (m_debug)
            m_debug->ADD_DEBUG(said, "SERIAL ERROR:");
        // Also on stderr: the debugger list soon scrolls it away while lines go on.
        std::fprintf(stderr, "selvarin: %s\n", said.c_str());
    });
}

SerialPort::~SerialPort() {
    if (m_debuggerObserver)
        if (Control* debugger = m_main.find("FR_CFG_DEBUGGER"))
            debugger->removeObserver(m_debuggerObserver);
}

void SerialPort::install() {
    // Every settings box re-runs the whole open sequence, which closes the port and opens it
    // again.
    m_main.get("INP_COMMPORT").setHandler([this] { INP_COMMPORT_Change(); });
    for (Control* box : m_main.array("INP_COM_CFG_LST"))
        box->setHandler([this] { INP_COMMPORT_Change(); });
    m_main.get("INP_COM_CFG_TIMEOUT").setHandler([this] { INP_COMMPORT_Change(); });
    m_main.get("INP_COM_CFG_ETX").setHandler([this] { INP_COMMPORT_Change(); });
    m_main.get("LST_HANDSHAKING").setHandler([this] { LST_HANDSHAKING_Click(); });
    m_main.get("SW_DTR").setHandler([this] { SW_DTR_Click(); });
    m_main.get("SW_RTS").setHandler([this] { SW_RTS_Click(); });

    // What the user does in the boxes besides changing them: leaving them, dropping the port
    // list down, typing keys.
    using Event = Control::Event;
    Control& port = m_main.get("INP_COMMPORT");
    port.setEventHandler(Event::LostFocus, [this] { INP_COMMPORT_LostFocus(); });
    port.setEventHandler(Event::DropDown, [this] { INP_COMMPORT_DropDown(); });
    m_main.get("INP_COM_CFG_TIMEOUT").setEventHandler(Event::LostFocus, [this] { INP_COM_CFG_TIMEOUT_LostFocus(); });
    m_main.get("INP_COM_CFG_ETX").setEventHandler(Event::LostFocus, [this] { INP_COM_CFG_ETX_LostFocus(); });
    // Wraps a char filter into a key handler. The unsigned char cast keeps bytes above 127 from
    // turning into negative key codes.
    auto keys = [](char (*filter)(char)) {
        return
            [filter](int key) { return static_cast<int>(static_cast<unsigned char>(filter(static_cast<char>(key)))); };
    };
    // Turns every key into 0 for the three list boxes after the baud box and for the handshaking
    // list.
    auto refused = [](int) { return 0; };
    m_main.get("INP_COM_CFG_LST", 0).setKeyPressHandler(keys(baudKey));
    for (int i = 1; i <= 3; ++i)
        m_main.get("INP_COM_CFG_LST", i).setKeyPressHandler(refused);
    m_main.get("INP_COM_CFG_TIMEOUT").setKeyPressHandler(keys(timeoutKey));
    m_main.get("INP_COM_CFG_ETX").setKeyPressHandler(keys(etxKey));
    m_main.get("LST_HANDSHAKING").setKeyPressHandler(refused);
    // The user looks at what the mark says: a click on it, or the debugger list opened.
    m_main.get("FLECHE_SERIAL").setEventHandler(Event::Click, [this] { seen(); });
    if (Control* debugger = m_main.find("FR_CFG_DEBUGGER"))
        m_debuggerObserver = debugger->addObserver([this, debugger](Control::Property p) {
            if (p == Control::Property::Visible && debugger->visible())
                seen();
        });
}

void SerialPort::INP_COMMPORT_Change() {
    Control& port = m_main.get("INP_COMMPORT");
    // A USB scale in the port box: the USB panel replaces the serial one and the serial fault is
    // cleared. The scale's switch is set only when it is not already on.
    if (holdsUsbScale(port.text())) {
        m_main.get("FR_USB_IN").setVisible(true);
        m_main.get("FR_SERIAL_IN").setVisible(false);
        if (m_usbScaleInput)
            m_usbScaleInput(true);
        port.setEnabled(false);
        // The serial port is left: its fault no longer stands.
        tellFault({});
        Control& usb = m_main.get("SW_USB_SCALE");
        if (usb.value() != 1)
            usb.setValue(1);
        return;
    }
    // A chosen port-list entry becomes its number, which runs this sequence once more.
    const std::string number = listEntryNumber(port.text());
    if (!number.empty()) {
        port.setText(number);
        return;
    }

    if (m_usbScaleInput)
        m_usbScaleInput(false);
    m_main.get("FR_USB_IN").setVisible(false);
    m_main.get("FR_SERIAL_IN").setVisible(true);
    port.setEnabled(true);
    // Incrementing the shared counter makes any afterOpen still queued from an earlier run see a
    // different count and skip itself.
    m_comm.close();
    // The port is opened anew: what an earlier run left for later is for a port now gone.
    ++*m_opens;

    // The receive time restarts at the open.
    m_state.LAST_RX_TIME = m_clock.secondsSinceMidnight();
    m_main.get("AFF_COMM_PAUSE").setText(trimBlanks(m_main.text("INP_COM_CFG_TIMEOUT")));
    m_main.get("AFF_COMM_ETX").setText(endCharacterText(m_main.text("INP_COM_CFG_ETX")));
    const std::string settings =
        serialSettingsText(m_main.text("INP_COM_CFG_LST", 0), m_main.text("INP_COM_CFG_LST", 1),
                           m_main.text("INP_COM_CFG_LST", 2), m_main.text("INP_COM_CFG_LST", 3));
    // Settings the device refuses leave the port closed, and the fault mark then retries on each
    // blink.
    if (!m_comm.setSettings(settings)) {
        markFault("the settings " + settings + " are refused");
        return;
    }
    m_comm.setPortNumber(toWhole(readNumber(port.text())));
    const bool opened = m_comm.open();
    if (opened)
        giveFirsts(); // ahead of anything the port is given from now on
    // A fault is reported only when its reason is non-empty and differs from the last one
    // reported, so a fault repeated by each retry is reported once. While reports are held,
    // m_lastFault is left unchanged, so holdFaultReports(false) can still report it.
    if (!opened) {
        const std::string reason = m_comm.lastError();
        markFault(reason.empty() ? "port " + trimBlanks(port.text()) + " could not be opened" : reason);
        if (m_holdReports)
            return;
        if (!reason.empty() && reason != m_lastFault && m_faultReport)
            m_faultReport(reason);
        m_lastFault = reason;
        return;
    }
    // Clearing the last reason lets the same failure be reported again after this success. Tag "0"
    // stops the fault blinking.
    m_lastFault.clear();
    port.setBackColor(kOpenGreen);
    tellFault({});
    Control& mark = m_main.get("FLECHE_SERIAL");
    mark.setTag("0");
    showMark(); // what the user has not looked at keeps it shown
    m_main.get("TIM_RX_COMM").setInterval(1);
    // What follows the sequence's one yield runs from the event loop instead: the sequence is run
    // by the settings boxes' handlers (a Bauds box left for OK takes its item as the press on OK
    // is handled), and the initialisation file may yield again. Skipped when a later run has
    // closed the port since.
    const std::uint64_t open = *m_opens;
    // The weak pointer lets the queued call find out that the SerialPort is gone; the count and
    // isOpen checks skip it after a reopen or a close.
    runFromLoop(nullptr, [this, opens = std::weak_ptr<std::uint64_t>(m_opens), open] {
        const std::shared_ptr<std::uint64_t> alive = opens.lock();
        if (!alive || *alive != open || !m_comm.isOpen())
            return;
        afterOpen();
    });
}

void SerialPort::afterOpen() {
    // The initialisation file runs unless the interval box holds "{MANUAL}" in any case. The
    // switch states are then applied to the newly opened port.
    if (upperAscii(m_main.text("INP_INIT_DELAY")).find("{MANUAL}") == std::string::npos && m_initSerial)
        m_initSerial();
    SW_DTR_Click();
    SW_RTS_Click();
}

void SerialPort::tellFault(const std::string& reason) {
    // An empty reason clears the fault part of the tooltip.
    followOpenState(); // a fault counts the closed port's time from here; an open ends its drops
    m_faultReason = reason;
    showNotes();
}

// Example: a fault "port 3 could not be opened" with 2 lines dropped while closed gives "port 3
// could not be opened; 2 line(s) for the device dropped while the port is closed". The same note
// goes to the port box and the mark.
void SerialPort::showNotes() {
    std::string note = m_faultReason;
    const auto add = [&](const std::string& more) { note += (note.empty() ? "" : "; ") + more; };
    if (m_droppedLines > 0)
        add(std::to_string(m_droppedLines) + " line(s) for the device dropped" +
            (m_drops == Drops::Closed ? " while the port is closed"
             : m_drops == Drops::Full ? ": the device does not take them fast enough"
                                      : " (a click on this mark clears the count)"));
    if (!m_stayingNote.empty())
        add(m_stayingNote);
    m_main.get("INP_COMMPORT").setToolTipNote(note);
    m_main.get("FLECHE_SERIAL").setToolTipNote(note);
}

void SerialPort::showMark() {
    Control& mark = m_main.get("FLECHE_SERIAL");
    if (mark.tag() != "1") // a fault's mark blinks on its own
        mark.setVisible(m_droppedLines > 0 || !m_stayingNote.empty());
}

// Clears the drop count and the staying notes, but not the fault reason, which stays until an open
// or a USB scale clears it.
void SerialPort::seen() {
    if (m_droppedLines == 0 && m_stayingNote.empty())
        return;
    m_droppedLines = 0;
    m_stayingNote.clear();
    showNotes();
    showMark();
}

void SerialPort::tellStaying(const std::string& told) {
    std::fprintf(stderr, "selvarin: %s\n", told.c_str());
    // Notes accumulate, joined by "; ", until seen clears them.
    m_stayingNote = m_stayingNote.empty() ? told : m_stayingNote + "; " + told;
    showNotes();
    showMark();
}

std::string SerialPort::devicePath() const {
    return m_comm.deviceName(m_comm.portNumber());
}

// Sent at once if the port is open; otherwise it waits for the next successful open.
void SerialPort::sendFirstTo(std::string bytes, std::string device, std::string what, std::function<void(bool)> done) {
    m_firsts.push_back({std::move(bytes), std::move(device), std::move(what), std::move(done)});
    if (m_comm.isOpen())
        giveFirsts();
}

bool SerialPort::firstWaiting() const {
    return std::any_of(m_firsts.begin(), m_firsts.end(), [](const First& first) { return !first.given; });
}

// An entry for the device now open is written ahead of queued bytes, and its mark records m_queued
// after its own bytes. An entry for another device is told, dropped and answered false. Callbacks
// run after the loop so they cannot change m_firsts while it is walked.
void SerialPort::giveFirsts() {
    const std::string here = devicePath();
    std::vector<std::function<void(bool)>> dropped;
    for (auto it = m_firsts.begin(); it != m_firsts.end();) {
        if (it->given) {
            ++it;
            continue;
        }
        if (it->device == here) {
            sendFirst(it->bytes);
            it->given = true;
            it->mark = m_queued;
            ++it;
            continue;
        }
        const std::string said = it->what + " (" + std::to_string(it->bytes.size()) +
                                 " byte(s)) was for the serial device " + it->device + "; the port opened on " + here +
                                 ": dropped, not sent";
        if (m_debug)
            m_debug->ADD_DEBUG(said, "SERIAL ERROR:");
        tellStaying(said);
        dropped.push_back(std::move(it->done));
        it = m_firsts.erase(it);
    }
    for (const auto& done : dropped)
        if (done)
            done(false);
}

// A given entry is done once the bytes that have left reach its mark. Example: mark 50 and 60
// bytes gone means it is erased and answered true. Entries not yet given stay.
void SerialPort::followFirsts() {
    if (m_firsts.empty())
        return;
    const std::uint64_t gone = left();
    std::vector<std::function<void(bool)>> taken;
    for (auto it = m_firsts.begin(); it != m_firsts.end();) {
        if (!it->given || gone < it->mark) {
            ++it;
            continue;
        }
        taken.push_back(std::move(it->done));
        it = m_firsts.erase(it);
    }
    for (const auto& done : taken)
        if (done)
            done(true);
}

// On release, an error that came up while reports were held is reported if the fault mark still
// shows, the box is not a USB scale, and that reason was not already reported.
void SerialPort::holdFaultReports(bool hold) {
    m_holdReports = hold;
    if (hold)
        return;
    const std::string reason = m_comm.lastError();
    if (m_main.get("FLECHE_SERIAL").tag() == "1" && !holdsUsbScale(m_main.text("INP_COMMPORT")) && !reason.empty() &&
        reason != m_lastFault) {
        if (m_faultReport)
            m_faultReport(reason);
        m_lastFault = reason;
    }
}

void SerialPort::markFault(const std::string& reason) {
    // The reason falls back to the device's last error, then to "the device is gone".
    tellFault(!reason.empty() ? reason : !m_comm.lastError().empty() ? m_comm.lastError() : "the device is gone");
    // Reception stops, the box takes ROUGE's colour, and tag "1" starts the blink-and-retry cycle.
    m_main.get("TIM_RX_COMM").setInterval(0);
    m_main.get("INP_COMMPORT").setBackColor(m_main.get("ROUGE").backColor());
    Control& mark = m_main.get("FLECHE_SERIAL");
    mark.setVisible(true);
    mark.setTag("1");
}

void SerialPort::INIT_SERIAL_LISTS() {
    static const std::vector<std::vector<std::string>> lists = {
        {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"},
        {"None", "Even", "Mark", "Odd", "Space"},
        {"5", "6", "7", "8"},
        {"1", "2"},
    };
    static const char* const chosen[] = {"9600", "None", "8", "1"};
    // Refills each of the four boxes and selects 9600, None, 8, 1.
    for (int i = 0; i < 4; ++i) {
        Control& box = m_main.get("INP_COM_CFG_LST", i);
        box.clear();
        for (const std::string& item : lists[static_cast<size_t>(i)])
            box.addItem(item);
        box.setText(chosen[i]);
    }
}

void SerialPort::LST_HANDSHAKING_Click() {
    Control& list = m_main.get("LST_HANDSHAKING");
    // A text that names no known mode falls back to None (mode 0).
    int mode = handshakingMode(list.text());
    if (mode < 0) {
        list.setText("None"); // runs this handler again with "None"
        mode = 0;
    }
    m_comm.setHandshaking(mode);
}

void SerialPort::INP_COMMPORT_DropDown() {
    // The list is rebuilt with the port closed: the cleared box goes through the open sequence
    // first, then ports 1 to 99 that exist on the second device are added as "n (device)" entries,
    // which listEntryNumber reads back.
    m_comm.close();
    m_main.get("INP_COMMPORT").clear();
    INP_COMMPORT_Change();
    Control& port = m_main.get("INP_COMMPORT");
    for (int n = 1; n <= 99; ++n)
        if (m_commx.portExists(n))
            port.addItem(std::to_string(n) + " (" + m_commx.deviceName(n) + ")");
}

// The three leave handlers put the normalized text back into their box; setText may run the box's
// change handler.
void SerialPort::INP_COMMPORT_LostFocus() {
    Control& port = m_main.get("INP_COMMPORT");
    port.setText(portTextOnLeave(port.text()));
}

void SerialPort::INP_COM_CFG_TIMEOUT_LostFocus() {
    Control& box = m_main.get("INP_COM_CFG_TIMEOUT");
    box.setText(timeoutTextOnLeave(box.text()));
}

void SerialPort::INP_COM_CFG_ETX_LostFocus() {
    Control& box = m_main.get("INP_COM_CFG_ETX");
    box.setText(etxTextOnLeave(box.text()));
}

void SerialPort::SW_DTR_Click() {
    // A switch the port refuses counts as a fault, with mark and retry.
    if (!m_comm.setDTR(m_main.value("SW_DTR") == 1))
        markFault("the port refuses to switch DTR");
}

void SerialPort::SW_RTS_Click() {
    if (!m_comm.setRTS(m_main.value("SW_RTS") == 1))
        markFault("the port refuses to switch RTS");
}

void SerialPort::TIM_WARNING_Timer() {
    // Runs each tick: first sends are settled, then the shared blink phase flips. The fault mark
    // shows on the visible phase or while the pointer is over it, and each visible phase retries
    // the open.
    followFirsts();
    m_state.BLINK_ON = !m_state.BLINK_ON;
    const bool on = m_state.BLINK_ON;
    Control& serial = m_main.get("FLECHE_SERIAL");
    if (serial.tag() == "1") {
        serial.setVisible(on || (m_pointerOnMark && m_pointerOnMark()));
        if (on)
            INP_COMMPORT_Change();
    }
    // The other channels' warnings blink with the same phase once their sections exist.
    if (Control* plugin = m_main.find("VSP_OUT_STATUS")) {
        const Control* enable = m_main.find("SW_ENABLE_PLUGIN");
        const bool enabled = enable && enable->value() == 1;
        // A disabled plugin section hides its mark whatever its tag.
        if (plugin->tag() == "1" && enabled)
            plugin->setVisible(on);
        else if (!enabled)
            plugin->setVisible(false);
    }
    if (Control* tcp = m_main.find("FLECHE_TCP"); tcp && tcp->tag() == "1")
        tcp->setVisible(on);
    // The keyboard output's waiting mark too.
    if (Control* keys = m_main.find("AFF_KB_WAITING"); keys && keys->tag() == "1")
        keys->setVisible(on);
    // This picture toggles every tick on its own, not from BLINK_ON.
    if (Control* manual = m_main.find("PIC_MAN"))
        manual->setVisible(!manual->visible());
}

void SerialPort::TIM_DETECT_Timer() {
    const float t = static_cast<float>(m_clock.secondsSinceMidnight());
    const float last = static_cast<float>(m_state.LAST_DETECT_TIME);
    // The timer was held up (suspend, hibernation): the port is opened again a little later.
    if (!(t < last) && t - last >= 5.0f)
        m_main.get("TIM_INIT_SERIAL").setInterval(1000);
    m_state.LAST_DETECT_TIME = static_cast<float>(m_clock.secondsSinceMidnight());
    // A non-zero start counts ticks; from 1 it reaches 4 after three ticks and turns the USB scale
    // switch on.
    if (m_state.USB_SCALE_START > 0) {
        ++m_state.USB_SCALE_START;
        if (m_state.USB_SCALE_START >= 4) {
            m_state.USB_SCALE_START = 0;
            m_main.get("SW_USB_SCALE").setValue(1);
        }
    }
}

void SerialPort::TIM_INIT_SERIAL_Timer() {
    Control& timer = m_main.get("TIM_INIT_SERIAL");
    if (timer.interval() == 0)
        return;
    // The tag counts ticks from "0". Ticks 1 to 5 are only stored, and the sixth opens the port,
    // about 6 s at 1000 ms.
    const int ticks = toWhole(readNumber(timer.tag())) + 1;
    if (ticks <= 5) {
        timer.setTag(std::to_string(ticks));
        return;
    }
    // Stopped before the open sequence, which yields: a tick meanwhile must not open again.
    timer.setInterval(0);
    timer.setTag("0");
    INP_COMMPORT_Change();
}

// A box left empty or holding 0 counts as no port chosen.
bool SerialPort::portChosen() const {
    const std::string text = m_main.text("INP_COMMPORT");
    return !holdsUsbScale(text) && toWhole(readNumber(text)) != 0;
}

// An open port clears the closed-since time, re-allows the drop at the bound and ends a drop
// period caused by the closed port. A closed port starts its clock only once.
void SerialPort::followOpenState() {
    if (m_comm.isOpen()) {
        m_closedAt = QDateTime();
        m_droppedAtBound = false;
        dropsEnd(Drops::Closed);
    } else if (!m_closedAt.isValid()) {
        m_closedAt = m_clock.now();
    }
}

bool SerialPort::closedPastBound() const {
    return m_closedAt.isValid() && m_closedAt.msecsTo(m_clock.now()) >= kClosedPortBoundSeconds * 1000;
}

void SerialPort::dropWaitingAtBound() {
    // Runs once per closed period; followOpenState re-allows it after the next open. The dropped
    // count is the difference in the device's counter.
    if (m_droppedAtBound)
        return;
    m_droppedAtBound = true;
    const std::uint64_t before = m_comm.droppedBytes();
    m_comm.dropUnsent();
    const std::uint64_t count = m_comm.droppedBytes() - before;
    if (count > 0 && m_debug)
        m_debug->ADD_DEBUG("the serial port stayed closed for " +
                               std::to_string(static_cast<int>(kClosedPortBoundSeconds)) +
                               " s: " + std::to_string(count) + " byte(s) that waited for it were dropped",
                           "SERIAL ERROR:");
}

void SerialPort::dropped(Drops why, const std::string& told) {
    // The debugger list is told once per change of reason; every line is counted.
    if (m_drops != why) {
        m_drops = why;
        if (m_debug)
            m_debug->ADD_DEBUG(told +
                                   ": lines for the device are dropped (their count is in the serial mark's tooltip)",
                               "SERIAL ERROR:");
    }
    ++m_droppedLines;
    // The count is no fault of the port (no retry): the mark shows, steady, for its tooltip.
    showMark();
    showNotes();
}

void SerialPort::dropsEnd(Drops why) {
    // Ends only a drop period of the given reason, so a success does not end a period caused by
    // the closed port.
    if (m_drops != why)
        return;
    m_drops = Drops::None;
    showNotes();
}

// Only a routed line is counted and noted when dropped. A direct output just returns false, apart
// from the debug line for a full buffer.
bool SerialPort::send(const std::string& bytes, const std::string& idFrom, bool routed) {
    followOpenState();
    // A routed line that the port cannot take leaves the program here, told.
    const auto drop = [&](Drops why, const std::string& told) {
        if (!routed)
            return false;
        m_queued += bytes.size();
        dropped(why, told);
        return false;
    };
    if (!m_comm.isOpen()) {
        if (portChosen() && closedPastBound())
            dropWaitingAtBound();
        return drop(Drops::Closed, "the serial port is closed");
    }
    // A line longer than the bound itself goes once nothing else waits.
    const auto unsent = static_cast<size_t>(std::max(0, m_comm.outBufferCount()));
    // A line over the bound can still go to an empty buffer, since unsent > 0 fails there.
    if (unsent > 0 && unsent + bytes.size() > kMaxUnsent) {
        const std::string told =
            "the serial output is full (" + std::to_string(unsent) + " byte(s) not written to the device yet)";
        if (!routed && m_debug)
            m_debug->ADD_DEBUG(told + ": a line of " + std::to_string(bytes.size()) + " byte(s) dropped",
                               "SERIAL ERROR:");
        return drop(Drops::Full, told);
    }
    if (!m_comm.output(bytes))
        return drop(Drops::Closed, "the serial port is closed");
    m_queued += bytes.size();
    // Each file text records where its last byte falls in m_queued, so fileUnsent can tell when it
    // has left.
    if (idFrom == "FIL") {
        m_fileTexts.emplace_back(m_queued, bytes.size());
        m_fileBytes += bytes.size();
    }
    dropsEnd(Drops::Full);
    return true;
}

bool SerialPort::output(const std::string& bytes) {
    return send(bytes, {}, false);
}

bool SerialPort::route(const std::string& bytes, const std::string& idFrom) {
    return send(bytes, idFrom, true);
}

// Closed with no port chosen, room is unlimited because nothing will wait for a port. A chosen
// port closed within the bound gives 0 so producers hold back, and past the bound lines are
// dropped and counted. When open, the room is the bound less the headroom less the unsent bytes,
// and file texts are further capped by their share.
size_t SerialPort::room(const std::string& idFrom) {
    followOpenState();
    if (!m_comm.isOpen()) {
        if (!portChosen())
            return std::numeric_limits<size_t>::max();
        if (!closedPastBound())
            return 0;
        // Past the bound the lines are dropped and counted: nothing is held back any more.
        dropWaitingAtBound();
        return std::numeric_limits<size_t>::max();
    }
    const auto unsent = static_cast<size_t>(std::max(0, m_comm.outBufferCount()));
    const size_t bound = kMaxUnsent - kRoomHeadroom;
    size_t room = unsent >= bound ? 0 : bound - unsent;
    if (idFrom == "FIL") {
        const size_t share = fileShare();
        const size_t mine = fileUnsent();
        room = std::min(room, mine >= share ? 0 : share - mine);
    }
    return room;
}

size_t SerialPort::fileShare() const {
    // The baud rate in force: the first field of the settings text.
    const std::string settings = m_comm.settings();
    // Example: settings "9600,N,8,1" give 9600 / 10 = 960 bytes per second. An unreadable or zero
    // rate leaves only kFileShareMin.
    const double baud = readNumber(settings.substr(0, settings.find(',')));
    const double bytesPerSecond = baud > 0 ? baud / 10 : 0;
    return std::max(kFileShareMin, static_cast<size_t>(bytesPerSecond * kFileShareSeconds));
}

// File texts whose last byte has left are retired. A text only partly written still counts in
// full.
size_t SerialPort::fileUnsent() {
    const std::uint64_t gone = left();
    while (!m_fileTexts.empty() && m_fileTexts.front().first <= gone) {
        m_fileBytes -= m_fileTexts.front().second;
        m_fileTexts.pop_front();
    }
    return m_fileBytes;
}

// Bytes handed over minus those the device still holds. A device that reports more than was
// counted gives 0.
std::uint64_t SerialPort::left() const {
    const auto unsent = static_cast<std::uint64_t>(std::max(0, m_comm.outBufferCount()));
    return unsent >= m_queued ? 0 : m_queued - unsent;
}

void SerialPort::sendFirst(const std::string& bytes) {
    // Counted like any other write so that left() and first-send marks stay aligned.
    m_queued += bytes.size();
    m_comm.sendFirst(bytes);
}

bool SerialPort::finishWriting(std::chrono::steady_clock::time_point until) {
    return m_comm.finishWriting(until);
}

void SerialPort::endWriting() {
    m_comm.close();
}

std::string SerialPort::unwrittenTail() const {
    return m_comm.unwrittenTail();
}

} // namespace corvane
