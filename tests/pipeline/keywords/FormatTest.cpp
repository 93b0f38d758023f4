/*
 * Tests formatDate, formatNumber and generalNumber directly, first with the invariant locale and
 * then with a locale that swaps "," and ".". Date patterns are checked code by code against two
 * fixed instants on the same day. Number patterns cover digit placeholders, grouping, rounding,
 * percent, exponents, sections split by ";", quoted literals and the 15-digit general form.
 * formatNumber returns an empty optional for values it cannot write.
 */
#include "pipeline/Format.h"

#include <QLocale>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace corvane;

namespace {

// A locale whose decimal separator is "," and group separator ".", with "." between date parts.
FormatLocale commaLocale() {
    // The short date is given in the engine's own codes, and "/" in it is replaced by
    // dateSeparator on output.
    FormatLocale l = FormatLocale::invariant();
    l.decimalSeparator = ",";
    l.groupSeparator = ".";
    l.dateSeparator = ".";
    l.shortDate = "dd/mm/yyyy";
    return l;
}

// Both instants fall on the same Thursday, one in the afternoon and one at midnight.
const QDateTime kThursday(QDate(2026, 3, 5), QTime(14, 7, 9));
const QDateTime kMidnight(QDate(2026, 3, 5), QTime(0, 0, 0));

} // namespace

