#pragma once
// CRYPT_TXT: the reversible substitution that keeps the USB scale log from being read as plain
// text. Each character becomes two upper-case hexadecimal digits of its code plus an offset.
#include <string>
#include <string_view>

namespace corvane {

inline constexpr int kScrambleOffset = 17;
inline constexpr int kScramble = -1;

// direction -1 scrambles, any other value unscrambles. Codes wrap modulo 256, so every line of
// bytes comes back whole; a pair that is not two upper-case hexadecimal digits (a lone last
// character included) adds no character.
std::string CRYPT_TXT(std::string_view text, int direction);

} // namespace corvane
