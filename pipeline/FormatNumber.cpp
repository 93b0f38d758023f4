#include "pipeline/Format.h"
#include "pipeline/FormatPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

// Numbers written with a number pattern, and the general form.

namespace corvane {

namespace {

// A non-negative decimal number: value = 0.digits x 10^point, i.e. `point` digits stand before
// the decimal point. No digits = zero. At most 15 significant digits, as the runtime keeps.
struct Decimal {
    std::string digits;
    int point = 0;
};

Decimal toDecimal(double v) {
    Decimal d;
    if (v == 0)
        return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    const std::string s(buf);
    const size_t e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.point = std::atoi(s.c_str() + e + 1) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds to `frac` digits after the point, a half away from zero.
void roundAt(Decimal& d, int frac) {
    const long keep = static_cast<long>(d.point) + frac;
    if (keep >= static_cast<long>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9')
            d.digits[--i] = '0';
        if (i == 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[i - 1];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.point = 0;
}

// The whole part without leading zeros ("" for 0) and exactly `frac` digits after the point.
std::pair<std::string, std::string> split(const Decimal& d, int frac) {
    std::string whole, fraction;
    for (int i = 0; i < d.point; ++i)
        whole += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
    for (int i = 0; i < frac; ++i) {
        const int at = d.point + i;
        fraction += at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(at)] : '0';
    }
    return {whole, fraction};
}

enum class Part { Int, Frac, Exp };

struct NumItem {
    enum Kind { Literal, Digit, Point, Percent, Exponent, Comma } kind;
    Part part = Part::Int;
    char ch = 0;      // '0' or '#' for a digit; 'E'/'e' for an exponent
    char sign = 0;    // '+' or '-' for an exponent
    std::string text; // literal text
};

std::vector<NumItem> parseNumberSection(std::string_view p) {
    std::vector<NumItem> items;
    Part part = Part::Int;
    auto literal = [&](std::string_view text) {
        if (items.empty() || items.back().kind != NumItem::Literal)
            items.push_back({NumItem::Literal, part, 0, 0, {}});
        items.back().text.append(text);
    };
    auto digitFollows = [&](size_t from) {
        for (size_t j = from; j < p.size(); ++j)
            if (p[j] == '0' || p[j] == '#')
                return true;
        return false;
    };
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (const auto q = quotedAt(p, i)) {
            literal(q->text);
            i = q->next;
        } else if (c == '0' || c == '#') {
            items.push_back({NumItem::Digit, part, c, 0, {}});
            ++i;
        } else if (c == '.' && part == Part::Int) {
            items.push_back({NumItem::Point, part, 0, 0, {}});
            part = Part::Frac;
            ++i;
        } else if (c == ',' && part == Part::Int) {
            items.push_back({NumItem::Comma, part, 0, 0, {}});
            ++i;
        } else if (c == '%') {
            items.push_back({NumItem::Percent, part, 0, 0, {}});
            ++i;
        } else if ((c == 'E' || c == 'e') && part != Part::Exp && i + 1 < p.size() &&
                   (p[i + 1] == '+' || p[i + 1] == '-') && digitFollows(i + 2)) {
            items.push_back({NumItem::Exponent, part, c, p[i + 1], {}});
            part = Part::Exp;
            i += 2;
        } else {
            literal(p.substr(i, 1));
            ++i;
        }
    }
    return items;
}

std::string grouped(const std::string& digits, const std::string& sep) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        const size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            out += sep;
    }
    return out;
}

// What a section's codes ask for: how many digits of each part, the percent signs, the
// exponent's form and whether the whole part is grouped.
struct SectionShape {
    int intCount = 0, fracCount = 0, expZeros = 0, percent = 0;
    int required = 0; // whole-part digits always written: from the first '0' on
    bool exponent = false, grouping = false;
    char expSign = '+', expLetter = 'E';
    std::vector<char> fracCodes; // '0' or '#', one a fraction digit
};

// Grouping: a comma with whole-part digit codes on both sides.
bool groupsWholePart(const std::vector<NumItem>& items) {
    bool grouping = false;
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].kind != NumItem::Comma)
            continue;
        bool before = false, after = false;
        for (size_t j = 0; j < k; ++j)
            before = before || (items[j].kind == NumItem::Digit && items[j].part == Part::Int);
        for (size_t j = k + 1; j < items.size(); ++j)
            after = after || (items[j].kind == NumItem::Digit && items[j].part == Part::Int);
        grouping = grouping || (before && after);
    }
    return grouping;
}

