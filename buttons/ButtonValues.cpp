/*
 * Converts button values between twips and pixels and between numbers and text: positions are
 * clamped to a placeable range, and channel switches, Booleans and colours are read from command
 * or file text.
 */
#include "buttons/ButtonValues.h"

#include "buttons/ButtonWindow.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace corvane::buttonvalues {

int px(double twips) {
    // Floor rounds toward minus infinity, so -1 twip gives -1 pixel, not 0.
    return static_cast<int>(std::floor(twips / kTwips));
}

double clampPosition(double twips) {
    if (!std::isfinite(twips))
        return 0;
    return std::clamp(twips, -static_cast<double>(ButtonWindow::kMaxPositionTwips),
                      static_cast<double>(ButtonWindow::kMaxPositionTwips));
}

std::string decimalText(double value) {
    // Whole values below 1e15 fit a long long exactly, so 1500.0 gives "1500"; others get seven
    // significant digits.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

bool channelTrue(const std::string& a) {
    return a == "TRUE" || upperCaseAnsi(trimBlanks(a)) == "VRAI";
}

std::optional<bool> booleanOf(const std::string& text) {
    const std::string t = upperCaseAnsi(trimBlanks(text));
    if (t == "TRUE")
        return true;
    if (t == "FALSE")
        return false;
    // Text not starting like a number gives nothing rather than false.
    if (t.empty() || (!std::isdigit(static_cast<unsigned char>(t[0])) && t[0] != '-' && t[0] != '+' && t[0] != '.'))
        return std::nullopt;
    return readNumber(t) != 0;
}

std::optional<uint32_t> colourValue(const std::string& text) {
    if (trimBlanks(text).empty())
        return std::nullopt;
    const double v = std::round(readNumber(text));
    // Negative values are accepted: -1 passes through int64 and wraps to 0xFFFFFFFF.
    if (!std::isfinite(v) || v < -2147483648.0 || v > 4294967295.0)
        return std::nullopt;
    return static_cast<uint32_t>(static_cast<int64_t>(v));
}

} // namespace corvane::buttonvalues
