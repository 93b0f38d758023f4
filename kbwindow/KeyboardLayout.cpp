/*
 * Converts a keyboard layout's keys and window to CR LF line text and back, one field per line in
 * a fixed order. The writers build each record with line(), so numbers, colours, flags and texts
 * take the forms given by numberLine, colourLine, flagLine and textLine. The readers take lines
 * from a LineSource in the same order. Numeric fields go through setters that leave the field as
 * it was when the value does not fit. Each text writer and its reader must keep the same line
 * order, or every later field shifts.
 */
#include "kbwindow/KeyboardLayout.h"

#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/qt/ScreenBounds.h"

#include <cmath>
#include <limits>

namespace corvane {

namespace {

constexpr const char* kCrLf = "\r\n";

void line(std::string& out, std::string_view text) {
    out.append(text);
    out.append(kCrLf);
}

bool finite(double v) {
    return std::isfinite(v);
}

// A whole 0/1 field read from a line: rounded; anything else leaves the field.
void setSwitch(int& field, std::string_view text) {
    const double v = numberOfLine(text);
    if (!finite(v))
        return;
    // Rounded half to even, so "0,6" sets 1 and "0.5" sets 0, but "1.5" rounds to 2 and leaves the
    // field as it was.
    const int64_t whole = roundHalfEven(v);
    if (whole == 0 || whole == 1)
        field = static_cast<int>(whole);
}

void setColour(uint32_t& field, std::string_view text) {
    const double v = numberOfLine(text);
    if (!finite(v))
        return;
    const int64_t whole = roundHalfEven(v);
    // Negative values are kept as their 32-bit pattern, so "-1" becomes 0xFFFFFFFF, the same value
    // colourLine writes as "-1 ".
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<uint32_t>::max())
        return;
    field = static_cast<uint32_t>(whole);
}

// Positions may be negative and lie off the screen (a monitor now absent), but their pixel
// value must fit X's 16 bits; sizes may not be negative nor larger than the screen.
void setPosition(double& field, std::string_view text) {
    const double v = numberOfLine(text);
    // The field keeps only single precision, the precision numberLine writes, so a saved and
    // reread place compares equal.
    if (fitsSingle(v) && std::fabs(v) <= kMaxWindowTwips)
        field = static_cast<float>(v);
}

void setSize(double& field, std::string_view text, double screenSide) {
    const double v = numberOfLine(text);
    if (fitsSingle(v) && v >= 0 && v <= screenSide)
        field = static_cast<float>(v);
}

// The fixed place's captions hold a place as text, bounded as the places are.
void setPlaceText(std::string& field, std::string_view text) {
    const double v = numberOfLine(text);
    if (fitsSingle(v) && std::fabs(v) <= kMaxWindowTwips)
        field = singleDecimalText(v);
}

} // namespace

std::string keysFileName(std::string_view layout) {
    return "KB_B_" + std::string(layout) + ".CFG";
}
std::string windowFileName(std::string_view layout) {
    return "KB_G_" + std::string(layout) + ".CFG";
}
std::string pictureFileName(std::string_view layout) {
    return "KB_P_" + std::string(layout) + ".BMP";
}

// Bytes are tested unsigned, so Windows-1252 letters above 127 pass; only control bytes, DEL and
// the listed path characters are refused.
bool isPlainLayoutName(std::string_view name) {
    if (name.size() > kMaxLayoutName || name.find("..") != std::string_view::npos)
        return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127)
            return false;
        if (std::string_view("/\\<>:\"|?*").find(ch) != std::string_view::npos)
            return false;
    }
    return true;
}

std::string numberLine(double value) {
    // A non-finite value is written as 0, which numberOfLine reads back as a number.
    if (!finite(value))
        value = 0;
    const double single = static_cast<float>(value);
    // For example, 1755 gives " 1755 " and -2 gives "-2 ": the blank before stands where the sign
    // would be.
    return (single < 0 ? "" : " ") + singleDecimalText(single) + " ";
}

std::string colourLine(uint32_t colour) {
    // The bits are written as a signed number: 0x0000FFFF gives " 65535 " and 0xFFFFFFFF gives "-1
    // ".
    const auto v = static_cast<int32_t>(colour);
    return (v < 0 ? "" : " ") + std::to_string(v) + " ";
}

std::string flagLine(bool on) {
    return on ? "True" : "False";
}

