/*
 * Table-driven checks of the text and number helpers: field get and set, conversion to and from a
 * base, blank trimming, flag reading, leading-number parsing, rounding, decimal text, replace-all
 * and line splitting. Each case runs on its own input with no shared state. The tables pin down
 * edge behaviour, such as out-of-range field numbers, invalid digits, non-finite numbers and NUL
 * bytes, which callers elsewhere rely on. CNV_TO_BASE takes its number by reference and is checked
 * to leave it at 0.
 */
#include "pipeline/TextHelpers.h"
#include "pipeline/Numbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace corvane;

// Fields count from 1, and a number below 1 reads the first field. A fractional number is
// truncated, so 2.7 reads "b". Setting past the end pads with separators: "a,b" field 4 becomes
// "a,b,,X". A replacement that contains the separator is put in as written, so "x,y" adds a field.
TEST(StrField, GetsAndSetsFields) {
    struct Case {
        const char* text;
        const char* sep;
        double n;
        // kFieldGet selects reading. Any other value is written into the field.
        std::string_view replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"a,b,c", ",", 2, kFieldGet, "b"},  {"a,b,c", ",", 4, kFieldGet, ""},    {"a,b,c", ",", 0, kFieldGet, "a"},
        {"a,b,c", ",", -3, kFieldGet, "a"}, {"a,b,c", ",", 2.7, kFieldGet, "b"}, {"", ",", 1, kFieldGet, ""},
        {"", ",", 3, kFieldGet, ""},        {"a,", ",", 2, kFieldGet, ""},       {"a<>b<>c", "<>", 3, kFieldGet, "c"},
        {"a,b", ";", 1, kFieldGet, "a,b"},  {"a,b,c", ",", 2, "X", "a,X,c"},     {"a,b,c", ",", 1, "X", "X,b,c"},
        {"a,b", ",", 4, "X", "a,b,,X"},     {"a,b,", ",", 3, "X", "a,b,X"},      {"", ",", 3, "X", ",,X"},
        {"a,b", ",", 2, "x,y", "a,x,y"},    {"a<>b", "<>", 2, "Z", "a<>Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(STR_FIELD(c.text, c.sep, c.n, c.replacement), c.expected)
            << c.text << " " << c.n << " " << c.replacement;
    // NUL is an ordinary character.
    EXPECT_EQ(STR_FIELD(std::string("a\0b,c", 5), ",", 1), std::string("a\0b", 3));
}

// A huge or infinite number reads "". Setting field 1e300 stays under 70000 characters but keeps
// the original fields first and the new text last. NaN sets the first field.
TEST(StrField, HugeFieldNumbersEndAndStayBounded) {
    EXPECT_EQ(STR_FIELD("a,b", ",", 1e300), "");
    EXPECT_EQ(STR_FIELD("a,b", ",", std::numeric_limits<double>::infinity()), "");
    const std::string set = STR_FIELD("a,b", ",", 1e300, "X");
    EXPECT_LE(set.size(), 70000u);
    EXPECT_EQ(set.substr(0, 4), "a,b,");
    EXPECT_EQ(set.back(), 'X');
    EXPECT_EQ(STR_FIELD("a,b", ",", std::nan(""), "X"), "X,b");
}

// Digits above 9 go on from 'A', one byte per value. 100 in base 40 is 2*40+20, so it gives "2K".
// Digit 200 is the last that fits in a byte, so base 202 and higher give "". A sign is kept, a
// fraction is truncated, a base below 2 acts as 2, and non-finite numbers give "0".
TEST(BaseConversion, ToBase) {
    struct Case {
        double number;
        int base;
        const char* expected;
    };
    const Case cases[] = {
        {0, 2, "0"},
        {10, 2, "1010"},
        {255, 16, "FF"},
        {35, 36, "Z"},
        {36, 36, "10"},
        {9007199254740991.0, 16, "1FFFFFFFFFFFFF"},
        {100, 40, "2K"},
        {200, 201, "\xFF"},
        {100, 202, ""},
        {0, 1000, ""},
        // Outside the domain: negative, fractional, base below 2, non-finite.
        {-10, 2, "-1010"},
        {10.9, 10, "10"},
        {-0.5, 2, "0"},
        {5, 1, "101"},
        {5, -7, "101"},
        {std::numeric_limits<double>::infinity(), 2, "0"},
        {std::nan(""), 10, "0"},
    };
    for (const Case& c : cases) {
        double n = c.number;
        EXPECT_EQ(CNV_TO_BASE(n, c.base), c.expected) << c.number << " base " << c.base;
        // The call leaves the number it was given at 0.
        EXPECT_EQ(n, 0);
    }
    double huge = 1e308;
    EXPECT_EQ(CNV_TO_BASE(huge, 2).size(), 1024u);
}

// Only upper-case digits count, so "ff" gives 0. Any character that is not a digit of the base
// makes the whole result 0, and so does a base below 2. 'z' has digit value 67: it is valid in
// base 100 but not in base 67.
TEST(BaseConversion, FromBase) {
    struct Case {
        const char* digits;
        int base;
        double expected;
    };
    const Case cases[] = {
        {"FF", 16, 255}, {"ff", 16, 0},      {"101", 2, 5},  {"12", 2, 0},  {"G", 16, 0},  {"", 16, 0},  {"Z", 36, 35},
        {"1", 1, 0},     {"0", 1, 0},        {"1:", 16, 0},  {"1 ", 16, 0}, {"-1", 10, 0}, {"@", 16, 0}, {"10", 10, 10},
        {"2K", 40, 100}, {"\xFF", 201, 200}, {"z", 100, 67}, {"z", 67, 0},  {"1", 202, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CNV_FROM_BASE(c.digits, c.base), c.expected) << c.digits << " base " << c.base;
}

// Only spaces are trimmed; tabs stay.
TEST(TrimBlanks, RemovesLeadingAndTrailingSpacesOnly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {{"  a b  ", "a b"}, {"", ""}, {"   ", ""}, {"\ta\t", "\ta\t"}, {"x", "x"}};
    for (const Case& c : cases)
        EXPECT_EQ(trimBlanks(c.text), c.expected) << c.text;
}

// True when the leading number is 1 ("1.0", "01", "1abc"), or when the text holds "true" in any
// letter case or "vrai". "1 0" reads as 10 because spaces inside a number are skipped.
TEST(IsTrue, ReadsFlags) {
    for (const char* yes : {"1", " 1", "1.0", "01", "1abc", "True", "vrai", "xTRUEx", "\t1\n"})
        EXPECT_TRUE(IS_TRUE(yes)) << yes;
    for (const char* no : {"-1", "0", "2", "", "1 0", "yes", "Tru"})
        EXPECT_FALSE(IS_TRUE(no)) << no;
}

// Spaces between the sign, digits and point are skipped. Reading stops at the first other
// character, so a comma ends the number. E or D starts an exponent, and an incomplete exponent is
// ignored. &H and &O prefixes read hex and octal; an unknown prefix or a doubled sign gives 0.
TEST(Numbers, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"12kg", 12},     {"1,5", 1},    {"abc", 0},   {"", 0},          {" - 3 .5", -3.5}, {"1 2", 12},
        {"1E3", 1000},    {"2D2", 200},  {"1e", 1},    {"1e+", 1},       {".5", 0.5},       {"-.5x", -0.5},
        {"&HFF", 255},    {"&hff", 255}, {"&O17", 15}, {"&H", 0},        {"&X1", 0},        {"+7", 7},
        {"3.25.1", 3.25}, {"\t\n4", 4},  {"--1", 0},   {"1.5E-1", 0.15},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(readNumber(c.text), c.expected) << c.text;
}

// Out-of-range values saturate to the int64 limits and NaN gives 0; toWhole clamps to the int32
// range.
TEST(Numbers, RoundsHalfToEven) {
    struct Case {
        double value;
        int64_t expected;
    };
    const Case cases[] = {{2.5, 2},   {3.5, 4},           {-2.5, -2},          {0.5, 0},         {1.5, 2}, {2.4999, 2},
                          {-0.6, -1}, {1e300, INT64_MAX}, {-1e300, INT64_MIN}, {std::nan(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(roundHalfEven(c.value), c.expected) << c.value;
    EXPECT_EQ(toWhole(1e12), INT32_MAX);
}

// No exponent form is used, so 1e7 gives eight digits.
TEST(Numbers, SingleDecimalTextIsTheShortestPlainForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{1235, "1235"}, {-15, "-15"},   {0, "0"},           {8.25, "8.25"},
                          {0.1, "0.1"},   {1755, "1755"}, {100000, "100000"}, {1e7, "10000000"}};
    for (const Case& c : cases)
        EXPECT_EQ(singleDecimalText(c.value), c.text) << c.value;
}

// The scan goes left to right and never reads the inserted text again, so "aaa" with "aa" gives
// "ba". An empty pattern changes nothing.
TEST(ReplaceAllText, ReplacesEveryOccurrenceOnce) {
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        const char* result;
    } cases[] = {
        {"aXbXc", "X", "YY", "aYYbYYc"},
        {"BUT", "BUT", "BUTTON", "BUTTON"}, // what was put in is not read again
        {"aaa", "aa", "b", "ba"},
        {"abc", "", "x", "abc"},
        {"{WinCur}x{WinCur}", "{WinCur}", "", "x"},
    };
    for (const Case& c : cases) {
        std::string s = c.text;
        replaceAllText(s, c.what, c.with);
        EXPECT_EQ(s, c.result) << c.text;
    }
}

// "\r\n", "\r" and "\n" each end one line. Without a tail pointer the unterminated end is a last
// line. With one, the end goes into the tail, which is overwritten even when it is empty.
TEST(SplitTextLines, EachLineEndEndsALineAndTheTailIsKeptApartWhenAsked) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;    // without a tail
        Lines complete; // with a tail
        const char* tail;
    } cases[] = {
        {"a\r\nb\rc\n", {"a", "b", "c"}, {"a", "b", "c"}, ""},
        {"a\n\nb", {"a", "", "b"}, {"a", ""}, "b"},
        {"\r\n\r", {"", ""}, {"", ""}, ""},
        {"half", {"half"}, {}, "half"},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}, {std::string("x\0y", 3)}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitTextLines(c.text), c.lines);
        std::string tail = "old";
        EXPECT_EQ(splitTextLines(c.text, &tail), c.complete);
        EXPECT_EQ(tail, c.tail);
    }
}
