/*
 * Drives the modem lines that SerialPort's switches do not: timed pulses of DTR and RTS, and a
 * poll of CTS and DSR that turns their changes into action texts. Each pulse has a single-shot
 * QTimer checked against a QDeadlineTimer; when it is due, the line's switch is unchecked and its
 * end time in ProgramState is set to -1. A pulse that falls due while SW_ENABLE_SERIAL is off
 * stays running until the switch's observer, added by install, sees it turn on again. The CTS/DSR
 * watch keeps each line's last known state as "True", "False" or empty in the tag of its AFF_*_ACT
 * box at index 0. On a change, TIM_CTS_DSR_Timer sends that box's text (line on) or the index-1
 * text (line off) to GEST_RX_DATA.
 */
#include "channels/SerialLineControl.h"

#include "pipeline/LineReceiver.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Dialogs.h"
#include "platform/SerialDevice.h"
#include "platform/controls/ControlSet.h"

#include <climits>
#include <cmath>

namespace corvane {

namespace {

using ModemLine = ChannelServices::ModemLine;

// The colour of B_CTS_DSR while the watch is armed.
constexpr uint32_t kArmedGreen = 0x80FF80;     // red 128, green 255, blue 128
constexpr uint32_t kActiveBorder = 0x8000000A; // the system's active-border colour
// Interval in ms given to TIM_CTS_DSR while at least one action text is set.
constexpr int kWatchInterval = 100;

// An empty text stands for an unknown state: watchLine treats an empty tag as "nothing recorded
// yet" and only records the next good read.
std::string stateText(std::optional<bool> state) {
    if (!state)
        return {};
    return *state ? "True" : "False";
}

// One input box asked for by B_CTS_DSR_Click: index 0 of a label holds the push text (run when the
// line goes on), index 1 the release text (run when it goes off).
struct ActionPrompt {
    const char* label;
    int index;
    const char* line;
    const char* kind;
};

// The order in which the four prompts are shown.
constexpr ActionPrompt kPrompts[] = {
    {"AFF_CTS_ACT", 0, "CTS", "action push"},
    {"AFF_CTS_ACT", 1, "CTS", "action release"},
    {"AFF_DSR_ACT", 0, "DSR", "action push"},
    {"AFF_DSR_ACT", 1, "DSR", "action release"},
};

} // namespace

// Only DTR and RTS get a pulse timer. Each timeout goes through pulseDue, which compares against
// the deadline instead of trusting the timer alone.
SerialLineControl::SerialLineControl(ControlSet& main, ProgramState& state, SerialDevice& comm)
    : m_main(main), m_state(state), m_comm(comm) {
    for (ModemLine line : {ModemLine::DTR, ModemLine::RTS}) {
        QTimer& timer = pulse(line).timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this, line] { pulseDue(line); });
    }
}

// The observer is removed only if install added one and the switch can still be found.
SerialLineControl::~SerialLineControl() {
    if (m_enableObserver)
        if (Control* enable = m_main.find("SW_ENABLE_SERIAL"))
            enable->removeObserver(m_enableObserver);
}

void SerialLineControl::install() {
    if (Control* enable = m_main.find("SW_ENABLE_SERIAL")) {
        // Acts only when the switch's value changes to 1. Pulses not yet due keep their timers;
        // those whose deadline passed while disabled end now.
        m_enableObserver = enable->addObserver([this, enable](Control::Property p) {
            if (p != Control::Property::Value || enable->value() != 1)
                return;
            for (ModemLine line : {ModemLine::DTR, ModemLine::RTS})
                if (pulse(line).running && pulse(line).deadline.hasExpired())
                    endPulse(line);
        });
    }
}

// Any line other than DTR maps to the RTS pulse.
SerialLineControl::Pulse& SerialLineControl::pulse(ModemLine line) {
    return line == ModemLine::DTR ? m_dtr : m_rts;
}

const char* SerialLineControl::switchName(ModemLine line) const {
    return line == ModemLine::DTR ? "SW_DTR" : "SW_RTS";
}

void SerialLineControl::startPulse(ModemLine line, double seconds) {
    Pulse& p = pulse(line);
    // A negative, zero or unreadable length ends at the next turn of the event loop.
    double ms = std::ceil(seconds * 1000.0);
    if (!(ms > 0))
        ms = 0;
    // QTimer takes an int, so lengths beyond INT_MAX ms are cut to INT_MAX.
    const qint64 whole = ms > static_cast<double>(INT_MAX) ? INT_MAX : static_cast<qint64>(ms);
    p.deadline = QDeadlineTimer(whole, Qt::PreciseTimer);
    p.running = true;
    // Starting an already running timer restarts it, so a new pulse replaces the old deadline.
    p.timer.start(static_cast<int>(whole));
}

bool SerialLineControl::pulseRunning(ModemLine line) const {
    return line == ModemLine::DTR ? m_dtr.running : m_rts.running;
}

