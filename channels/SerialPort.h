#pragma once
// The serial port COMM and its settings in F_MAIN's serial section: the open sequence that runs
// at every change of a setting, the fault mark with its retry every second, the sleep-gap
// detector that re-opens the port after a suspend, the port list, handshaking and the DTR and
// RTS switches. Reading what the port receives is SerialReader's.
#include "channels/ChannelServices.h"

#include <QDateTime>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class Clock;
class ControlSet;
class DebugLog;
class SerialDevice;
struct ProgramState;

class SerialPort {
public:
    // The most the port keeps unsent: a line that would pass it is dropped whole (the debugger
    // list says so), never cut. A device slower than what is sent to it thus costs no more than
    // this; the file channel waits for room instead of losing its lines.
    static constexpr std::size_t kMaxUnsent = 1024 * 1024;
    static constexpr double kClosedPortBoundSeconds = ChannelServices::kClosedPortBoundSeconds;
    static constexpr double kFileShareSeconds = ChannelServices::kFileShareSeconds;
    static constexpr std::size_t kFileShareMin = ChannelServices::kFileShareMin;
    static constexpr std::size_t kRoomHeadroom = ChannelServices::kRoomHeadroom;

    // comm is the port in use; commx only probes which port numbers exist.
    SerialPort(ControlSet& main, ProgramState& state, const Clock& clock, SerialDevice& comm, SerialDevice& commx);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Connects the handlers of the serial settings controls: changes and clicks, leaving the
    // boxes, dropping the port list down and the keys each box takes.
    void install();

    // Sends the initialisation file after an open (set by the serial initialisation).
    void setInitSerial(std::function<void()> initSerial) { m_initSerial = std::move(initSerial); }
    // Tells the user why the port could not be opened (the debug log): once per new reason, not
    // at every retry.
    void setFaultReport(std::function<void(const std::string&)> report) { m_faultReport = std::move(report); }
    // While held, faults are marked but not told: the start-up sets the design port ("0") and
    // then the saved one, and only the port the saved settings name is worth a log line. The
    // release tells the fault that stands then, if any.
    void holdFaultReports(bool hold);
    // Whether the pointer rests on the fault mark: the blink keeps the mark shown meanwhile, so
    // that its tooltip (the reason) can show; a tooltip needs longer than one blink.
    void setPointerOnMark(std::function<bool()> pointerOnMark) { m_pointerOnMark = std::move(pointerOnMark); }
    // Switches the USB scale reader on (true) or closes it (false) as the port text selects it.
    void setUsbScaleInput(std::function<void(bool)> usbScaleInput) { m_usbScaleInput = std::move(usbScaleInput); }

    // The open sequence; run by every settings change, the retry and the re-open after a gap. Its
    // end (the initialisation file, DTR and RTS) runs from the event loop right after, for the
    // port this run opened.
    void INP_COMMPORT_Change();
    // Fault path of the open sequence (also for failing DTR/RTS and a vanished device): reader
    // stopped, port box in the fault colour, warning mark set and blinking, retried each second.
    // The reason (the device's last error when none is given) follows the fault mark's and the
    // port box's own tooltips, design or skin, until the fault is left: the port opens or the
    // box is switched to the USB scale.
    void markFault(const std::string& reason = {});
    // Fills the four settings lists and selects 9600, None, 8, 1 (each selection opens the port).
    void INIT_SERIAL_LISTS();
    void LST_HANDSHAKING_Click();
    // Port list: closes the port, marks the fault until a port is chosen, lists the numbers that
    // exist with their device names ("33 (/dev/ttyUSB0)"); choosing one sets the port text to
    // the number.
    void INP_COMMPORT_DropDown();
    // The boxes left: their filters; a changed text opens again.
    void INP_COMMPORT_LostFocus();
    void INP_COM_CFG_TIMEOUT_LostFocus();
    void INP_COM_CFG_ETX_LostFocus();
    // DTR and RTS follow their switches; a refusal of the port is a fault.
    void SW_DTR_Click();
    void SW_RTS_Click();

    // Timers: blink and retry (500 ms), sleep-gap detector (1 s), delayed re-open (1 s).
    void TIM_WARNING_Timer();
    void TIM_DETECT_Timer();
    void TIM_INIT_SERIAL_Timer();

