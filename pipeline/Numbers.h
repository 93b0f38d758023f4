#pragma once
// How the program reads a number from a text and rounds it to a whole number.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The number the text begins with: blanks, tabs and line feeds are skipped wherever they stand;
// an optional sign; digits with "." as the only decimal point; an optional exponent with "E" or
// "D"; "&H" / "&O" read a hexadecimal / octal whole number. Reading stops at the first character
// that cannot continue the number; no leading number gives 0 ("12kg" 12, "1,5" 1, "abc" 0).
double readNumber(std::string_view text);

// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4); values beyond
// the 64-bit range (and NaN) are clamped (NaN gives 0).
int64_t roundHalfEven(double value);

// The same, clamped to the range of an int (positions, lengths, counts, codes).
int toWhole(double value);

// Whether a number read from a text fits a single-precision field: finite and within +-3.4e38.
// A value that does not is out of range: the field keeps what it held.
bool fitsSingle(double value);

// The decimal text of a single-precision value: its shortest form, "." as the decimal point, a
// minus sign when negative, no blanks, never an exponent (1235 -> "1235", -15 -> "-15", 8.25 ->
// "8.25", 100000 -> "100000").
std::string singleDecimalText(double value);

} // namespace corvane
