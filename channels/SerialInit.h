#pragma once
// The serial initialisation sequences: INIT_SERIAL.TXT of the instance folder, sent at each
// open of the port, on the button "Initialization " and at the interval of INP_INIT_DELAY
// (optionally a counted series, INIT_COUNT, ending in "{SER_NB_END}"). A line without "{"
// goes to the port as it stands (after its "{ASCII:n}" tokens); a line with one goes to
// GEST_RX_DATA with the source id "ALL".
#include "platform/Drive.h"

#include <string>

namespace corvane {

class ControlSet;
class DebugLog;
class Dialogs;
class LineReceiver;
class SerialPort;
struct ProgramState;

class SerialInit {
public:
    SerialInit(ControlSet& main, ProgramState& state, SerialPort& port);
    SerialInit(const SerialInit&) = delete;
    SerialInit& operator=(const SerialInit&) = delete;

    // Connects the interval box. (The clicks of B_INIT_SERIAL and its help picture reach the
    // methods below from the serial panel's widgets.)
    void install();
    void setReceiver(LineReceiver* receiver) { m_receiver = receiver; }
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    // Without a drive there is no file: nothing is ever sent.
    void setDrive(const Drive* drive) { m_drive = drive; }
    // Where a file that cannot be read is told.
    void setDebugLog(DebugLog* debug) { m_debug = debug; }

    // The file as the configuration names it: the instance folder and "\INIT_SERIAL.TXT".
    std::string filePath() const;

    // One pass over the file; true when it ran. A pass asked for while one runs (through the
    // yields of GEST_RX_DATA) is skipped, so two passes never mix their lines on the wire.
    // The first refused write ends the pass silently. A file that cannot be read whole (a FIFO,
    // a device or a folder at its name, past the byte bound) runs no pass (false, as no file)
    // and is told in the debugger list and on the error output, once while it stays so.
    bool B_INIT_SERIAL_Click();
    void INP_INIT_DELAY_Change();
    // The periodic sending: every d seconds (d of 1 or more), every tick at d x 1000 ms below 1
    // (at least 1 ms), counting INIT_COUNT down unless it is 9999 and announcing the end of a
    // counted series with "{SER_NB_END}" (source "BUT").
    void TIM_INIT_Timer();
    // The button and the interval box are enabled exactly while the file exists.
    void TIM_VIEW_INIT_SER_Timer();
    void B_HELP_SERIAL_Click();

private:
    bool fileExists() const;

    ControlSet& m_main;
    ProgramState& m_state;
    SerialPort& m_port;
    LineReceiver* m_receiver = nullptr;
    Dialogs* m_dialogs = nullptr;
    const Drive* m_drive = nullptr;
    DebugLog* m_debug = nullptr;
    bool m_passRunning = false;
    std::string m_toldRefusal; // why the file was last told not read; empty since it read
    PollMemo m_poll;           // the availability watch's
};

} // namespace corvane
