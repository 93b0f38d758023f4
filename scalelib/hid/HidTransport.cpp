/*
 * Converts the system's wchar_t text, taken as UTF-32, to UTF-16 code units; a null pointer gives
 * an empty string.
 */
#include "scalelib/hid/HidTransport.h"

namespace hid {

std::u16string toUtf16(const wchar_t* text) {
    std::u16string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        const uint32_t c = static_cast<uint32_t>(*text);
        // A code point above 0xFFFF becomes a surrogate pair: 0x1F600 gives v = 0xF600, so 0xD83D
        // then 0xDE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            const uint32_t v = c - 0x10000;
            out.push_back(char16_t(0xD800 + (v >> 10)));
            out.push_back(char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(char16_t(c & 0xFFFF));
        }
    }
    return out;
}

} // namespace hid
