/*
 * Formats weights as fixed-point texts with "." as the separator and parses 16-bit number texts.
 * Both paths round half to even through roundHalfEven. Formatting goes through std::to_chars,
 * which ignores the locale, and every failure ends the call through fail(), which the calling
 * method's guard turns into its status.
 */
#include "scalelib/WeightText.h"

#include "scalelib/ScaleError.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace pimvelle {

namespace {

// Half to even at `decimals` places; a tie is judged with a small tolerance so that values such
// as 2.5 or 0.125, which arrive as nearly exact binary fractions, round as written.
double roundHalfEven(double value, int decimals) {
    // Beyond 15 places the value is returned unrounded, as are NaN and infinities.
    if (decimals > 15 || !std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, decimals);
    const double x = value * scale;
    const double below = std::floor(x);
    const double fraction = x - below;
    // The tolerance grows with the magnitude. With 2.5 at 0 decimals, x = 2.5, below = 2 and
    // fraction = 0.5, a tie, and 2 is even, so the result is 2. With 3.5 it is 4. With 0.125 at 2
    // decimals, x is about 12.5, a tie, and it gives 12, so 0.12.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(x));
    double rounded;
    if (std::fabs(fraction - 0.5) <= tolerance)
        rounded = std::fmod(below, 2.0) == 0.0 ? below : below + 1;
    else
        rounded = fraction > 0.5 ? below + 1 : below;
    const double result = rounded / scale;
    return result == 0.0 ? 0.0 : result; // never "-0"
}

std::string fixed(double value, int decimals) {
    char buffer[512];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A fixed text longer than the 512-character buffer fails with an overflow.
    if (r.ec != std::errc())
        fail(PV_E_OVERFLOW);
    return std::string(buffer, r.ptr);
}

} // namespace

std::string weightNumberText(double value, int decimals, bool stripSeparator) {
    std::string text = fixed(roundHalfEven(value, decimals), decimals);
    // With 0 decimals, 12 becomes "12." and with stripSeparator it becomes "12".
    if (decimals == 0 && !stripSeparator)
        text += '.';
    return text;
}

std::string poundsAndOuncesText(double ounces, int decimals) {
    // trunc rounds toward zero, so the sign stays on both parts: 20 ounces gives pounds 1 and rest
    // 4, so "1 4.0" at 1 decimal. -20 gives pounds -1 and rest -4, written "-1 4.0" through fabs.
    const double pounds = std::trunc(ounces / 16);
    const double rest = ounces - 16 * pounds;
    const std::string whole = fixed(std::fabs(pounds), 0);
    if (ounces < 0)
        return "-" + whole + " " + weightNumberText(std::fabs(rest), decimals, decimals == 0);
    return whole + " " + weightNumberText(rest, decimals, decimals == 0);
}

int16_t parseInteger16(const std::string& text) {
    // Only spaces and tabs are trimmed. An empty or all-blank text fails with a type mismatch.
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        fail(PV_E_TYPEMISMATCH);
    const std::string s = text.substr(begin, end - begin + 1);
    // "&H" needs at least one more character to take this path. A bare "&H" falls to the decimal
    // parse and fails there.
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
        const std::string digits = s.substr(2);
        if (digits.empty() || digits.size() > 8)
            fail(digits.empty() ? PV_E_TYPEMISMATCH : PV_E_OVERFLOW);
        uint32_t value = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
            fail(PV_E_TYPEMISMATCH);
        // Up to four digits are a 16-bit pattern (&HFFFF is -1); more make a 32-bit one.
        const int32_t signedValue = digits.size() <= 4 ? int32_t(int16_t(uint16_t(value))) : int32_t(value);
        if (signedValue < -32768 || signedValue > 32767)
            fail(PV_E_OVERFLOW);
        return int16_t(signedValue);
    }
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars accepts a leading "-" but not a "+", so a "+" is skipped here.
    if (*first == '+')
        ++first;
    double value = 0;
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        fail(PV_E_OVERFLOW);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(value))
        fail(PV_E_TYPEMISMATCH);
    // "2.5" gives 2 and "3.5" gives 4. "32767.5" rounds to 32768 and fails with an overflow.
    const double rounded = roundHalfEven(value, 0);
    if (rounded < -32768 || rounded > 32767)
        fail(PV_E_OVERFLOW);
    return int16_t(rounded);
}

} // namespace pimvelle
