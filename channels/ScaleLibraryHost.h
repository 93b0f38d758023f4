#pragma once
// The scale library host F_ORBEK_SCALE, a window the program loads but never shows: when the
// USB scale reader meets the scale maker's Bluetooth adapter it arms the connect sequence
// TIM_START_ORBEK, which creates the library's scale object by class id, searches for the scale
// and asks for continuous weights; Timer1 then polls the weight every 10 ms and writes each
// weight in grams as a scale report ("0402" "00", the 16-bit weight low byte first) into
// AFF_USBRXHEX, where the report decoder makes the weight line.
//
// Every call into the library (the object's creation too) runs on the USB scale thread, since a
// weight read waits up to 5 s for a silent scale; the procedure that made it goes on with its
// answer on the window thread. While a call is on its way the host is busy: a timer tick that
// comes meanwhile runs once the answer has been handled (each timer's ticks do not pile up), so
// every step still sees the answers of the steps before it.
//
// Every library call that fails (no library, a failure status) counts as "not found" or as "no
// weight"; a weight that does not fit the report's 16 bits (65536 g or more, or below zero) is
// never sent: no report, and it is logged (an overload also shown). Why the library could not be
// loaded (its path and the loader's error) is told once per distinct reason, in the debugger and
// the USB log, and stays in the scale status's tooltip while the library is missing. Stopping
// (the USB input switched off) stops both timers and drops the answers still on their way.
#include "scalelib/client/PimvelleLoader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ControlSet;
class DebugLog;
class UsbLog;
class UsbScaleThread;
struct ProgramState;

class ScaleLibraryHost {
public:
    // Makes a scale object, or says why it cannot (runs on the USB scale thread).
    using Factory = std::function<pimvelle::CreateResult()>;
    // What a procedure's caller does once the procedure's library call has been answered.
    using Then = std::function<void()>;
    static constexpr int kConnectTick = 500;
    static constexpr int kPollTick = 10;

    ScaleLibraryHost(ControlSet& main, ProgramState& state, UsbLog& log, Factory factory, UsbScaleThread& thread);
    ~ScaleLibraryHost();
    ScaleLibraryHost(const ScaleLibraryHost&) = delete;
    ScaleLibraryHost& operator=(const ScaleLibraryHost&) = delete;

    // F_ORBEK_SCALE's controls: TIM_START_ORBEK, Timer1, lblWeight, B_GO, cmdConnect, Command1.
    ControlSet& window() { return *m_window; }
    // Where the reason the library is missing goes besides the USB log; null: nowhere.
    void setDebugLog(DebugLog* debug) { m_debug = debug; }

    // The hand-over: the connect sequence starts (Tag "0", every 500 ms).
    void arm();
    // The USB input switched off: the connect sequence and the weight poll stop, and the answers
    // still on their way are dropped.
    void stop();

    void TIM_START_ORBEK_Timer();
    void Timer1_Timer();
    void lblWeight_Change();
    void B_GO_Click(Then then = {});
    void cmdConnect_Click(Then then = {});
    void Command1_Click(Then then = {});

    // A library call is on its way.
    bool busy() const { return m_calls > 0; }
    bool connected() const { return m_connected; }
    const std::string& scaleText() const { return m_scaleText; }

    // The scale report of a weight text in grams: its leading number rounded half to even, as
    // "040200" and the 16-bit weight low byte first; none for a text whose value is 0 or less
    // without a "0" in it ("E", "U", "-5"), nor for a weight outside 0..65535 g.
    static std::optional<std::string> syntheticReport(const std::string& weightText);

private:
    struct Library; // the factory and the object, used on the USB scale thread only
    // One library call's answer.
    struct Answer {
        bool found = false;  // the search found the scale
        std::string text;    // the scale's name after a search, or the weight text
        std::string missing; // why there is no object (empty when there is one)
    };
    enum class Tick { Connect, Poll };

    void call(std::function<Answer(Library&)> work, std::function<void(const Answer&)> done);
    // Runs the ticks that came while busy, once nothing is on its way.
    void afterCall();
    void tickLater(Tick tick);
    void search(std::function<void(const Answer&)> done);
    // What B_GO and cmdConnect do with their search's answer: they differ in their texts and in
    // whether a scale found connects (allows the continuous weights).
    void searchAnswered(const Answer& answer, const char* foundLog, const char* notFound, bool connects);
    void weightAnswered(const std::string& text);
    void noteMissing(const std::string& why);
    void log(const std::string& text);

    ControlSet& m_main;
    ProgramState& m_state;
    UsbLog& m_log;
    UsbScaleThread& m_thread;
    DebugLog* m_debug = nullptr;
    std::shared_ptr<Library> m_library;
    std::unique_ptr<ControlSet> m_window;
    // The owner of the calls given to the thread; replaced to drop their answers.
    std::shared_ptr<const int> m_calling = std::make_shared<const int>(0);
    int m_calls = 0;
    std::vector<Tick> m_dueTicks;    // ticks that came while busy, in order, each timer once
    std::string m_missing;           // the reason shown now
    std::vector<std::string> m_told; // the reasons told in the logs, each once
    std::string m_statusTip;         // the status's tooltip before a reason replaced it
    std::string m_scaleText;
    bool m_connected = false;
    uint8_t m_weightUnit = 0;
};

} // namespace corvane
