#pragma once
// The serial port's modem lines beyond their switches: pulses of DTR and RTS, and the watch of
// CTS and DSR that runs an action text (as GEST_RX_DATA with the source id "ALL") when a line
// goes on or off. The switches SW_DTR and SW_RTS themselves are SerialPort's.
#include "channels/ChannelServices.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <optional>
#include <string>

namespace corvane {

class ControlSet;
class Dialogs;
class LineReceiver;
class SerialDevice;
struct ProgramState;

class SerialLineControl {
public:
    SerialLineControl(ControlSet& main, ProgramState& state, SerialDevice& comm);
    ~SerialLineControl();
    SerialLineControl(const SerialLineControl&) = delete;
    SerialLineControl& operator=(const SerialLineControl&) = delete;

    // Follows SW_ENABLE_SERIAL for pulses that ended while the serial section was disabled.
    // (The clicks of B_CTS_DSR and its help picture reach the methods below from the serial
    // panel's widgets.)
    void install();
    void setReceiver(LineReceiver* receiver) { m_receiver = receiver; }
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }

    // A pulse whose switch is on: one single-shot timer on a monotonic deadline drops the line
    // (unchecks the switch) once the seconds have passed, whatever the clock of the day does
    // (midnight); a new pulse of the line replaces the deadline. A deadline reached while the
    // serial section is disabled ends the pulse when the section is enabled again.
    void startPulse(ChannelServices::ModemLine line, double seconds);
    bool pulseRunning(ChannelServices::ModemLine line) const;

    // Arms the watch (100 ms, line states recorded, both lines on and their switches locked)
    // while an action text is set; stops it and frees the switches when none is.
    void ARM_CTS_DSR();
    // Asks the four action texts, then arms.
    void B_CTS_DSR_Click();
    void B_CTS_DSR_HELP_Click();
    // One look at CTS, then DSR: a change of a line runs its action. A read that fails is no
    // change; a line whose state was unknown is only recorded.
    void TIM_CTS_DSR_Timer();

private:
    struct Pulse {
        QTimer timer;
        QDeadlineTimer deadline;
        bool running = false;
    };
    Pulse& pulse(ChannelServices::ModemLine line);
    const char* switchName(ChannelServices::ModemLine line) const;
    void pulseDue(ChannelServices::ModemLine line);
    void endPulse(ChannelServices::ModemLine line);
    void watchLine(const char* label, std::optional<bool> state);

    ControlSet& m_main;
    ProgramState& m_state;
    SerialDevice& m_comm;
    LineReceiver* m_receiver = nullptr;
    Dialogs* m_dialogs = nullptr;
    Pulse m_dtr;
    Pulse m_rts;
    int m_enableObserver = 0;
};

} // namespace corvane
