#include "pipeline/Format.h"

#include "platform/Ansi.h"

#include <QLocale>

// The regional settings of the formatting: the fixed forms and the system's.

namespace corvane {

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

} // namespace corvane
