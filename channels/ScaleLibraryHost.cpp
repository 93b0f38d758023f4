/*
 * Runs the scale maker's library for the hidden F_ORBEK_SCALE window and turns its answers into
 * the main window's status and scale reports. Each procedure hands its library work to call(),
 * which runs it on the USB scale thread against the shared Library. The answer comes back on the
 * window thread, where noteMissing and the procedure's own handler run before the call is counted
 * down. TIM_START_ORBEK steps through search, connect, continuous mode and connect again, and then
 * checks the label. Timer1 polls the weight, and weightAnswered either writes the report or
 * restarts the connect sequence.
 */
#include "channels/ScaleLibraryHost.h"

#include "channels/UsbLog.h"
#include "channels/UsbScaleDecoder.h"
#include "channels/UsbScaleThread.h"
#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>
#include <cstdio>

namespace corvane {

using pimvelle::_OrbekUSBScale;
using pimvelle::PvBool;
using pimvelle::PvFalse;
using pimvelle::pvSucceeded;
using pimvelle::PvTrue;

namespace {

// The largest weight the report's 16-bit field can hold; 65536 g would need a fifth hex digit.
constexpr int64_t kLargestWeight = 65535;
constexpr const char* kNotLoaded = "Scale library not loaded: ";

// The weight's whole grams, or none when the text reads 0 or less and holds no "0".
std::optional<int64_t> wholeGrams(const std::string& text) {
    // Written as !(value > 0), so a NaN also counts as not positive; "0" itself still passes
    // because of its digit and gives 0 g.
    const double value = UsbScaleDecoder::leadingValue(text);
    if (!(value > 0) && text.find('0') == std::string::npos)
        return std::nullopt;
    return roundHalfEven(value);
}

// Why the loader made no object: the library it tried and its error (which often names the
// library already).
std::string reasonOf(const pimvelle::CreateResult& made) {
    // For example, library "x.dll" with error "not found" gives "x.dll: not found", while an error
    // that already contains "x.dll" is kept as it is.
    const std::string error = made.error.empty() ? "the scale object cannot be created" : made.error;
    if (made.library.empty() || error.find(made.library) != std::string::npos)
        return error;
    return made.library + ": " + error;
}

// stop() sets both intervals to 0, so a tick that was deferred meanwhile is not replayed.
bool running(const Control& timer) {
    return timer.enabled() && timer.interval() > 0;
}

} // namespace

struct ScaleLibraryHost::Library {
    Factory factory;
    pimvelle::PvPtr<_OrbekUSBScale> scale;

