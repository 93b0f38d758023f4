#pragma once
// The one codec between the program's 8-bit Windows-1252 ("ANSI") texts and everything
// that speaks Unicode: Qt widgets, window titles, X11 keysyms, the clipboard, AT-SPI.
#include <QString>
#include <string>
#include <string_view>

namespace corvane {

// Unicode code point of an ANSI code (0..255). Codes left undefined by Windows-1252
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as Windows does.
char32_t ansiToUnicode(unsigned char code);
// ANSI code of a Unicode code point, or -1 when Windows-1252 has none.
int unicodeToAnsi(char32_t cp);

QString ansiToQString(std::string_view text);
// Characters without an ANSI code become '?'.
std::string qStringToAnsi(const QString& text);
std::string utf8ToAnsi(std::string_view utf8);
std::string ansiToUtf8(std::string_view text);

// The text in upper case, letters of Windows-1252 included (é -> É, œ -> Œ, ÿ -> Ÿ).
std::string upperCaseAnsi(std::string_view text);

} // namespace corvane
