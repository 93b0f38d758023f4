#include "pipeline/Format.h"

#include "platform/Ansi.h"

#include <QLocale>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace corvane {

// ---------------------------------------------------------------------------------------------
// Regional settings

const FormatLocale& FormatLocale::invariant() {
    static const FormatLocale loc = [] {
        FormatLocale l;
        l.monthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
        l.monthAbbrevs = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        l.dayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        l.dayAbbrevs = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        return l;
    }();
    return loc;
}

const FormatLocale& FormatLocale::system() {
    static const FormatLocale loc = fromQLocale(QLocale::system());
    return loc;
}

namespace {

// A date pattern of Qt (d M y codes, '...' quoted) in this engine's codes.
std::string fromQtDatePattern(const QString& qtPattern, std::string& separator) {
    const std::string p = qStringToAnsi(qtPattern);
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\'') {
            const size_t end = p.find('\'', i + 1);
            const std::string lit = p.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            if (!lit.empty())
                out += '"' + lit + '"';
            else if (end == i + 1)
                out += "\\'";
            i = end == std::string::npos ? p.size() : end;
        } else if (c == 'M') {
            out += 'm';
        } else if (c == 'd' || c == 'y') {
            out += c;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            out += '\\';
            out += c;
        } else {
            if (separator.empty() && c != ' ' && c != ',')
                separator = std::string(1, c);
            out += c;
        }
    }
    return out;
}

} // namespace

FormatLocale FormatLocale::fromQLocale(const QLocale& locale) {
    FormatLocale l;
    l.decimalSeparator = qStringToAnsi(locale.decimalPoint());
    l.groupSeparator = qStringToAnsi(locale.groupSeparator());
    for (int m = 1; m <= 12; ++m) {
        l.monthNames[m - 1] = qStringToAnsi(locale.monthName(m, QLocale::LongFormat));
        l.monthAbbrevs[m - 1] = qStringToAnsi(locale.monthName(m, QLocale::ShortFormat));
    }
    for (int d = 1; d <= 7; ++d) { // Qt counts Monday as 1, Sunday as 7
        l.dayNames[d % 7] = qStringToAnsi(locale.dayName(d, QLocale::LongFormat));
        l.dayAbbrevs[d % 7] = qStringToAnsi(locale.dayName(d, QLocale::ShortFormat));
    }
    std::string sep;
    l.shortDate = fromQtDatePattern(locale.dateFormat(QLocale::ShortFormat), sep);
    std::string unused;
    l.longDate = fromQtDatePattern(locale.dateFormat(QLocale::LongFormat), unused);
    l.dateSeparator = sep.empty() ? "/" : sep;
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    for (QChar c : time) {
        if (!c.isLetter() && c != ' ' && c != '\'') {
            l.timeSeparator = qStringToAnsi(QString(c));
            break;
        }
    }
    return l;
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {

// A text in double quotes, or the character after a backslash, at position i of a pattern: the
// text it copies and the position after it.
struct Quoted {
    std::string_view text;
    size_t next;
};
std::optional<Quoted> quotedAt(std::string_view p, size_t i) {
    if (p[i] == '"') {
        const size_t end = p.find('"', i + 1);
        if (end == std::string_view::npos)
            return Quoted{p.substr(i + 1), p.size()};
        return Quoted{p.substr(i + 1, end - i - 1), end + 1};
    }
    if (p[i] == '\\')
        return Quoted{i + 1 < p.size() ? p.substr(i + 1, 1) : std::string_view(), i + 2};
    return std::nullopt;
}

struct DateToken {
    char code = 0; // 0 = literal; d m y w q h n s, '/' or ':'
    int count = 0;
    std::string text;     // literal text
    bool minutes = false; // an "m" code that stands for minutes
};

int maxRun(char code, int run) {
    switch (code) {
    case 'd':
        return std::min(run, 6);
    case 'm':
        return std::min(run, 4);
    case 'y':
        return run >= 4 ? 4 : run >= 2 ? 2 : 1;
    case 'q':
        return 1;
    default:
        return std::min(run, 2); // w h n s
    }
}

std::vector<DateToken> parseDatePattern(std::string_view p) {
    std::vector<DateToken> tokens;
    auto literal = [&](std::string_view text) {
        if (tokens.empty() || tokens.back().code != 0)
            tokens.push_back({});
        tokens.back().text.append(text);
    };
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const auto q = quotedAt(p, i)) {
            literal(q->text);
            i = q->next;
        } else if (c == '/' || c == ':') {
            tokens.push_back({c, 1, {}, false});
            ++i;
        } else if (std::string_view("dmywqhns").find(lc) != std::string_view::npos && lc != 0) {
            int run = 0;
            while (i + run < p.size() && std::tolower(static_cast<unsigned char>(p[i + run])) == lc)
                ++run;
            const int take = maxRun(lc, run);
            tokens.push_back({lc, take, {}, false});
            i += take;
        } else {
            literal(p.substr(i, 1));
            ++i;
        }
    }
    // "m" and "mm" right after an hour code are minutes; anywhere else they are the month
    // ("mm:ss" is month and seconds).
    auto isCode = [](const DateToken& t) { return t.code != 0 && t.code != '/' && t.code != ':'; };
    for (size_t k = 0; k < tokens.size(); ++k) {
        DateToken& t = tokens[k];
        if (t.code != 'm' || t.count > 2)
            continue;
        for (size_t j = k; j-- > 0;) {
            if (isCode(tokens[j])) {
                t.minutes = tokens[j].code == 'h';
                break;
            }
        }
    }
    return tokens;
}

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

