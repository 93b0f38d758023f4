#pragma once
// Field reader/replacer, base converters and flag reader shared by every subsystem.
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The get-mode sentinel of STR_FIELD: any other replacement sets the field.
inline constexpr std::string_view kFieldGet = "---VIDE---**";

// Field n (from 1; below 2 = field 1; only the whole part counts) of a text split by the
// separator (exact comparison); with a replacement, the text with field n replaced, padded
// with separators when it has fewer fields.
std::string STR_FIELD(std::string_view text, std::string_view separator, double n,
                      std::string_view replacement = kFieldGet);

// The largest base whose digits are all characters: digit d is "0".."9" for d below 10 and
// the character with code 55 + d above (A..Z up to base 36, then "[", "\\"... up to code 255).
constexpr int kMaxDigitBase = 201;

// Digits of a whole number in a base (2..201, by the digit rule above), no leading zeros; 0
// gives "0". The caller's number is left at 0. Outside the whole-number domain: a negative
// number gives "-" and the digits of its magnitude, a fraction is dropped (floor of the
// magnitude), a base below 2 counts as 2, and infinity or NaN give "0". A base above 201 has
// digits no character can write: the empty text.
std::string CNV_TO_BASE(double& number, int base);

// Value of a digit text in a base; a character that is not a digit of the base (below "0",
// between "9" and "A", or not below the base: lower case counts from 42 up) makes the whole
// text give 0, and so does a base above 201.
double CNV_FROM_BASE(std::string_view digits, int base);

// Every occurrence of `what` replaced by `with`, left to right, not re-reading what was put in
// (an empty `what` changes nothing).
void replaceAllText(std::string& text, std::string_view what, std::string_view with);

// The text without leading and trailing blanks (spaces only, as the runtime's Trim).
std::string trimBlanks(std::string_view text);

// The lines of a text: CR LF, a lone CR and a lone LF each end a line. The text after the last
// line end is the tail: without `tail` it is the last line (a final line end adds no empty
// line); with `tail` it is stored there and left out of the lines (a line still being written).
std::vector<std::string> splitTextLines(std::string_view text, std::string* tail = nullptr);

// True when the text's leading number equals 1, or its upper case holds "TRUE" or "VRAI".
bool IS_TRUE(std::string_view text);

} // namespace corvane