    // The object, made on first use (tried again at each call until it is made); null with the
    // reason in *why.
    _OrbekUSBScale* object(std::string* why) {
        // Once an object is made it is kept; a failed factory call is retried on the next library
        // call, so a library installed later is picked up.
        if (scale)
            return scale.get();
        if (!factory) {
            *why = "no scale library";
            return nullptr;
        }
        pimvelle::CreateResult made = factory();
        if (!made.object) {
            *why = reasonOf(made);
            return nullptr;
        }
        scale = std::move(made.object);
        return scale.get();
    }
};

ScaleLibraryHost::ScaleLibraryHost(ControlSet& main, ProgramState& state, UsbLog& log, Factory factory,
                                   UsbScaleThread& thread)
    : m_main(main), m_state(state), m_log(log), m_thread(thread), m_library(std::make_shared<Library>()),
      m_window(std::make_unique<ControlSet>()) {
    // The window's controls are built here, and their handlers capture this; the host owns the
    // window, so they cannot outlive it.
    m_library->factory = std::move(factory);
    using K = Control::Kind;
    m_window->add("TIM_START_ORBEK", K::Timer);
    Control& poll = m_window->add("Timer1", K::Timer);
    // The poll stays off until a search finds the scale (searchAnswered enables it).
    poll.setEnabled(false);
    Control& weight = m_window->add("lblWeight", K::Label);
    weight.setText("-----");
    weight.setHandler([this] { lblWeight_Change(); });
    m_window->add("B_GO", K::Button).setText("GO");
    m_window->add("cmdConnect", K::Button).setText("&Connect Scale");
    m_window->add("Command1", K::Button).setText("BT continuously");
    m_window->get("B_GO").setHandler([this] { B_GO_Click(); });
    m_window->get("cmdConnect").setHandler([this] { cmdConnect_Click(); });
    m_window->get("Command1").setHandler([this] { Command1_Click(); });
}

ScaleLibraryHost::~ScaleLibraryHost() = default;

void ScaleLibraryHost::log(const std::string& text) {
    m_log.WRITE_USB_LOG(text);
}

void ScaleLibraryHost::arm() {
    Control& start = m_window->get("TIM_START_ORBEK");
    // With Tag "0", the first tick computes step 1, which matches no case, so the search starts on
    // the second tick, about 1 s after arming at 500 ms.
    start.setTag("0");
    start.setInterval(kConnectTick);
}

void ScaleLibraryHost::stop() {
    Control& start = m_window->get("TIM_START_ORBEK");
    start.setInterval(0);
    start.setTag("0");
    Control& poll = m_window->get("Timer1");
    poll.setEnabled(false);
    poll.setInterval(0);
    // A call in progress goes on on the thread; its answer is dropped.
    m_calling = std::make_shared<const int>(0);
    m_calls = 0;
    m_dueTicks.clear();
    if (!m_missing.empty()) {
        // Puts back the tooltip that the missing-library reason replaced; m_told is kept, so a
        // reason is not logged again after a restart.
        m_main.get("AFF_USBSCALE_STATUS").setToolTip(m_statusTip);
        m_missing.clear();
    }
}

void ScaleLibraryHost::call(std::function<Answer(Library&)> work, std::function<void(const Answer&)> done) {
    // Counted before the work is queued, so a tick arriving before the answer is deferred.
    ++m_calls;
    const std::weak_ptr<const int> calling = m_calling;
    m_thread.run(
        [this, calling, library = m_library, work = std::move(work), done = std::move(done)]() -> UsbScaleThread::Done {
            // USB scale thread: only the library and what the work captured.
            Answer answer;
            try {
                answer = work(*library);
            } catch (...) {
                // An empty Answer also has an empty missing, so noteMissing clears any shown
                // reason, and a poll treats it as the scale being lost.
                answer = Answer{}; // a call that throws finds nothing and weighs nothing
            }
            return [this, calling, answer = std::move(answer), done] {
                noteMissing(answer.missing);
                done(answer);
                // Counted down after the answer is handled, so a tick that comes while it is (the
                // decoder yields) waits for it; not when a stop dropped this call meanwhile.
                if (calling.expired())
                    return;
                --m_calls;
                afterCall();
            };
        },
        m_calling);
}

void ScaleLibraryHost::afterCall() {
    // m_calls is checked on each pass: if a replayed tick starts a call, the remaining ticks wait
    // for that call's end. With Connect and Poll both due, Poll runs only after the connect step's
    // call is answered.
    while (m_calls == 0 && !m_dueTicks.empty()) {
        const Tick tick = m_dueTicks.front();
        m_dueTicks.erase(m_dueTicks.begin());
        // A timer stopped meanwhile does not tick.
        if (tick == Tick::Connect && running(m_window->get("TIM_START_ORBEK")))
            TIM_START_ORBEK_Timer();
        else if (tick == Tick::Poll && running(m_window->get("Timer1")))
            Timer1_Timer();
    }
}

void ScaleLibraryHost::tickLater(Tick tick) {
    // Keeps at most one pending tick per timer, so ten poll ticks during a 5 s read replay as one.
    if (std::find(m_dueTicks.begin(), m_dueTicks.end(), tick) == m_dueTicks.end())
        m_dueTicks.push_back(tick);
}

void ScaleLibraryHost::noteMissing(const std::string& why) {
    Control& status = m_main.get("AFF_USBSCALE_STATUS");
    if (why.empty()) {
        if (!m_missing.empty())
            status.setToolTip(m_statusTip);
        m_missing.clear();
        return;
    }
    if (why == m_missing)
        return;
    // Only the first reason saves the tooltip; a later, different reason must not save the "not
    // loaded" text as the original.
    if (m_missing.empty())
        m_statusTip = status.toolTip();
    m_missing = why;
    status.setToolTip(kNotLoaded + why);
    if (std::find(m_told.begin(), m_told.end(), why) != m_told.end())
        return;
    m_told.push_back(why);
    log(std::string("Orbek: ") + kNotLoaded + why);
    if (m_debug)
        m_debug->ADD_DEBUG(kNotLoaded + why, "USB:");
}

// The search of B_GO and cmdConnect: the scale found and its name.
void ScaleLibraryHost::search(std::function<void(const Answer&)> done) {
    call(
        [](Library& library) {
            Answer answer;
            PvBool found = PvFalse;
            _OrbekUSBScale* scale = library.object(&answer.missing);
            // A search counts as found only when the call succeeds and reports PvTrue; a failed
            // name read still leaves it found, with an empty name.
            if (!scale || !pvSucceeded(scale->Orbek_FindUSBScale(std::string(), &found)) || found != PvTrue)
                return answer;
            answer.found = true;
            std::string name;
            if (pvSucceeded(scale->Orbek_GetScaleName(&name)))
                answer.text = name;
            return answer;
        },
        std::move(done));
}

void ScaleLibraryHost::B_GO_Click(Then then) {
    Control& poll = m_window->get("Timer1");
    // The poll interval is set but the poll stays disabled until the search answers.
    poll.setInterval(kPollTick);
    poll.setEnabled(false);
    // Unit 1 is the value passed to every later weight read, which copies it before leaving the
    // window thread.
    m_weightUnit = 1;
    // Reset so that Command1 stays idle unless this search finds the scale.
    m_connected = false;
    search([this, then](const Answer& answer) {
        searchAnswered(answer, "Orbek: Scale Found: ", "Scale not found.", true);
        if (then)
            then();
    });
}

void ScaleLibraryHost::cmdConnect_Click(Then then) {
    // cmdConnect never sets m_connected, so it keeps B_GO's result; it only pauses the poll and
    // re-enables it when the scale is found.
    m_window->get("Timer1").setEnabled(false);
    search([this, then](const Answer& answer) {
        searchAnswered(answer, "Orbek: Scale found: ", "Scale not found", false);
        if (then)
            then();
    });
}

void ScaleLibraryHost::searchAnswered(const Answer& answer, const char* foundLog, const char* notFound, bool connects) {
    if (answer.found) {
        m_scaleText = "Scale found - " + answer.text;
        log(foundLog + m_scaleText);
        if (connects)
            m_connected = true;
        m_window->get("Timer1").setEnabled(true);
    } else {
        m_scaleText = notFound;
        log("Orbek: Scale not found: " + m_scaleText);
        m_window->get("lblWeight").setText("");
    }
}

void ScaleLibraryHost::Command1_Click(Then then) {
    if (!m_connected) {
        // Without a connection no call is made, but the caller's follow-up still runs, so the
        // connect sequence logs its step either way.
        if (then)
            then();
        return;
    }
    call(
        [](Library& library) {
            Answer answer;
            if (_OrbekUSBScale* scale = library.object(&answer.missing)) {
                PvBool once = PvFalse;
                PvBool result = PvFalse;
                // The request's status and result are ignored; the answer carries only the reason
                // a missing object gives.
                scale->Orbek_RequestWtBTScale(&once, &result);
            }
            return answer;
        },
        [then](const Answer&) {
            if (then)
                then();
        });
}

void ScaleLibraryHost::TIM_START_ORBEK_Timer() {
    if (busy()) {
        tickLater(Tick::Connect);
        return;
    }
    Control& start = m_window->get("TIM_START_ORBEK");
    if (m_state.ORBEK_BT_FOUND == 0) {
        // The USB input was switched off meanwhile.
        stop();
        return;
    }
    // Each tick advances the step kept in the Tag: steps 2 to 5 each start one library call, and
    // step 6 judges the result.
    const int step = toWhole(readNumber(start.tag())) + 1;
    start.setTag(std::to_string(step));
    switch (step) {
    case 2:
        B_GO_Click([this] { log("Orbek: Init"); });
        break;
    case 3:
        cmdConnect_Click([this] { log("Orbek: Try to connect 1"); });
        break;
    case 4:
        Command1_Click([this] { log("Orbek: On continuous"); });
        break;
    case 5:
        cmdConnect_Click([this] { log("Orbek: Try to connect 2"); });
        break;
    case 6: {
        const std::string caption = m_window->get("lblWeight").text();
        start.setTag("0");
        // weightAnswered shows weights as text + " g", so a 'g' means a weight has arrived and the
        // sequence stops; otherwise the Tag returns to "0" and the whole sequence repeats.
        if (caption.find('g') != std::string::npos) {
            start.setInterval(0);
            log("Orbek: weight ok:" + caption);
        } else {
            log("Orbek: Error");
        }
        break;
    }
    default:
        // Step 1, and any step below 2, matches no case and only waits one tick.
        if (step > 6) // a Tag that was not a step number: start over
            start.setTag("0");
        break;
    }
}

std::optional<std::string> ScaleLibraryHost::syntheticReport(const std::string& weightText) {
    const std::optional<int64_t> grams = wholeGrams(weightText);
    if (!grams || *grams < 0 || *grams > kLargestWeight)
        return std::nullopt;
    char digits[16];
    // For example, 1000 g gives "03E8", and the report becomes "040200" "E8" "03", low byte first.
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(*grams));
    const std::string hex = digits;
    return "040200" + hex.substr(2, 2) + hex.substr(0, 2);
}