SectionShape shapeOf(const std::vector<NumItem>& items) {
    SectionShape s;
    bool seenZero = false;
    for (const NumItem& it : items) {
        if (it.kind == NumItem::Digit && it.part == Part::Int) {
            ++s.intCount;
            seenZero = seenZero || it.ch == '0';
            if (seenZero)
                ++s.required;
        } else if (it.kind == NumItem::Digit && it.part == Part::Frac) {
            ++s.fracCount;
            s.fracCodes.push_back(it.ch);
        } else if (it.kind == NumItem::Digit && it.part == Part::Exp) {
            s.expZeros += it.ch == '0' ? 1 : 0;
        } else if (it.kind == NumItem::Percent) {
            ++s.percent;
        } else if (it.kind == NumItem::Exponent) {
            s.exponent = true;
            s.expSign = it.sign;
            s.expLetter = it.ch;
        }
    }
    s.grouping = groupsWholePart(items);
    return s;
}

// The digits a section writes of a number: the whole part (grouped when asked), the fraction
// and how much of it is shown, the exponent.
struct SectionDigits {
    Decimal d;
    int exp10 = 0;
    std::string whole, fraction, expDigits;
    size_t fracShown = 0;
};

SectionDigits digitsOf(double v, const SectionShape& s, const FormatLocale& loc) {
    SectionDigits n;
    n.d = toDecimal(v);
    if (s.exponent && !n.d.digits.empty()) {
        const int width = std::max(s.intCount, 1);
        n.exp10 = n.d.point - width;
        n.d.point = width;
        roundAt(n.d, s.fracCount);
        if (n.d.point > width) { // rounding carried into a new digit: 9.99E+00 -> 1.00E+01
            n.d.point = width;
            ++n.exp10;
        }
    } else {
        roundAt(n.d, s.fracCount);
    }
    std::tie(n.whole, n.fraction) = split(n.d, s.fracCount);
    if (static_cast<int>(n.whole.size()) < s.required)
        n.whole.insert(0, static_cast<size_t>(s.required) - n.whole.size(), '0');
    if (s.grouping)
        n.whole = grouped(n.whole, loc.groupSeparator);
    // Trailing "#" digits after the point are left out while they are zeros.
    n.fracShown = n.fraction.size();
    while (n.fracShown > 0 && s.fracCodes[n.fracShown - 1] == '#' && n.fraction[n.fracShown - 1] == '0')
        --n.fracShown;
    n.expDigits = std::to_string(std::abs(n.exp10));
    if (static_cast<int>(n.expDigits.size()) < s.expZeros)
        n.expDigits.insert(0, static_cast<size_t>(s.expZeros) - n.expDigits.size(), '0');
    return n;
}

// Writes a section's codes in order with the number's digits.
class SectionWriter {
public:
    SectionWriter(const SectionShape& s, const SectionDigits& n, const FormatLocale& loc)
        : m_shape(s), m_digits(n), m_loc(loc) {}

    std::string write(const std::vector<NumItem>& items) {
        for (const NumItem& it : items)
            writeItem(it);
        return m_out;
    }

private:
    void writeItem(const NumItem& it) {
        switch (it.kind) {
        case NumItem::Literal:
            m_out += it.text;
            break;
        case NumItem::Comma:
            break;
        case NumItem::Percent:
            m_out += '%';
            break;
        case NumItem::Point:
            if (m_shape.intCount == 0 && !m_wholeWritten) { // ".00" still writes the whole part in front
                m_out += m_digits.whole;
                m_wholeWritten = true;
            }
            m_out += m_loc.decimalSeparator;
            break;
        case NumItem::Exponent:
            m_out += m_shape.expLetter;
            if (m_digits.exp10 < 0)
                m_out += '-';
            else if (m_shape.expSign == '+')
                m_out += '+';
            break;
        case NumItem::Digit:
            writeDigit(it.part);
            break;
        }
    }