    // COMM's output for the keywords: the bytes as they are; false when the port is closed or
    // the write fails, or when they would pass kMaxUnsent (dropped whole, and told).
    bool output(const std::string& bytes);
    // The router's serial output, for a line of this source: a line the port cannot take (it is
    // closed, or the output is full) is dropped whole and told: one debugger line a burst, and
    // the count in the tooltips of the port box and the fault mark, the mark shown, until the
    // user has looked (seen()), also once the port takes lines again. False when it was dropped.
    bool route(const std::string& bytes, const std::string& idFrom);
    // What route() takes now for a line of this source (see ChannelServices::commRoom): up to
    // kRoomHeadroom short of kMaxUnsent; 0 while a port is chosen and closed, for up to
    // kClosedPortBoundSeconds; the watched file's lines also within their share (fileShare()).
    std::size_t room(const std::string& idFrom);
    // The file's share of the output: kFileShareSeconds at the port's speed, at least
    // kFileShareMin bytes.
    std::size_t fileShare() const;
    // Bytes routed and written since the start (a line dropped and told counts too), and of those
    // the bytes that have left: delivered to the device, or dropped and told.
    std::uint64_t queued() const { return m_queued; }
    std::uint64_t left() const;
    // The rest of a line torn at the previous end: sent ahead of everything else once the port
    // is open.
    void sendFirst(const std::string& bytes);
    // Bytes for one device only (its path), sent ahead of everything that waits as soon as the
    // port is open on it: the rest of a line torn at the last end, or the lines' end that closes
    // a broken piece before its line goes again (`what` names them). When the port opens on
    // another device they are dropped and told (stderr, the debugger list, the tooltips), never
    // sent. `done` runs once the device has taken them (true) or they were dropped (false).
    void sendFirstTo(std::string bytes, std::string device, std::string what, std::function<void(bool)> done = {});
    // Such bytes still wait for their device (none of them given to it yet).
    bool firstWaiting() const;
    // What the user must know of this port beyond a burst (a broken piece the device holds, a
    // torn line's rest dropped): told on stderr, and in the tooltips with the mark shown until
    // the user has looked.
    void tellStaying(const std::string& told);
    // The user has looked (a click on the mark, the debugger list opened): the count of dropped
    // lines and what tellStaying said go.
    void seen();
    // The device path of the port chosen now.
    std::string devicePath() const;
    // The program ends: the port is given nothing more, and what it was given is let finish until
    // `until`; true once it has. endWriting() then closes the port, so nothing more goes out, and
    // unwrittenTail() is the rest of a line the device took only part of.
    bool finishWriting(std::chrono::steady_clock::time_point until);
    void endWriting();
    std::string unwrittenTail() const;
    // Where dropped lines are told.
    void setDebugLog(DebugLog* debug) { m_debug = debug; }

private:
    // The reason shown after both tooltips; empty clears it.
    void tellFault(const std::string& reason);
    // Both tooltips' notes: the fault's reason and the count of lines dropped.
    void showNotes();
    enum class Drops { None, Closed, Full };
    // A line dropped: the first of a burst is told in the debugger list, the count in the notes.
    void dropped(Drops why, const std::string& told);
    // The port takes lines again: the burst ends; its count stays until the user has looked.
    void dropsEnd(Drops why);
    // The mark shows (steady) while the notes hold something the user has not looked at.
    void showMark();
    // Right after an open: what waits for this device goes first; what waits for another is
    // dropped and told. Then, and at every tick: what the device has taken is done.
    void giveFirsts();
    void followFirsts();
    // Follows whether the port is open: when it closed, and the end of a closed port's drops.
    void followOpenState();
    // A port number is chosen (not 0, not the USB scale), so a closed port holds its lines back.
    bool portChosen() const;
    bool closedPastBound() const;
    // Once a chosen port stayed closed past the bound, what waits for it is dropped and told.
    void dropWaitingAtBound();
    // The watched file's bytes not yet delivered.
    std::size_t fileUnsent();
    bool send(const std::string& bytes, const std::string& idFrom, bool routed);
    // The open sequence's end, after its yield: the initialisation file, DTR and RTS.
    void afterOpen();

    ControlSet& m_main;
    ProgramState& m_state;
    const Clock& m_clock;
    SerialDevice& m_comm;
    SerialDevice& m_commx;
    std::function<void()> m_initSerial;
    std::function<void(bool)> m_usbScaleInput;
    std::function<bool()> m_pointerOnMark;
    std::function<void(const std::string&)> m_faultReport;
    std::string m_lastFault;
    bool m_holdReports = false;
    DebugLog* m_debug = nullptr;
    std::uint64_t m_queued = 0;
    std::string m_faultReason;
    Drops m_drops = Drops::None;
    int m_droppedLines = 0;    // since the user last looked
    std::string m_stayingNote; // tellStaying's, until the user looks
    struct First {
        std::string bytes;
        std::string device;
        std::string what;
        std::function<void(bool)> done;
        std::uint64_t mark = 0; // given: taken once left() reaches it
        bool given = false;
    };
    std::vector<First> m_firsts;
    int m_debuggerObserver = 0;
    QDateTime m_closedAt; // invalid while the port is open
    bool m_droppedAtBound = false;
    // The watched file's texts not yet delivered: where each ends among the queued bytes, and its
    // size; their sum.
    std::deque<std::pair<std::uint64_t, std::size_t>> m_fileTexts;
    std::size_t m_fileBytes = 0;
    // Counts the opens; an open sequence's end runs only while no later run closed the port.
    std::shared_ptr<std::uint64_t> m_opens = std::make_shared<std::uint64_t>(0);
};

} // namespace corvane