std::string number(int v, int count) {
    return count >= 2 ? twoDigits(v) : std::to_string(v);
}

std::string formatDateAt(const QDateTime& when, std::string_view pattern, const FormatLocale& loc, int depth) {
    if (pattern.empty())
        pattern = loc.shortDate;
    const QDate date = when.date();
    const QTime time = when.time();
    const int sundayFirst = date.dayOfWeek() % 7; // 0 = Sunday
    std::string out;
    for (const DateToken& t : parseDatePattern(pattern)) {
        switch (t.code) {
        case 0:
            out += t.text;
            break;
        case '/':
            out += loc.dateSeparator;
            break;
        case ':':
            out += loc.timeSeparator;
            break;
        case 'd':
            if (t.count <= 2)
                out += number(date.day(), t.count);
            else if (t.count == 3)
                out += loc.dayAbbrevs[sundayFirst];
            else if (t.count == 4)
                out += loc.dayNames[sundayFirst];
            else if (depth == 0) // the locale's own forms do not nest further
                out += formatDateAt(when, t.count == 5 ? loc.shortDate : loc.longDate, loc, depth + 1);
            break;
        case 'm':
            if (t.minutes)
                out += number(time.minute(), t.count);
            else if (t.count <= 2)
                out += number(date.month(), t.count);
            else
                out += (t.count == 3 ? loc.monthAbbrevs : loc.monthNames)[date.month() - 1];
            break;
        case 'y':
            if (t.count == 1) {
                out += std::to_string(date.dayOfYear());
            } else if (t.count == 2) {
                out += twoDigits(date.year() % 100);
            } else {
                std::string y = std::to_string(date.year());
                out += std::string(y.size() < 4 ? 4 - y.size() : 0, '0') + y;
            }
            break;
        case 'w':
            if (t.count == 1) {
                out += std::to_string(sundayFirst + 1);
            } else {
                const int jan1 = QDate(date.year(), 1, 1).dayOfWeek() % 7;
                out += std::to_string((date.dayOfYear() - 1 + jan1) / 7 + 1);
            }
            break;
        case 'q':
            out += std::to_string((date.month() - 1) / 3 + 1);
            break;
        case 'h':
            out += number(time.hour(), t.count);
            break;
        case 'n':
            out += number(time.minute(), t.count);
            break;
        case 's':
            out += number(time.second(), t.count);
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace

std::string formatDate(const QDateTime& when, std::string_view pattern, const FormatLocale& locale) {
    return formatDateAt(when, pattern, locale, 0);
}

// ---------------------------------------------------------------------------------------------
// Numbers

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

std::optional<std::string> formatSection(double v, bool minus, std::string_view section, const FormatLocale& loc) {
    const std::vector<NumItem> items = parseNumberSection(section);
    int intCount = 0, fracCount = 0, expZeros = 0, percent = 0;
    int required = 0; // whole-part digits always written: from the first '0' on
    bool exponent = false, seenZero = false;
    char expSign = '+', expLetter = 'E';
    for (const NumItem& it : items) {
        if (it.kind == NumItem::Digit && it.part == Part::Int) {
            ++intCount;
            seenZero = seenZero || it.ch == '0';
            if (seenZero)
                ++required;
        } else if (it.kind == NumItem::Digit && it.part == Part::Frac) {
            ++fracCount;
        } else if (it.kind == NumItem::Digit && it.part == Part::Exp) {
            expZeros += it.ch == '0' ? 1 : 0;
        } else if (it.kind == NumItem::Percent) {
            ++percent;
        } else if (it.kind == NumItem::Exponent) {
            exponent = true;
            expSign = it.sign;
            expLetter = it.ch;
        }
    }
    // Grouping: a comma with whole-part digit codes on both sides.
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
    for (int i = 0; i < percent; ++i)
        v *= 100;
    if (!std::isfinite(v))
        return std::nullopt;

    Decimal d = toDecimal(v);
    int exp10 = 0;
    if (exponent && !d.digits.empty()) {
        const int width = std::max(intCount, 1);
        exp10 = d.point - width;
        d.point = width;
        roundAt(d, fracCount);
        if (d.point > width) { // rounding carried into a new digit: 9.99E+00 -> 1.00E+01
            d.point = width;
            ++exp10;
        }
    } else {
        roundAt(d, fracCount);
    }
    auto [whole, fraction] = split(d, fracCount);
    if (static_cast<int>(whole.size()) < required)
        whole.insert(0, static_cast<size_t>(required) - whole.size(), '0');
    if (grouping)
        whole = grouped(whole, loc.groupSeparator);
    // Trailing "#" digits after the point are left out while they are zeros.
    size_t fracShown = fraction.size();
    {
        std::vector<char> fracCodes;
        for (const NumItem& it : items)
            if (it.kind == NumItem::Digit && it.part == Part::Frac)
                fracCodes.push_back(it.ch);
        while (fracShown > 0 && fracCodes[fracShown - 1] == '#' && fraction[fracShown - 1] == '0')
            --fracShown;
    }
    std::string expDigits = std::to_string(std::abs(exp10));
    if (static_cast<int>(expDigits.size()) < expZeros)
        expDigits.insert(0, static_cast<size_t>(expZeros) - expDigits.size(), '0');

    std::string out;
    int intSeen = 0, fracSeen = 0;
    bool expWritten = false, wholeWritten = false;
    for (const NumItem& it : items) {
        switch (it.kind) {
        case NumItem::Literal:
            out += it.text;
            break;
        case NumItem::Comma:
            break;
        case NumItem::Percent:
            out += '%';
            break;
        case NumItem::Point:
            if (intCount == 0 && !wholeWritten) { // ".00" still writes the whole part in front
                out += whole;
                wholeWritten = true;
            }
            out += loc.decimalSeparator;
            break;
        case NumItem::Exponent:
            out += expLetter;
            if (exp10 < 0)
                out += '-';
            else if (expSign == '+')
                out += '+';
            break;
        case NumItem::Digit:
            if (it.part == Part::Int) {
                // The whole part's digits fill the codes from the right; the first code takes
                // every digit that is left over.
                const int remaining = intCount - intSeen; // codes from this one to the last
                ++intSeen;
                if (grouping || intCount == 1) {
                    if (!wholeWritten)
                        out += whole;
                    wholeWritten = true;
                } else if (!wholeWritten) {
                    const int len = static_cast<int>(whole.size());
                    if (intSeen == 1) {
                        const int take = std::max(0, len - (remaining - 1));
                        out += whole.substr(0, static_cast<size_t>(take));
                    } else {
                        const int index = len - remaining; // digit for this code
                        if (index >= 0)
                            out += whole[static_cast<size_t>(index)];
                    }
                    if (intSeen == intCount)
                        wholeWritten = true;
                }
            } else if (it.part == Part::Frac) {
                if (static_cast<size_t>(fracSeen) < fracShown)
                    out += fraction[static_cast<size_t>(fracSeen)];
                ++fracSeen;
            } else if (!expWritten) {
                out += expDigits;
                expWritten = true;
            }
            break;
        }
    }
    if (minus && !d.digits.empty())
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
