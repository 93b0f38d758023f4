#include "pipeline/Format.h"
#include "pipeline/FormatPattern.h"

#include <cctype>
#include <string>
#include <vector>

// Dates written with a date pattern.

namespace corvane {

namespace {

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

} // namespace corvane
