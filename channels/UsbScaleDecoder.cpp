/*
 * Turns each ten-digit hex scale report into a status text and, for the weight statuses, a weight
 * line built from the chosen template and number format, then hands it on by the send mode.
 * install wires the report label and fills the three setting lists. The report handler keeps the
 * previous report in the mode list's Tag and the tidied line in the report label's Tag. For the
 * software stability mode, TIM_USB_STABLE_Timer re-reads that Tag every tick and sends the line
 * once it has held steady.
 */
#include "channels/UsbScaleDecoder.h"

#include "channels/SerialSettings.h"
#include "pipeline/Format.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/controls/ControlSet.h"

#include <charconv>
#include <cmath>

namespace corvane {

namespace {

// Written into the timer's Tag after a stable line is sent. It blocks another send until a reading
// that does not start with a positive number clears it.
constexpr const char* kMustReturnToZero = "MUSTRETURN2ZERO";
// The timer interval in milliseconds.
constexpr int kStableTick = 500;
// Trace: the first tick that sees a new line only stores it, the next three equal ticks count 1,
// 2, 3, so the line goes out on the fourth tick, about 1.5 s after it first appeared.
constexpr int kStableTicks = 3;

// The templates come in three rows of six: ending in ENTER, ending in TAB, and ending in nothing.
const char* const kTemplates[] = {
    "{lbs}{ENTER}", "{oz}{ENTER}", "{g}{ENTER}", "{kg}{ENTER}", "{lbs}{TAB}{oz}{ENTER}", "{lbs}{ENTER}{oz}{ENTER}",
    "{lbs}{TAB}",   "{oz}{TAB}",   "{g}{TAB}",   "{kg}{TAB}",   "{lbs}{TAB}{oz}{TAB}",   "{lbs}{ENTER}{oz}{TAB}",
    "{lbs}",        "{oz}",        "{g}",        "{kg}",        "{lbs}{TAB}{oz}",        "{lbs}{ENTER}{oz}"};
// These formats give 0 to 8 decimals.
const char* const kFormats[] = {"#",       "#.#",      "#.##",      "#.###",     "#.####",
                                "#.#####", "#.######", "#.#######", "#.########"};
// The report handler picks the mode by the upper-case words STABLE, STABILITY, CONTINUOUS and
// DEMAND in the chosen text.
const char* const kModes[] = {"Stability by software", "When it is stable", "Continuous",
                              "On demand {USB_TX[REQWEIGHT]}"};

// The first two digits pick the text. 03 and 04 end with ": " ready for the weight line the caller
// appends, fault codes carry the whole report in brackets, and any unknown code falls to the last
// text.
std::string statusText(const std::string& report) {
    const std::string status = report.substr(0, 2);
    if (status == "01")
        return "Scale fault [" + report + "]";
    if (status == "02")
        return "Scale stable at center of zero";
    if (status == "03")
        return "Scale in motion: ";
    if (status == "04")
        return "Scale weight stable: ";
    if (status == "05")
        return "Scale Under Zero [" + report + "]";
    if (status == "06")
        return "Scale over weight limit [" + report + "]";
    if (status == "07")
        return "Scale requires calibration [" + report + "]";
    if (status == "08")
        return "Scale requires re-zeroing [" + report + "]";
    return "Scale error [" + report + "]";
}

// The value in the user's number format; the numbers are the device's data.
Line number(double value, const std::string& format) {
    // A number the format cannot write becomes empty text.
    return Line(formatNumber(value, format, FormatLocale::invariant()).value_or(std::string()), Origin::Outside);
}

void replaceText(Line& line, std::string_view needle, std::string_view with) {
    // The replacement text is marked as configuration, like the template around it.
    line.replaceAll(needle, Line(with, Origin::Config));
}

} // namespace

// Trace: "FE" gives 254, which becomes -2, and "5" is padded to "05", giving 5. Only the low byte
// of the parsed value counts.
int16_t HEX_TO_SBYTE(std::string_view text) {
    std::string digits(text);
    while (digits.size() < 2)
        digits.insert(digits.begin(), '0');
    const int byte = static_cast<int>(CNV_FROM_BASE(upperAscii(digits), 16)) & 0xFF;
    return static_cast<int16_t>(byte >= 128 ? byte - 256 : byte);
}

UsbScaleDecoder::UsbScaleDecoder(ControlSet& main, ProgramState& state) : m_main(main), m_state(state) {}

void UsbScaleDecoder::install() {
    m_main.get("AFF_USBRXHEX").setHandler([this] { AFF_USBRXHEX_Change(); });
    // A list is filled only when it is empty, so a repeated install does not duplicate items.
    auto fill = [this](const char* name, auto& items) {
        Control& box = m_main.get(name);
        if (box.listCount() == 0)
            for (const char* item : items)
                box.addItem(item);
    };
    fill("LST_USB_OUTPUT", kTemplates);
    fill("LST_USB_OUTPUT_FORMAT", kFormats);
    fill("LST_USB_MODE", kModes);
    m_main.get("LST_USB_MODE").setKeyPressHandler([](int) { return 0; });
}

Line UsbScaleDecoder::weightLine(const std::string& report, const std::string& pattern, const std::string& format) {
    const int exponent = HEX_TO_SBYTE(report.substr(4, 2));
    // The high byte comes first here. Trace: weight digits "3930" read as hex 3039, which is
    // 12345; with exponent "FE" (-2) the weight is 123.45.
    const double count = CNV_FROM_BASE(report.substr(8, 2) + report.substr(6, 2), 16);
    // Dividing by a power of ten keeps decimal weights such as 123.45 as exact as they can be.
    const double weight = exponent < 0 ? count / std::pow(10.0, -exponent) : count * std::pow(10.0, exponent);
    const std::string unit = report.substr(2, 2);
    double pounds = 0, ounces = 0, kilograms = 0, grams = 0;
    // By the arithmetic, "0B" treats the weight as ounces, "02" as grams, and any other unit as
    // pounds.
    if (unit == "0B") {
        pounds = weight / 16;
        ounces = weight;
        kilograms = ounces * 0.028349523125;
        grams = ounces * 28.349523125;
    } else if (unit == "02") {
        pounds = weight * 0.00220462262;
        ounces = weight * 0.0352739619;
        kilograms = weight / 1000;
        grams = weight;
    } else {
        pounds = weight;
        ounces = weight * 16;
        kilograms = ounces * 0.028349523125;
        grams = ounces * 28.349523125;
    }
    // These feed the two-field templates. Trace: 35 oz gives 2 whole pounds and 3 ounces.
    const double wholePounds = std::trunc(ounces / 16);
    const double restOunces = ounces - 16 * wholePounds;

    Line line(pattern, Origin::Config);
    // Lower-case placeholders are raised first so the tests below need only the upper-case forms.
    replaceText(line, "{lbs}", "{LBS}");
    replaceText(line, "{oz}", "{OZ}");
    replaceText(line, "{kg}", "{KG}");
    replaceText(line, "{g}", "{G}");
    const bool hasPounds = line.find("{LBS}") != Line::npos;
    const bool hasOunces = line.find("{OZ}") != Line::npos;
    // Only one unit is filled in, chosen in this order. When pounds and ounces are both present,
    // the pounds are a plain integer and do not use the number format. A template holding both
    // {KG} and {G} gets only {KG}.
    if (hasPounds && hasOunces) {
        line.replaceAll("{LBS}", Line(std::to_string(static_cast<long long>(wholePounds)), Origin::Outside));
        line.replaceAll("{OZ}", number(restOunces, format));
    } else if (hasPounds) {
        line.replaceAll("{LBS}", number(pounds, format));
    } else if (hasOunces) {
        line.replaceAll("{OZ}", number(ounces, format));
    } else if (line.find("{KG}") != Line::npos) {
        line.replaceAll("{KG}", number(kilograms, format));
    } else if (line.find("{G}") != Line::npos) {
        line.replaceAll("{G}", number(grams, format));
    }
    return line;
}

// Trace: ",5" becomes "0.5" and "12." becomes "12".
void UsbScaleDecoder::tidy(Line& line) {
    for (Cell& cell : line.cells())
        if (cell.code == ',')
            cell.code = '.';
    if (line.startsWith(".")) {
        Line zero("0", Origin::Outside);
        zero.append(line);
        line = std::move(zero);
    }
    if (!line.empty() && line[line.size() - 1].code == '.') {
        auto& cells = line.cells();
        std::erase_if(cells, [](const Cell& c) { return c.code == '.'; });
    }
}

double UsbScaleDecoder::leadingValue(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    std::string number;
    // Only "-" is kept because std::from_chars rejects a leading "+".
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        if (text[at] == '-')
            number.push_back('-');
        ++at;
    }
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        // A second point ends the number, so "1.2.3" reads 1.2. Text with no digits, or just a
        // sign, makes from_chars fail and gives 0.
        if (c == '.' && !point)
            point = true;
        else if (c < '0' || c > '9')
            break;
        number.push_back(c);
    }
    // Read without the locale: the weight texts always write "." as their point.
    double value = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
        return 0;
    return value;
}

