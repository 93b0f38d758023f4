#pragma once
// The one formatting engine for the format patterns users write into command texts: dates
// ("{CURDATE:DD-MM-YYYY}", the debug log's stamp) and numbers (the result formats of the
// arithmetic keywords, and the general form of up to 15 significant digits). The regional
// settings come in as a FormatLocale, so tests and fixed forms do not depend on the system.
#include <QDateTime>

#include <array>
#include <optional>
#include <string>
#include <string_view>

class QLocale;

namespace corvane {

// Regional settings of the formatting, as ANSI texts.
struct FormatLocale {
    std::string decimalSeparator = ".";
    std::string groupSeparator = ",";
    std::string dateSeparator = "/";
    std::string timeSeparator = ":";
    std::array<std::string, 12> monthNames; // January first
    std::array<std::string, 12> monthAbbrevs;
    std::array<std::string, 7> dayNames; // Sunday first
    std::array<std::string, 7> dayAbbrevs;
    // The short and long date forms, written in this engine's date codes.
    std::string shortDate = "m/d/yyyy";
    std::string longDate = "dddd, mmmm d, yyyy";

    // English names, "." and ",", "/" and ":": the fixed forms of the program.
    static const FormatLocale& invariant();
    // The system's regional settings (read once).
    static const FormatLocale& system();
    static FormatLocale fromQLocale(const QLocale& locale);
    // The given settings, or the system's when none are given.
    static const FormatLocale& orSystem(const FormatLocale* locale) { return locale ? *locale : system(); }
};

// The date and time written with a date pattern: d dd ddd dddd ddddd dddddd, m mm mmm mmmm,
// y yy yyyy, w ww, q, h hh, n nn, s ss ("m"/"mm" right after an hour or right before a second
// code are minutes), "/" and ":" the locale's separators, "..." and \x copied, codes in any
// letter case, every other character copied. An empty pattern writes the short date.
std::string formatDate(const QDateTime& when, std::string_view pattern, const FormatLocale& locale);

// The number written with a number pattern: 0 # . , % E+ E- e+ e-, "..." and \x copied, up to
// three sections split by ";" (positive; negative; zero). An empty pattern gives the general
// form. Nothing when the number is not finite or the pattern cannot write it.
std::optional<std::string> formatNumber(double value, std::string_view pattern, const FormatLocale& locale);

// The general form: up to 15 significant digits, no grouping, no trailing zeros; exponent form
// ("1.5E+20", "1E-07") outside 1E-5 .. 1E+15. Empty when the number is not finite.
std::string generalNumber(double value, const FormatLocale& locale);

} // namespace corvane
