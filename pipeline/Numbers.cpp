/*
 * Reads the leading number of a text and turns doubles into whole numbers or single-precision
 * text. readNumber copies the numeric characters, blanks skipped, into a clean string for strtod;
 * roundHalfEven clamps before its cast, and toWhole narrows its result to int.
 */
#include "pipeline/Numbers.h"

#include <charconv>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace corvane {

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
} // namespace

double readNumber(std::string_view text) {
    // Collect the characters that form the number, skipping blanks wherever they stand.
    size_t i = 0;
    // Blanks are skipped before each character, so "1 2.5" reads as 12.5; -1 at the end matches no
    // test.
    auto peek = [&]() -> int {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
    };
    int c = peek();
    // After "&" only H or O starts a number, anything else gives 0; digits build up in a double
    // until the first non-digit, so "&HFF" gives 15*16+15 = 255.
    if (c == '&') {
        ++i;
        int kind = peek();
        if (kind == 'H' || kind == 'h' || kind == 'O' || kind == 'o') {
            ++i;
            const int base = (kind == 'H' || kind == 'h') ? 16 : 8;
            double v = 0;
            for (;;) {
                int d = peek();
                int digit = -1;
                if (d >= '0' && d <= '9')
                    digit = d - '0';
                else if (base == 16 && d >= 'A' && d <= 'F')
                    digit = d - 'A' + 10;
                else if (base == 16 && d >= 'a' && d <= 'f')
                    digit = d - 'a' + 10;
                if (digit < 0 || digit >= base)
                    break;
                v = v * base + digit;
                ++i;
            }
            return v;
        }
        return 0;
    }
    std::string num;
    if (c == '+' || c == '-') {
        num += static_cast<char>(c);
        ++i;
    }
    bool digits = false;
    while ((c = peek()) >= '0' && c <= '9') {
        num += static_cast<char>(c);
        digits = true;
        ++i;
    }
    if (c == '.') {
        num += '.';
        ++i;
        while ((c = peek()) >= '0' && c <= '9') {
            num += static_cast<char>(c);
            digits = true;
            ++i;
        }
    }
    // A lone sign or point, as "-." or "+", gives 0 without calling strtod.
    if (!digits)
        return 0;
    c = peek();
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        const size_t save = i;
        // strtod knows only "e", so a "D" exponent is rewritten: "1D3" reads as 1e3 = 1000; an
        // exponent letter with no digits, as in "5e", is left out and gives 5.
        std::string exp = "e";
        ++i;
        int s = peek();
        if (s == '+' || s == '-') {
            exp += static_cast<char>(s);
            ++i;
        }
        bool expDigits = false;
        while ((c = peek()) >= '0' && c <= '9') {
            exp += static_cast<char>(c);
            expDigits = true;
            ++i;
        }
        if (expDigits)
            num += exp;
        else
            i = save;
    }
    return std::strtod(num.c_str(), nullptr);
}

int64_t roundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    // 9.2e18 lies just under INT64_MAX (about 9.22e18), so every value that reaches the cast fits
    // in int64_t.
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(std::nearbyint(value)); // default rounding mode: to nearest, ties to even
}

bool fitsSingle(double value) {
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

std::string singleDecimalText(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value), std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

int toWhole(double value) {
    const int64_t v = roundHalfEven(value);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace corvane