void UsbScaleDecoder::AFF_USBRXHEX_Change() {
    Control& hex = m_main.get("AFF_USBRXHEX");
    const std::string report = hex.text();
    // Any text that is not exactly ten characters, including the emptied label, is ignored.
    if (report.size() != 10)
        return;
    Control& mode = m_main.get("LST_USB_MODE");
    if (report != mode.tag()) {
        const std::string status = report.substr(0, 2);
        std::string text = statusText(report);
        Control& statusLabel = m_main.get("AFF_USBSCALE_STATUS");
        statusLabel.setText(text);
        statusLabel.setToolTip(text);
        if (status == "02" || status == "03" || status == "04") {
            Line line = weightLine(report, m_main.text("LST_USB_OUTPUT"), m_main.text("LST_USB_OUTPUT_FORMAT"));
            // The status text shows the line before tidying. In the stability mode it is
            // overwritten below by the tidied text the timer compares.
            hex.setTag(line.text());
            statusLabel.setText(text + line.text());
            tidy(line);
            const std::string modeText = upperAscii(mode.text());
            Control& stable = m_main.get("TIM_USB_STABLE");
            // "When it is stable" sends only status 04 reports, and the software timer is stopped.
            if (status == "04" && modeText.find("STABLE") != std::string::npos) {
                stable.setInterval(0);
                send(std::move(line));
            } else if (modeText.find("STABILITY") != std::string::npos) {
                hex.setTag(line.text());
                m_stableLine = line;
                stable.setInterval(kStableTick);
            } else if (modeText.find("CONTINUOUS") != std::string::npos) {
                stable.setInterval(0);
                send(std::move(line));
            } else if (modeText.find("DEMAND") != std::string::npos) {
                stable.setInterval(0);
            }
        }
    }
    // The caption now: a nested run inside GEST_RX_DATA has emptied it, so the next report
    // always counts as new.
    mode.setTag(hex.text());
    hex.setText("");
}

