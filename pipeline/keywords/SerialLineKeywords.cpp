#include "pipeline/keywords/SerialLineKeywords.h"

#include "channels/ChannelServices.h"
#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/RxCallState.h"
#include "pipeline/TextHelpers.h"
#include "pipeline/keywords/CommandSteps.h"
#include "platform/Clock.h"
#include "platform/controls/ControlSet.h"

#include <cmath>
#include <limits>

namespace corvane {

namespace {

Control* mainControl(KeywordCall& k, const char* name) {
    ControlSet* main = k.services().main;
    return main ? main->find(name) : nullptr;
}

// "{RTS_ON}" ...: the box's click handler sets the line of the serial port.
void lineSwitch(KeywordCall& k, const char* box, int value) {
    logAndRemove(k);
    if (Control* c = mainControl(k, box))
        c->setValue(value);
}

// "{RTS_PULSE[s]}", "{DTR_PULSE[s]}": the line on now, off once the seconds have passed (the
// channels' pulse timer); a running pulse gets the new end.
void linePulse(KeywordCall& k, const char* box, double ProgramState::*pulseEnd, ChannelServices::ModemLine line) {
    const double seconds = readNumber(k.params());
    if (Control* c = mainControl(k, box))
        c->setValue(1);
    const PipelineServices& s = k.services();
    if (s.state && s.clock)
        s.state->*pulseEnd = static_cast<float>(s.clock->secondsSinceMidnight()) + seconds;
    if (s.channels)
        s.channels->startLinePulse(line, seconds);
    logAndRemove(k);
}

// A number as the runtime writes it into a text: the general form without the "0" in front of
// the decimal point (0.5 gives ".5").
std::string numberText(double value) {
    std::string text = generalNumber(value, FormatLocale::invariant());
    if (text.starts_with("0."))
        text.erase(0, 1);
    else if (text.starts_with("-0."))
        text.erase(1, 1);
    return text;
}

// "{SERIALPORTNUMBER[n]}": INP_COMMPORT's change handler closes the port and opens port n.
// The port is picked only by configuration text: a number brought in by outside data moves
// nothing.
void serialPortNumber(KeywordCall& k) {
    if (!k.paramsLine().anyOutside())
        if (Control* c = mainControl(k, "INP_COMMPORT"))
            c->setText(numberText(readNumber(k.params())));
    logAndRemove(k);
}

// "{SERIAL_TIMEOUT[t]}": the active timeout text; in the 999 modes the line that carried the
// command counts as the last serial piece passed on.
void serialTimeout(KeywordCall& k) {
    const std::string timeout = k.field(1);
    k.debugCmd();
    if (Control* c = mainControl(k, "AFF_COMM_PAUSE")) {
        c->setText(timeout);
        const PipelineServices& s = k.services();
        if (s.state && std::floor(readNumber(c->text())) == 999)
            s.state->LAST_SERIAL_DATA = k.call().oriLine;
    }
    k.replace(std::string());
}

// "{SERIALINIT[delay,count]}": applied by the end of this call of GEST_RX_DATA. A count beyond
// the 16-bit range leaves the call's count as it was.
void serialInit(KeywordCall& k) {
    const std::string delay = k.field(1);
    const std::string count = k.field(2);
    RxCallState& call = k.call();
    if (!delay.empty())
        call.SERIALINIT_DELAY = delay;
    if (!count.empty()) {
        const double value = readNumber(count);
        const int64_t whole = roundHalfEven(value);
        if (std::isfinite(value) && whole >= std::numeric_limits<int16_t>::min() &&
            whole <= std::numeric_limits<int16_t>::max())
            call.SERIALINIT_COUNT = static_cast<int>(whole);
    }
    if (delay.empty() && count.empty()) {
        call.SERIALINIT_COUNT = 1;
        call.SERIALINIT_DELAY = "0.001";
    }
    logAndRemove(k);
}

void serialInitCount(KeywordCall& k) {
    const ProgramState* state = k.services().state;
    if (state)
        k.replace(std::to_string(state->INIT_COUNT));
}

// "{INITPLUGIN[ip,port]}": a new address or port where given (by configuration text only),
// then the link closed and connected again.
void initPlugin(KeywordCall& k) {
    const Line ip = k.fieldLine(1);
    const Line port = k.fieldLine(2);
    Control* address = mainControl(k, "AFF_VSP_IP");
    if (address && !trimBlanks(ip.text()).empty() && !ip.anyOutside())
        address->setText(ip.text());
    if (Control* c = mainControl(k, "AFF_VSP_PORT"); c && !trimBlanks(port.text()).empty() && !port.anyOutside())
        c->setText(port.text());
    k.debugCmd();
    ChannelServices* channels = k.services().channels;
    if (channels)
        channels->TCP_VSP_Close();
    if (address)
        address->setTag("MANUAL_INIT");
    if (channels)
        channels->VSP_CONNECT_Timer();
    k.replace(std::string());
}

} // namespace

void registerSerialLineKeywords(KeywordRegistry& registry) {
    registry.add("{RTS_ON}", KeywordClass::Open, [](KeywordCall& k) { lineSwitch(k, "SW_RTS", 1); });
    registry.add("{RTS_OFF}", KeywordClass::Open, [](KeywordCall& k) { lineSwitch(k, "SW_RTS", 0); });
    registry.add("{DTR_ON}", KeywordClass::Open, [](KeywordCall& k) { lineSwitch(k, "SW_DTR", 1); });
    registry.add("{DTR_OFF}", KeywordClass::Open, [](KeywordCall& k) { lineSwitch(k, "SW_DTR", 0); });
    registry.add("{RTS_PULSE[", KeywordClass::Open, [](KeywordCall& k) {
        linePulse(k, "SW_RTS", &ProgramState::RTS_PULSE_END, ChannelServices::ModemLine::RTS);
    });
    registry.add("{DTR_PULSE[", KeywordClass::Open, [](KeywordCall& k) {
        linePulse(k, "SW_DTR", &ProgramState::DTR_PULSE_END, ChannelServices::ModemLine::DTR);
    });
    registry.add("{SERIALPORTNUMBER[", KeywordClass::Guarded, serialPortNumber);
    registry.add("{SERIAL_TIMEOUT[", KeywordClass::Open, serialTimeout);
    registry.add("{SERIALINIT[", KeywordClass::Open, serialInit);
    registry.add("{SER_NB_INIT}", KeywordClass::Open, serialInitCount);
    registry.add("{INITPLUGIN[", KeywordClass::Guarded, initPlugin);
}

} // namespace corvane
