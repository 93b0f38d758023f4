#include "channels/ScaleLibraryHost.h"

#include "pipeline/ProgramState.h"
#include "channels/UsbLog.h"
#include "channels/UsbScaleDecoder.h"
#include "pipeline/Numbers.h"
#include "platform/ControlSet.h"

#include <cstdio>

namespace corvane {

using pimvelle::PvBool;
using pimvelle::PvFalse;
using pimvelle::PvTrue;
using pimvelle::pvSucceeded;

namespace {

constexpr int64_t kLargestWeight = 65535;

// The weight's whole grams, or none when the text reads 0 or less and holds no "0".
std::optional<int64_t> wholeGrams(const std::string& text) {
    const double value = UsbScaleDecoder::leadingValue(text);
    if (!(value > 0) && text.find('0') == std::string::npos)
        return std::nullopt;
    return roundHalfEven(value);
}

} // namespace

ScaleLibraryHost::ScaleLibraryHost(ControlSet& main, ProgramState& state, UsbLog& log, Factory factory)
    : m_main(main), m_state(state), m_log(log), m_factory(std::move(factory)), m_window(std::make_unique<ControlSet>()) {
    using K = Control::Kind;
    m_window->add("TIM_START_ORBEK", K::Timer);
    Control& poll = m_window->add("Timer1", K::Timer);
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

void ScaleLibraryHost::log(const std::string& text) { m_log.WRITE_USB_LOG(text); }

void ScaleLibraryHost::arm() {
    Control& start = m_window->get("TIM_START_ORBEK");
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
}

bool ScaleLibraryHost::ensureObject() {
    if (!m_scale && m_factory)
        m_scale = m_factory();
    return static_cast<bool>(m_scale);
}

bool ScaleLibraryHost::findScale() {
    PvBool found = PvFalse;
    if (!ensureObject() || !pvSucceeded(m_scale->Orbek_FindUSBScale(std::string(), &found)))
        return false;
    return found == PvTrue;
}

std::string ScaleLibraryHost::scaleName() {
    std::string name;
    if (!m_scale || !pvSucceeded(m_scale->Orbek_GetScaleName(&name)))
        return {};
    return name;
}

void ScaleLibraryHost::B_GO_Click() {
    Control& poll = m_window->get("Timer1");
    poll.setInterval(kPollTick);
    poll.setEnabled(false);
    m_weightUnit = 1;
    m_connected = false;
    if (findScale()) {
        m_scaleText = "Scale found - " + scaleName();
        log("Orbek: Scale Found: " + m_scaleText);
        m_connected = true;
        poll.setEnabled(true);
    } else {
        m_scaleText = "Scale not found.";
        log("Orbek: Scale not found: " + m_scaleText);
        m_window->get("lblWeight").setText("");
    }
}

void ScaleLibraryHost::cmdConnect_Click() {
    Control& poll = m_window->get("Timer1");
    poll.setEnabled(false);
    if (findScale()) {
        m_scaleText = "Scale found - " + scaleName();
        log("Orbek: Scale found: " + m_scaleText);
        poll.setEnabled(true);
    } else {
        m_scaleText = "Scale not found";
        log("Orbek: Scale not found: " + m_scaleText);
        m_window->get("lblWeight").setText("");
    }
}

void ScaleLibraryHost::Command1_Click() {
    if (!m_connected || !ensureObject())
        return;
    PvBool once = PvFalse;
    PvBool result = PvFalse;
    m_scale->Orbek_RequestWtBTScale(&once, &result);
}

void ScaleLibraryHost::TIM_START_ORBEK_Timer() {
    Control& start = m_window->get("TIM_START_ORBEK");
    if (m_state.ORBEK_BT_FOUND == 0) {
        // The USB input was switched off meanwhile.
        stop();
        return;
    }
    const int step = toWhole(readNumber(start.tag())) + 1;
    start.setTag(std::to_string(step));
    switch (step) {
    case 2:
        B_GO_Click();
        log("Orbek: Init");
        break;
    case 3:
        cmdConnect_Click();
        log("Orbek: Try to connect 1");
        break;
    case 4:
        Command1_Click();
        log("Orbek: On continuous");
        break;
    case 5:
        cmdConnect_Click();
        log("Orbek: Try to connect 2");
        break;
    case 6: {
        const std::string caption = m_window->get("lblWeight").text();
        start.setTag("0");
        if (caption.find('g') != std::string::npos) {
            start.setInterval(0);
            log("Orbek: weight ok:" + caption);
        } else {
            log("Orbek: Error");
        }
        break;
    }
    default:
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
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(*grams));
    const std::string hex = digits;
    return "040200" + hex.substr(2, 2) + hex.substr(0, 2);
}

void ScaleLibraryHost::Timer1_Timer() {
    Control& poll = m_window->get("Timer1");
    if (m_state.ORBEK_BT_FOUND == 0) {
        poll.setInterval(0);
        return;
    }
    std::string text;
    if (!ensureObject() || !pvSucceeded(m_scale->Orbek_GetScaleWeight(m_weightUnit, &text)))
        text.clear();
    m_scaleText = text;
    Control& weight = m_window->get("lblWeight");
    if (text.empty()) {
        poll.setEnabled(false);
        m_connected = false;
        m_main.get("AFF_USBSCALE_STATUS").setText("Scale not found.");
        log("Orbek: Scale not found");
        weight.setText("");
        Control& start = m_window->get("TIM_START_ORBEK");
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
    if (caption.find('E') != std::string::npos && start.interval() == 0) {
        start.setTag("0");
        start.setInterval(kConnectTick);
        log("Orbek: Error ... restart connect: " + caption);
    } else {
        log("Orbek: Weight: " + caption);
    }
}

} // namespace corvane