// A stopped pulse ignores a late timeout. A timer that fires before the deadline is re-armed for
// the remaining milliseconds.
void SerialLineControl::pulseDue(ModemLine line) {
    Pulse& p = pulse(line);
    if (!p.running)
        return;
    if (const qint64 left = p.deadline.remainingTime(); left > 0) {
        p.timer.start(static_cast<int>(left));
        return;
    }
    // While the serial section is disabled no pulse ends; the switch's observer ends it later.
    if (m_main.value("SW_ENABLE_SERIAL") != 1)
        return;
    endPulse(line);
}

// The timer is stopped too, so an end reached through the enable observer leaves no pending
// timeout behind.
void SerialLineControl::endPulse(ModemLine line) {
    Pulse& p = pulse(line);
    p.running = false;
    p.timer.stop();
    m_main.get(switchName(line)).setValue(0);
    (line == ModemLine::DTR ? m_state.DTR_PULSE_END : m_state.RTS_PULSE_END) = -1;
}

void SerialLineControl::ARM_CTS_DSR() {
    // The watch is armed when any of the four action texts is non-empty.
    bool any = false;
    for (const ActionPrompt& a : kPrompts)
        any = any || !m_main.text(a.label, a.index).empty();
    Control& timer = m_main.get("TIM_CTS_DSR");
    Control& button = m_main.get("B_CTS_DSR");
    Control& rts = m_main.get("SW_RTS");
    Control& dtr = m_main.get("SW_DTR");
    if (!any) {
        // An interval of 0 stops the watch; the button gets its plain colour back and the switches
        // can be used again.
        timer.setInterval(0);
        button.setBackColor(kActiveBorder);
        rts.setEnabled(true);
        dtr.setEnabled(true);
        return;
    }
    timer.setInterval(kWatchInterval);
    button.setBackColor(kArmedGreen);
    // The present states, so that a line already on runs nothing; an unreadable one is unknown
    // until a read succeeds.
    m_main.get("AFF_CTS_ACT", 0).setTag(stateText(m_comm.CTS()));
    m_main.get("AFF_DSR_ACT", 0).setTag(stateText(m_comm.DSR()));
    // Both lines on: a switch between RTS and CTS, or DTR and DSR, then closes the loop.
    rts.setValue(1);
    dtr.setValue(1);
    rts.setEnabled(false);
    dtr.setEnabled(false);
}

// Each box's current text is offered as the default answer, and the answer is trimmed before it is
// stored. CTS prompts name pins 7 and 8, DSR prompts pins 4 and 6, chosen by the line's first
// letter.
void SerialLineControl::B_CTS_DSR_Click() {
    if (!m_dialogs)
        return;
    for (const ActionPrompt& a : kPrompts) {
        const std::string prompt = std::string(a.line) + " pins " + (a.line[0] == 'C' ? "7 and 8" : "4 and 6") +
                                   " of your DB9 serial port\r\nEnter the action to associate (" + a.kind + "): ";
        const std::string title = std::string(a.line) + " enter the action to associate (" + a.kind + "):";
        Control& label = m_main.get(a.label, a.index);
        label.setText(trimBlanks(m_dialogs->inputBox(prompt, title, label.text())));
    }
    ARM_CTS_DSR();
}

void SerialLineControl::B_CTS_DSR_HELP_Click() {
    if (!m_dialogs)
        return;
    m_dialogs->messageBox("With the input pins CTS and DSR of your serial port you can generate action in your "
                          "computer.\r\nFor example: If you put a hardware switch between the pin 7 and 8 of your "
                          "serial port DB9.\r\nand in the configuration CTS (action push) you enter {F1}, then when "
                          "you activate the hardware switch, F1 is simulated in your computer.",
                          MsgBox::Question, "CTS and DSR input");
}

void SerialLineControl::TIM_CTS_DSR_Timer() {
    // Each line is read once per tick, CTS before DSR, so when both change in one tick the CTS
    // action goes first.
    watchLine("AFF_CTS_ACT", m_comm.CTS());
    watchLine("AFF_DSR_ACT", m_comm.DSR());
}

// Example: the tag is "False" and the read gives true, so the tag becomes "True" and the index-0
// (push) text is sent. With an empty tag the state would only have been recorded. A failed read
// leaves the tag as it is.
void SerialLineControl::watchLine(const char* label, std::optional<bool> state) {
    if (!state)
        return;
    Control& push = m_main.get(label, 0);
    const std::string now = stateText(state);
    if (push.tag() == now)
        return;
    const bool known = !push.tag().empty();
    push.setTag(now);
    if (!known)
        return;
    // An empty action text, or no receiver, sends nothing, but the new state is still recorded.
    std::string action = *state ? push.text() : m_main.text(label, 1);
    if (!action.empty() && m_receiver)
        m_receiver->GEST_RX_DATA(action, "ALL");
}

} // namespace corvane
