#pragma once
// The keyboard layout files of the instance folder, as text (no files touched here):
//   KB_B_<name>.CFG  the keys: one record of 39 lines per key, key 0 first;
//   KB_G_<name>.CFG  the window: 10 lines;
//   KB_P_<name>.BMP  the window's background picture (written and read by KeyboardWindow);
//   KB_DEFAULT.CFG   one line, the name of the layout the window opens with.
// Lines end with CR LF; texts are 8-bit (Windows-1252) and never hold a CR or LF. A number is
// written " 1755 " (a blank before it unless negative, one after it), its fraction with "." and
// read as the line's leading number with "." or "," as the decimal point. Flags are "True" or
// "False" and read true only when the line in upper case is "TRUE".
//
// Reading keeps one line value that every read replaces: a read past the end of the file
// leaves it as it was, so a missing line repeats the line before it. A value that does not fit
// its field (a negative size, an empty font name, a number a single cannot hold, a window or key
// size larger than the screen, a place beyond X's +-32767 pixels) leaves the field as it was;
// a place merely off the screen is kept (a window on a monitor now absent).
#include "platform/qt/ScreenBounds.h"
#include "platform/qt/TextFont.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A key's caption font.
using KeyFont = TextFont;

// Everything a layout stores of one key.
struct KeyRecord {
    int fillStyle = 0; // 0 transparent, 1 opaque
    int border = 1;    // 0 none, 1 single
    uint32_t backColor = 0x0000FFFF;
    std::string caption;
    KeyFont font;
    double height = 1560;
    double left = 2265;
    std::string command;
    double top = 975;
    double width = 1755;
    std::string hidden; // "HIDDEN" hides the key in use mode
    bool operator==(const KeyRecord&) const = default;
};

// What a layout stores of the window and of the editor's window options.
struct WindowRecord {
    double left = 0;
    double top = 0;
    std::string posX = "WIN_POSX"; // captions of AFF_WIN_POSX / AFF_WIN_POSY
    std::string posY = "WIN_POSY";
    double width = 10035;
    double height = 5205;
    std::string tag;
    int fixedPosition = 0; // SW_WIN_FIX
    int fullScreen = 0;    // SW_FULL_SCREEN
    int onTop = 0;         // SW_WIN_TOP
    bool operator==(const WindowRecord&) const = default;
};

inline constexpr int kKeyRecordLines = 39;
inline constexpr int kWindowRecordLines = 10;
inline constexpr std::string_view kRecordEnd = "-----------------------";

// File names of a layout (without folder).
std::string keysFileName(std::string_view layout);
std::string windowFileName(std::string_view layout);
std::string pictureFileName(std::string_view layout);
inline constexpr const char* kDefaultLayoutFile = "KB_DEFAULT.CFG";

// A layout name may come from a device through the command language: it names files only
// when it is a plain name (no "/", "\", "..", control characters or <>:"|?*, at most
// kMaxLayoutName characters). Any other name matches no file.
inline constexpr std::size_t kMaxLayoutName = 100;
bool isPlainLayoutName(std::string_view name);

// Values as written: numbers " 1755 " / "-2 ", colours as signed 32-bit numbers, flags.
std::string numberLine(double value);
std::string colourLine(uint32_t colour);
std::string flagLine(bool on);
// A text value on one line: CR and LF removed.
std::string textLine(std::string_view text);
// Reads: the leading number with "." or "," as its decimal point; the flag rule.
double numberOfLine(std::string_view line);
bool flagOfLine(std::string_view line);

// The lines of a file, split at CR LF, a lone CR or a lone LF; no trailing empty line.
std::vector<std::string> splitLines(std::string_view bytes);

// One file being read: every read replaces the current value, a read past the end keeps it.
class LineSource {
public:
    explicit LineSource(std::string_view bytes) : m_lines(splitLines(bytes)) {}
    explicit LineSource(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    bool atEnd() const { return m_next >= m_lines.size(); }
    const std::string& read();
    // Sets the value a read past the end gives.
    void setValue(std::string value) { m_value = std::move(value); }

private:
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
    std::string m_value;
};

// One key record (39 lines, CR LF each), the pressed-key colour on its line 18.
std::string keyRecordText(const KeyRecord& key, uint32_t pressedColour);
// Reads one key record into key; line 18 into pressedColour. screen: the screen's size in
// twips, the bound of a key's size.
void readKeyRecord(LineSource& source, KeyRecord& key, uint32_t& pressedColour, QSize screen = screenUnionTwips());

std::string windowRecordText(const WindowRecord& window);
void readWindowRecord(LineSource& source, WindowRecord& window, QSize screen = screenUnionTwips());

} // namespace corvane