void UsbScaleDecoder::TIM_USB_STABLE_Timer() {
    Control& timer = m_main.get("TIM_USB_STABLE");
    // The timer stops itself once the scale switch is off or another mode is chosen.
    if (m_main.value("SW_USB_SCALE") != 1 ||
        upperAscii(m_main.text("LST_USB_MODE")).find("STABILITY") == std::string::npos) {
        timer.setInterval(0);
        return;
    }
    const std::string line = m_main.get("AFF_USBRXHEX").tag();
    if (leadingValue(line) > 0) {
        if (line == timer.tag()) {
            ++m_state.USB_STABLE_SOFT;
            if (m_state.USB_STABLE_SOFT >= kStableTicks) {
                timer.setTag(kMustReturnToZero);
                // The stored line is used when its text still matches, keeping its origins;
                // otherwise the text is sent as device data.
                send(m_stableLine.sameText(line) ? m_stableLine : Line(line, Origin::Outside));
            }
            return;
        }
        if (timer.tag() == kMustReturnToZero)
            return;
    }
    // A changed or non-positive reading restarts the count, and a non-positive one also clears
    // MUSTRETURN2ZERO.
    timer.setTag(line);
    m_state.USB_STABLE_SOFT = 0;
}

void UsbScaleDecoder::send(Line line) {
    // Without a receiver the line is dropped.
    if (m_receiver)
        m_receiver->GEST_RX_DATA(line, "USB");
}

} // namespace corvane