void ScaleLibraryHost::Timer1_Timer() {
    if (busy()) {
        tickLater(Tick::Poll);
        return;
    }
    Control& poll = m_window->get("Timer1");
    if (m_state.ORBEK_BT_FOUND == 0) {
        // Interval 0 makes running() false, so a deferred poll is not replayed either.
        poll.setInterval(0);
        return;
    }
    // Copied so the worker never reads the member while the window thread may change it.
    const uint8_t unit = m_weightUnit;
    call(
        [unit](Library& library) {
            Answer answer;
            std::string text;
            _OrbekUSBScale* scale = library.object(&answer.missing);
            if (scale && pvSucceeded(scale->Orbek_GetScaleWeight(unit, &text)))
                answer.text = text;
            return answer;
        },
        [this](const Answer& answer) { weightAnswered(answer.text); });
}

void ScaleLibraryHost::weightAnswered(const std::string& text) {
    // The USB input was switched off while the weight was read: it goes nowhere.
    if (m_state.ORBEK_BT_FOUND == 0)
        return;
    Control& poll = m_window->get("Timer1");
    m_scaleText = text;
    Control& weight = m_window->get("lblWeight");
    if (text.empty()) {
        poll.setEnabled(false);
        m_connected = false;
        m_main.get("AFF_USBSCALE_STATUS").setText("Scale not found.");
        log("Orbek: Scale not found");
        weight.setText("");
        Control& start = m_window->get("TIM_START_ORBEK");
        // The sequence is rearmed only when it is stopped, so one still running is not thrown back
        // to step 0.
        if (start.interval() == 0) {
            start.setInterval(kConnectTick);
            start.setTag("0");
        }
        return;
    }
    if (text == "OL") {
        log("Orbek: Scale is overloaded");
        weight.setText("");
        m_main.get("AFF_USBSCALE_STATUS").setText("Scale is overloaded.");
        return;
    }
    // A text such as "E" gives no report and no overload log; the label then reads "E g", and
    // lblWeight_Change restarts the connect sequence.
    weight.setText(text + " g");
    if (const std::optional<std::string> report = syntheticReport(text)) {
        m_main.get("AFF_USBRXHEX").setText(*report);
        return;
    }
    // A weight the report's 16-bit field cannot carry (65536 g or more, or below zero) is not
    // sent wrapped round: it is shown and logged as an overload.
    if (wholeGrams(text)) {
        log("Orbek: Scale is overloaded: " + text);
        m_main.get("AFF_USBSCALE_STATUS").setText("Scale is overloaded.");
    }
}

void ScaleLibraryHost::lblWeight_Change() {
    const std::string caption = m_window->get("lblWeight").text();
    m_main.get("AFF_MANUFAC").setText("Orbek");
    m_main.get("AFF_MODEL").setText("ZELM BT USB Orbek");
    m_main.get("AFF_USBSCALE_STATUS").setText(caption);
    Control& start = m_window->get("TIM_START_ORBEK");
    // Restarts only a stopped sequence, as weightAnswered does, so an 'E' while connecting does
    // not reset its step.
    if (caption.find('E') != std::string::npos && start.interval() == 0) {
        start.setTag("0");
        start.setInterval(kConnectTick);
        log("Orbek: Error ... restart connect: " + caption);
    } else {
        log("Orbek: Weight: " + caption);
    }
}

} // namespace corvane
