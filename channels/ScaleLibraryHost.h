#pragma once
// The scale library host F_ORBEK_SCALE, a window the program loads but never shows: when the
// USB scale reader meets the scale maker's Bluetooth adapter it arms the connect sequence
// TIM_START_ORBEK, which creates the library's scale object by class id, searches for the scale
// and asks for continuous weights; Timer1 then polls the weight every 10 ms and writes each
// weight in grams as a scale report ("0402" "00", the 16-bit weight low byte first) into
// AFF_USBRXHEX, where the report decoder makes the weight line.
//
// Every library call that fails (no library, a failure status) counts as "not found" or as "no
// weight"; a weight that does not fit the report's 16 bits (65536 g or more, or below zero) is
// never sent: no report, and it is logged (an overload also shown). Switching the USB input off
// stops both timers.
#include "scalelib/client/PvPtr.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class ControlSet;
class UsbLog;
struct ProgramState;

class ScaleLibraryHost {
public:
    using Factory = std::function<pimvelle::PvPtr<pimvelle::_OrbekUSBScale>()>;
    static constexpr int kConnectTick = 500;
    static constexpr int kPollTick = 10;

    ScaleLibraryHost(ControlSet& main, ProgramState& state, UsbLog& log, Factory factory);
    ~ScaleLibraryHost();
    ScaleLibraryHost(const ScaleLibraryHost&) = delete;
    ScaleLibraryHost& operator=(const ScaleLibraryHost&) = delete;

    // F_ORBEK_SCALE's controls: TIM_START_ORBEK, Timer1, lblWeight, B_GO, cmdConnect, Command1.
    ControlSet& window() { return *m_window; }

    // The hand-over: the connect sequence starts (Tag "0", every 500 ms).
    void arm();
    // The USB input switched off: the connect sequence and the weight poll stop.
    void stop();

    void TIM_START_ORBEK_Timer();
    void Timer1_Timer();
    void lblWeight_Change();
    void B_GO_Click();
    void cmdConnect_Click();
    void Command1_Click();

    bool connected() const { return m_connected; }
    const std::string& scaleText() const { return m_scaleText; }

    // The scale report of a weight text in grams: its leading number rounded half to even, as
    // "040200" and the 16-bit weight low byte first; none for a text whose value is 0 or less
    // without a "0" in it ("E", "U", "-5"), nor for a weight outside 0..65535 g.
    static std::optional<std::string> syntheticReport(const std::string& weightText);

private:
    bool ensureObject();
    bool findScale();
    std::string scaleName();
    void log(const std::string& text);

    ControlSet& m_main;
    ProgramState& m_state;
    UsbLog& m_log;
    Factory m_factory;
    std::unique_ptr<ControlSet> m_window;
    pimvelle::PvPtr<pimvelle::_OrbekUSBScale> m_scale;
    std::string m_scaleText;
    bool m_connected = false;
    uint8_t m_weightUnit = 0;
};

} // namespace corvane
