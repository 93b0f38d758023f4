/*
 * Converts between Windows-1252 bytes and Unicode one code at a time, using the 32-entry table for
 * 0x80..0x9F, with every other byte equal to its own code point. The string converters build on
 * those two lookups and go through QString for UTF-8, while upper-casing works on the bytes
 * directly.
 */
#include "platform/Ansi.h"

#include <QList>
#include <array>

namespace corvane {
namespace {
// 0x80..0x9F of Windows-1252; the rest of the page is Latin-1.
constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

char32_t ansiToUnicode(unsigned char code) {
    if (code >= 0x80 && code < 0xA0)
        return kHigh[code - 0x80];
    return code;
}

// Other code points are looked up only in the table, so a C1 control missing from it, such as
// U+0080, gives -1, while U+20AC gives 0x80.
int unicodeToAnsi(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

QString ansiToQString(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (unsigned char c : text) {
        char32_t cp = ansiToUnicode(c);
        out.append(QChar(static_cast<char16_t>(cp)));
    }
    return out;
}

std::string qStringToAnsi(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    // toUcs4 joins surrogate pairs first, so a character outside the BMP becomes a single '?'.
    for (char32_t cp : text.toUcs4()) {
        int code = unicodeToAnsi(cp);
        out.push_back(static_cast<char>(code < 0 ? '?' : code));
    }
    return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
    return qStringToAnsi(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string ansiToUtf8(std::string_view text) {
    return ansiToQString(text).toStdString();
}

std::string upperCaseAnsi(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        // Latin-1 lower-case letters sit 0x20 above their capitals (é at 0xE9 becomes É at 0xC9);
        // 0xF7 is the division sign and is skipped.
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
        else if (c == 0x9A || c == 0x9C || c == 0x9E) // š œ ž
            ch = static_cast<char>(c - 0x10);
        else if (c == 0xFF) // ÿ
            ch = static_cast<char>(0x9F);
    }
    return out;
}

} // namespace corvane
