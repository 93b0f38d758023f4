#pragma once
// Number texts of the scale library. The decimal separator is always ".", whatever the locale:
// the program's scale host reads the weight as "a leading number", which stops at any other
// separator, so both sides keep to this one rule.
#include <string>

namespace pimvelle {

// value rounded half to even to `decimals` places and written with exactly that many decimals
// ("#0." plus the decimals); with 0 decimals the text keeps its trailing separator ("12.") unless
// stripSeparator asks for the plain whole number ("12").
std::string weightNumberText(double value, int decimals, bool stripSeparator);

// Whole pounds, one space, the remaining ounces with `decimals` places ("1 4.0"; "-1 4.0" below
// zero; "1 4" with 0 decimals).
std::string poundsAndOuncesText(double ounces, int decimals);

// A decimal or "&H" hexadecimal number text as a 16-bit signed number, fractions rounded half to
// even; fails with a type mismatch for a text that is no number and an overflow outside
// -32768..32767.
int16_t parseInteger16(const std::string& text);

} // namespace pimvelle