// A CR or LF inside a text would split it into extra lines and shift every later field of the
// record.
std::string textLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            out.push_back(c);
    return out;
}

double numberOfLine(std::string_view text) {
    std::string s(text);
    // "12,5" is read as 12.5, the same as "12.5".
    for (char& c : s)
        if (c == ',')
            c = '.';
    return readNumber(s);
}

bool flagOfLine(std::string_view text) {
    return upperCaseAnsi(text) == "TRUE";
}

std::vector<std::string> splitLines(std::string_view bytes) {
    return splitTextLines(bytes);
}

const std::string& LineSource::read() {
    // Past the end, m_value keeps the last line read, so that line repeats.
    if (m_next < m_lines.size())
        m_value = m_lines[m_next++];
    return m_value;
}

std::string keyRecordText(const KeyRecord& key, uint32_t pressedColour) {
    std::string out;
    line(out, numberLine(key.fillStyle));
    line(out, numberLine(key.border));
    line(out, colourLine(key.backColor));
    line(out, textLine(key.caption));
    line(out, flagLine(key.font.bold));
    line(out, flagLine(key.font.italic));
    line(out, textLine(key.font.name));
    line(out, numberLine(key.font.size));
    line(out, flagLine(key.font.strikethrough));
    line(out, flagLine(key.font.underline));
    line(out, numberLine(key.height));
    line(out, numberLine(key.left));
    line(out, "");
    line(out, textLine(key.command));
    line(out, numberLine(key.top));
    line(out, numberLine(key.width));
    line(out, textLine(key.hidden));
    line(out, colourLine(pressedColour));
    // 18 value lines, 20 empty lines and the end mark make the 39 lines of kKeyRecordLines.
    for (int i = 0; i < 20; ++i)
        line(out, "");
    line(out, kRecordEnd);
    return out;
}

void readKeyRecord(LineSource& source, KeyRecord& key, uint32_t& pressedColour, QSize screen) {
    setSwitch(key.fillStyle, source.read());
    setSwitch(key.border, source.read());
    setColour(key.backColor, source.read());
    key.caption = source.read();
    key.font.bold = flagOfLine(source.read());
    key.font.italic = flagOfLine(source.read());
    // A blank font name keeps the current font.
    if (const std::string& name = source.read(); !trimBlanks(name).empty())
        key.font.name = name;
    // A size of 0, below 0 or above 2048 keeps the current size.
    if (const double size = numberOfLine(source.read()); finite(size) && size > 0 && size <= 2048)
        key.font.size = static_cast<float>(size);
    key.font.strikethrough = flagOfLine(source.read());
    key.font.underline = flagOfLine(source.read());
    // Height is bounded by the screen's height, and width further down by its width, both in
    // twips.
    setSize(key.height, source.read(), screen.height());
    setPosition(key.left, source.read());
    source.read();
    key.command = source.read();
    setPosition(key.top, source.read());
    setSize(key.width, source.read(), screen.width());
    key.hidden = source.read();
    setColour(pressedColour, source.read());
    for (int i = 19; i <= kKeyRecordLines; ++i)
        source.read();
}

std::string windowRecordText(const WindowRecord& window) {
    std::string out;
    line(out, numberLine(window.left));
    line(out, numberLine(window.top));
    line(out, textLine(window.posX));
    line(out, textLine(window.posY));
    line(out, numberLine(window.width));
    line(out, numberLine(window.height));
    line(out, textLine(window.tag));
    // The switches are written as numbers, for example " 1 ", and read back with setSwitch.
    line(out, numberLine(window.fixedPosition));
    line(out, numberLine(window.fullScreen));
    line(out, numberLine(window.onTop));
    return out;
}

void readWindowRecord(LineSource& source, WindowRecord& window, QSize screen) {
    setPosition(window.left, source.read());
    setPosition(window.top, source.read());
    setPlaceText(window.posX, source.read());
    setPlaceText(window.posY, source.read());
    setSize(window.width, source.read(), screen.width());
    setSize(window.height, source.read(), screen.height());
    window.tag = source.read();
    // An older window file of seven lines reads every option as set.
    source.setValue("1");
    // An option line that is present replaces the value set above. Only reads past the end return
    // "1", instead of repeating the tag.
    setSwitch(window.fixedPosition, source.read());
    setSwitch(window.fullScreen, source.read());
    setSwitch(window.onTop, source.read());
}

} // namespace corvane