TEST(FormatDate, WritesEachCodeOfThePattern) {
    struct Case {
        const char* pattern;
        QDateTime when;
        const char* expected;
    };
    // "m" or "mm" means minutes only right after an hour code, even with a quoted literal in
    // between; elsewhere it means the month. An empty pattern and "ddddd" both give the short
    // date, and "yyyy" pads to four digits.
    const Case cases[] = {
        {"DD-MM-YYYY", kMidnight, "05-03-2026"},
        {"dd-mm-yyyy", kMidnight, "05-03-2026"},
        {"YYYYMMDD", kMidnight, "20260305"},
        {"d/m/yy", kMidnight, "5/3/26"},
        {"dddd d mmmm yyyy", kMidnight, "Thursday 5 March 2026"},
        {"ddd mmm", kMidnight, "Thu Mar"},
        {"y", kMidnight, "64"},  // day of the year
        {"w", kMidnight, "5"},   // Sunday is 1
        {"ww", kMidnight, "10"}, // weeks from Sunday, the week of 1 January is 1
        {"q", kMidnight, "1"},
        {"hh:nn", kMidnight, "00:00"},
        {"HH:MM:SS", kThursday, "14:07:09"},
        {"h:m", kThursday, "14:7"},    // "m" after an hour is minutes
        {"mm:ss", kThursday, "03:09"}, // "mm" not after an hour is the month, also before seconds
        {"yyyy-mm-ss", kThursday, "2026-03-09"},
        {"hh:mm:ss mm", kThursday, "14:07:09 03"},
        {"h \"at\" m", kThursday, "14 at 7"}, // a literal between keeps "m" after the hour
        {"dd-mm hh:mm", kThursday, "05-03 14:07"},
        {"\"Day\" d", kMidnight, "Day 5"},
        {"\\d d.", kMidnight, "d 5."},
        {"", kMidnight, "3/5/2026"}, // the short date
        {"ddddd", kMidnight, "3/5/2026"},
        {"dddddd", kMidnight, "Thursday, March 5, 2026"},
        {"yyyy", QDateTime(QDate(987, 1, 1), QTime(0, 0)), "0987"},
        {"ww", QDateTime(QDate(2026, 1, 3), QTime(0, 0)), "1"},
        {"ww", QDateTime(QDate(2026, 1, 4), QTime(0, 0)), "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDate(c.when, c.pattern, FormatLocale::invariant()), c.expected) << c.pattern;
}

// "/" and ":" in a pattern become the locale's date and time separators. fromQLocale turns Qt's
// own short format into engine codes and takes month names from that locale.
TEST(FormatDate, UsesTheLocaleSeparatorsAndForms) {
    const FormatLocale l = commaLocale();
    EXPECT_EQ(formatDate(kMidnight, "dd/mm/yyyy", l), "05.03.2026");
    EXPECT_EQ(formatDate(kMidnight, "", l), "05.03.2026");
    FormatLocale colon = l;
    colon.timeSeparator = ".";
    EXPECT_EQ(formatDate(kThursday, "hh:nn", colon), "14.07");

    // A system locale's own short form, brought into the engine's codes.
    const FormatLocale german = FormatLocale::fromQLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.decimalSeparator, ",");
    EXPECT_EQ(formatDate(kMidnight, "", german), "05.03.26");
    EXPECT_EQ(formatDate(kMidnight, "mmmm", german), "M\xE4rz");
}

TEST(FormatNumber, WritesEachCodeOfThePattern) {
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    // Halves round away from zero on the 15-significant-digit decimal, so 1.005 gives "1.01". "#"
    // writes nothing for a zero digit. Sections read positive;negative;zero, and an empty negative
    // section falls back to a leading minus. The general form keeps 123456789012345 whole but
    // writes 1E+20 with an exponent.
    const Case cases[] = {
        {10.0 / 3, "", "3.33333333333333"},
        {1.25, "0.000", "1.250"},
        {3, "0.", "3."},
        {1234.5, "#,##0.0", "1,234.5"},
        {1234567, "#,##0", "1,234,567"},
        {123, "00000", "00123"},
        {123, "#0", "123"},
        {5, "##0", "5"},
        {3.75, "0.00", "3.75"},
        {0.125, "0.00", "0.13"}, // a half goes away from zero
        {1.005, "0.00", "1.01"}, // rounded on the 15-digit decimal, not the binary value
        {2.5, "0", "3"},
        {-1.5, "0.0", "-1.5"},
        {-0.001, "0.00", "0.00"},
        {0, "#", ""},
        {0, "#.##", "."},
        {0.5, "#.##", ".5"},
        {12.5, ".00", "12.50"},
        {1.5, "0.0#", "1.5"},
        {1.25, "0.0#", "1.25"},
        {0.256, "0.0%", "25.6%"},
        {12345, "0.00E+00", "1.23E+04"},
        {0.00012, "0.0E-00", "1.2E-04"},
        {12345, "0.00e-00", "1.23e04"},
        {9.999, "0.00E+00", "1.00E+01"},
        {-5, "0;(0)", "(5)"},
        {0, "0;(0);\"zero\"", "zero"},
        {5, "0;(0);\"zero\"", "5"},
        {-5, "0;", "-5"},
        {5, "\"#\"0", "#5"},
        {5, "0\\%", "5%"},
        {5, "0 kg", "5 kg"},
        // The general form.
        {1e20, "", "1E+20"},
        {1.5e20, "", "1.5E+20"},
        {1e15, "", "1E+15"},
        {123456789012345, "", "123456789012345"},
        {1e-7, "", "1E-07"},
        {0.0001, "", "0.0001"},
        {-2, "", "-2"},
        {0.1 + 0.2, "", "0.3"},
        {0, "", "0"},
    };
    for (const Case& c : cases) {
        const auto got = formatNumber(c.value, c.pattern, FormatLocale::invariant());
        // Every value here is finite and in range, so every case must yield a string.
        ASSERT_TRUE(got.has_value()) << c.pattern;
        EXPECT_EQ(*got, c.expected) << c.value << " with " << c.pattern;
    }
}

TEST(FormatNumber, WritesTheLocaleSeparators) {
    const FormatLocale l = commaLocale();
    EXPECT_EQ(formatNumber(3.75, "0.00", l), "3,75");
    EXPECT_EQ(formatNumber(1234.5, "#,##0.0", l), "1.234,5");
    EXPECT_EQ(formatNumber(2.5, "", l), "2,5");
    EXPECT_EQ(generalNumber(1.5e20, l), "1,5E+20");
}

// 1e308 is finite, but "%" multiplies it by 100 beyond the double range, so the result is empty
// like infinity and NaN. generalNumber gives an empty string instead of an optional.
TEST(FormatNumber, NothingForNumbersItCannotWrite) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(formatNumber(inf, "0.00", FormatLocale::invariant()));
    EXPECT_FALSE(formatNumber(-inf, "", FormatLocale::invariant()));
    EXPECT_FALSE(formatNumber(nan, "0", FormatLocale::invariant()));
    EXPECT_FALSE(formatNumber(1e308, "0%", FormatLocale::invariant())); // beyond the range once scaled
    EXPECT_EQ(generalNumber(nan, FormatLocale::invariant()), "");
}