    void writeDigit(Part part) {
        if (part == Part::Int) {
            writeWholeDigit();
        } else if (part == Part::Frac) {
            if (static_cast<size_t>(m_fracSeen) < m_digits.fracShown)
                m_out += m_digits.fraction[static_cast<size_t>(m_fracSeen)];
            ++m_fracSeen;
        } else if (!m_expWritten) {
            m_out += m_digits.expDigits;
            m_expWritten = true;
        }
    }

    // The whole part's digits fill the codes from the right; the first code takes every digit
    // that is left over.
    void writeWholeDigit() {
        const int remaining = m_shape.intCount - m_intSeen; // codes from this one to the last
        ++m_intSeen;
        if (m_shape.grouping || m_shape.intCount == 1) {
            if (!m_wholeWritten)
                m_out += m_digits.whole;
            m_wholeWritten = true;
        } else if (!m_wholeWritten) {
            const int len = static_cast<int>(m_digits.whole.size());
            if (m_intSeen == 1) {
                const int take = std::max(0, len - (remaining - 1));
                m_out += m_digits.whole.substr(0, static_cast<size_t>(take));
            } else {
                const int index = len - remaining; // digit for this code
                if (index >= 0)
                    m_out += m_digits.whole[static_cast<size_t>(index)];
            }
            if (m_intSeen == m_shape.intCount)
                m_wholeWritten = true;
        }
    }

    const SectionShape& m_shape;
    const SectionDigits& m_digits;
    const FormatLocale& m_loc;
    std::string m_out;
    int m_intSeen = 0, m_fracSeen = 0;
    bool m_expWritten = false, m_wholeWritten = false;
};

std::optional<std::string> formatSection(double v, bool minus, std::string_view section, const FormatLocale& loc) {
    const std::vector<NumItem> items = parseNumberSection(section);
    const SectionShape shape = shapeOf(items);
    for (int i = 0; i < shape.percent; ++i)
        v *= 100;
    if (!std::isfinite(v))
        return std::nullopt;
    const SectionDigits digits = digitsOf(v, shape, loc);
    std::string out = SectionWriter(shape, digits, loc).write(items);
    if (minus && !digits.d.digits.empty())
        out.insert(0, "-");
    return out;
}

std::vector<std::string_view> splitSections(std::string_view p) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '"') {
            const size_t end = p.find('"', i + 1);
            i = end == std::string_view::npos ? p.size() - 1 : end;
        } else if (p[i] == '\\') {
            ++i;
        } else if (p[i] == ';') {
            sections.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(p.substr(std::min(start, p.size())));
    return sections;
}

} // namespace

std::optional<std::string> formatNumber(double value, std::string_view pattern, const FormatLocale& locale) {
    if (!std::isfinite(value))
        return std::nullopt;
    if (pattern.empty())
        return generalNumber(value, locale);
    const std::vector<std::string_view> sections = splitSections(pattern);
    if (value < 0 && sections.size() >= 2 && !sections[1].empty())
        return formatSection(-value, false, sections[1], locale); // the negative form writes its own sign
    if (value == 0 && sections.size() >= 3 && !sections[2].empty())
        return formatSection(0, false, sections[2], locale);
    return formatSection(std::fabs(value), value < 0, sections[0], locale);
}

std::string generalNumber(double value, const FormatLocale& locale) {
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        return "0";
    const Decimal d = toDecimal(std::fabs(value));
    const int exp10 = d.point - 1;
    std::string out = value < 0 ? "-" : "";
    if (exp10 >= 15 || exp10 < -5) {
        out += d.digits.substr(0, 1);
        if (d.digits.size() > 1)
            out += locale.decimalSeparator + d.digits.substr(1);
        out += exp10 < 0 ? "E-" : "E+";
        const std::string e = std::to_string(std::abs(exp10));
        out += (e.size() < 2 ? "0" : "") + e;
        return out;
    }
    auto [whole, fraction] = split(d, std::max(0, static_cast<int>(d.digits.size()) - d.point));
    out += whole.empty() ? "0" : whole;
    if (!fraction.empty())
        out += locale.decimalSeparator + fraction;
    return out;
}

} // namespace corvane
