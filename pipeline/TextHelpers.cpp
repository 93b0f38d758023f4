#include "pipeline/TextHelpers.h"

#include "pipeline/Numbers.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
// A set-mode field number beyond this pads no further: the padding would otherwise grow with
// any number a command line can hold.
constexpr double kMaxFieldNumber = 65536;
} // namespace

std::string STR_FIELD(std::string_view text, std::string_view separator, double n, std::string_view replacement) {
    const bool getMode = replacement == kFieldGet;
    if (std::isnan(n))
        n = 1;
    n = std::floor(std::min(n, kMaxFieldNumber));
    size_t start = 0; // 0-based position of field n
    size_t missing = 0;
    const size_t len = text.size();
    for (double k = 2; k <= n; ++k) {
        size_t p = separator.empty() ? std::string_view::npos : text.find(separator, std::min(start, len));
        if (start <= len && p != std::string_view::npos) {
            start = p + separator.size();
        } else {
            start = len;
            if (getMode)
                return {}; // every further field is empty
            missing = static_cast<size_t>(n - k + 1);
            break;
        }
    }
    size_t end = separator.empty() ? std::string_view::npos : text.find(separator, start);
    if (end == std::string_view::npos)
        end = len;
    if (getMode)
        return start >= len ? std::string() : std::string(text.substr(start, end - start));
    std::string out;
    out.reserve(len + missing * separator.size() + replacement.size());
    out.append(text.substr(0, start));
    for (size_t i = 0; i < missing; ++i)
        out.append(separator);
    out.append(replacement);
    out.append(text.substr(end));
    return out;
}

std::string CNV_TO_BASE(double& number, int base) {
    double v = number;
    number = 0;
    if (base < 2)
        base = 2;
    if (base > kMaxDigitBase)
        return {};
    if (!std::isfinite(v))
        return "0";
    const bool negative = v < 0;
    v = std::floor(std::fabs(v));
    std::string out;
    do {
        const double q = std::floor(v / base);
        int d = static_cast<int>(v - q * base);
        d = std::clamp(d, 0, base - 1); // guards rounding at the edge of the double range
        out.push_back(static_cast<char>(d < 10 ? '0' + d : 55 + d));
        v = q;
    } while (v > 0);
    if (negative && out != "0")
        out.push_back('-');
    std::reverse(out.begin(), out.end());
    return out;
}

double CNV_FROM_BASE(std::string_view digits, int base) {
    double result = 0;
    double weight = 1;
    if (base > kMaxDigitBase)
        return 0;
    for (size_t i = digits.size(); i-- > 0;) {
        const unsigned char c = static_cast<unsigned char>(digits[i]);
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A')
            d = c - 55;
        else
            return 0;
        if (d >= base)
            return 0;
        result += d * weight;
        weight *= base;
    }
    return result;
}

std::vector<std::string> splitTextLines(std::string_view text, std::string* tail) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (tail)
        *tail = std::string(text.substr(start));
    else if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string trimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool IS_TRUE(std::string_view text) {
    if (readNumber(text) == 1)
        return true;
    std::string up(text);
    std::transform(up.begin(), up.end(), up.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return up.find("TRUE") != std::string::npos || up.find("VRAI") != std::string::npos;
}

void replaceAllText(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty())
        return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace corvane
