/*
 * Scrambles by adding kScrambleOffset to each byte modulo 256 and writing two upper-case hex
 * digits, and unscrambles by reading digit pairs back and subtracting the offset.
 */
#include "pipeline/LineScrambler.h"

namespace corvane {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string CRYPT_TXT(std::string_view text, int direction) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (direction == kScramble) {
        out.reserve(text.size() * 2);
        for (char ch : text) {
            // Example: 'A' is 65, plus 17 gives 82, written "52"; unscrambling "52" gives 82 - 17
            // = 65.
            const int v = (static_cast<unsigned char>(ch) + kScrambleOffset) & 0xFF;
            out.push_back(kHex[v >> 4]);
            out.push_back(kHex[v & 15]);
        }
        return out;
    }
    out.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            continue;
        out.push_back(static_cast<char>((hi * 16 + lo - kScrambleOffset) & 0xFF));
    }
    return out;
}

} // namespace corvane
