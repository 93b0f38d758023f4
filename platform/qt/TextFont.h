#pragma once
// A font as the program's files store it and the font dialog shows it: family name, size in
// points and the four styles. Layout keys, on-screen buttons and the font dialog share it.
#include <string>

class QFont;

namespace corvane {

struct TextFont {
    std::string name = "MS Sans Serif"; // 8-bit (Windows-1252), as the files hold it
    float size = 8.25f;
    bool bold = false;
    bool italic = false;
    bool strikethrough = false;
    bool underline = false;
    bool operator==(const TextFont&) const = default;
};

// The QFont to draw with; a size of 0 or less keeps QFont's default size.
QFont toQFont(const TextFont& f);

} // namespace corvane
