// The texts of the keyboard layout files: exact records, reading them back, short and older
// files, numbers with a decimal comma, and which layout names may name files.
#include "kbwindow/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;

namespace {

// A key with its fields set away from their defaults; backColor has the top bit set, so as a
// signed 32-bit number 0x80000005 is written as -2147483643.
KeyRecord sampleKey() {
    KeyRecord k;
    k.fillStyle = 1;
    k.border = 0;
    k.backColor = 0x80000005; // a system colour: written negative
    k.caption = "Enter";
    k.font = {"Arial", 8.25f, true, false, true, false};
    k.height = 1560;
    k.left = 2265;
    k.command = "{ENTER}";
    k.top = 975;
    k.width = 1755;
    k.hidden = "HIDDEN";
    return k;
}

// n empty lines, each a CRLF pair, used as the records' padding.
std::string blankLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\r\n";
    return s;
}

// 18 field lines, ending with the pressed colour 0x0000FFFF as 65535, then 20 empty lines and the
// dashed separator make 39. Positive numbers get a leading space, negatives start with the minus,
// every number ends with a space, and text lines such as Enter carry no spaces.
TEST(KeyboardLayoutFile, AKeyRecordIsThirtyNineExactLines) {
    const std::string expected =
        " 1 \r\n 0 \r\n-2147483643 \r\nEnter\r\nTrue\r\nFalse\r\nArial\r\n 8.25 \r\nTrue\r\n"
        "False\r\n 1560 \r\n 2265 \r\n\r\n{ENTER}\r\n 975 \r\n 1755 \r\nHIDDEN\r\n 65535 \r\n" +
        blankLines(20) + "-----------------------\r\n";
    EXPECT_EQ(keyRecordText(sampleKey(), 0x0000FFFF), expected);
}

// posX and posY are text: WIN_POSX is written as it is and "300" without a number's spaces, while
// the height 5205.5 keeps its fraction.
TEST(KeyboardLayoutFile, AWindowRecordIsTenExactLines) {
    WindowRecord w;
    w.left = 1200;
    w.top = -45;
    w.posX = "WIN_POSX";
    w.posY = "300";
    w.width = 10035;
    w.height = 5205.5;
    w.tag = "shop";
    w.fixedPosition = 1;
    w.onTop = 1;
    EXPECT_EQ(windowRecordText(w),
              " 1200 \r\n-45 \r\nWIN_POSX\r\n300\r\n 10035 \r\n 5205.5 \r\nshop\r\n 1 \r\n 0 \r\n 1 \r\n");
}

// Two key records back to back must each read exactly their own lines: after the first the source
// still has lines, after the second it is at its end; a default KeyRecord also reads back equal.
TEST(KeyboardLayoutFile, RecordsReadBackAsWritten) {
    const KeyRecord key = sampleKey();
    LineSource source(keyRecordText(key, 0x00123456) + keyRecordText(KeyRecord{}, 0x00ABCDEF));
    KeyRecord first, second;
    uint32_t pressed = 0;
    readKeyRecord(source, first, pressed);
    EXPECT_EQ(first, key);
    EXPECT_EQ(pressed, 0x00123456u);
    EXPECT_FALSE(source.atEnd());
    readKeyRecord(source, second, pressed);
    EXPECT_EQ(second, KeyRecord{});
    EXPECT_EQ(pressed, 0x00ABCDEFu);
    EXPECT_TRUE(source.atEnd());

    WindowRecord w;
    w.left = 15;
    w.posX = "120";
    w.posY = "-30";
    w.tag = "x";
    w.fullScreen = 1;
    LineSource window(windowRecordText(w));
    WindowRecord back;
    readWindowRecord(window, back);
    EXPECT_EQ(back, w);
}

// CR and LF are dropped from the command and caption when written, so a key with line breaks still
// takes exactly kKeyRecordLines lines and the next key reads back unchanged.
TEST(KeyboardLayoutFile, CommandLineBreaksAreRemovedSoEveryKeyKeepsItsLines) {
    KeyRecord k;
    k.command = "A{ENTER}\r\nB\nC\r";
    k.caption = "two\r\nlines";
    const std::string text = keyRecordText(k, 0) + keyRecordText(sampleKey(), 0);
    EXPECT_EQ(splitLines(text).size(), 2u * kKeyRecordLines);
    LineSource source(text);
    KeyRecord first, second;
    uint32_t pressed = 0;
    readKeyRecord(source, first, pressed);
    readKeyRecord(source, second, pressed);
    EXPECT_EQ(first.command, "A{ENTER}BC");
    EXPECT_EQ(first.caption, "twolines");
    EXPECT_EQ(second, sampleKey());
}

TEST(KeyboardLayoutFile, AFileCutInARecordRepeatsTheLastLineRead) {
    // Eleven lines: the height is the last; every later line repeats it.
    const std::string text =
        " 1 \r\n 1 \r\n 255 \r\nA\r\nFalse\r\nFalse\r\nArial\r\n 10 \r\nFalse\r\nFalse\r\n 700 \r\n";
    LineSource source(text);
    KeyRecord k;
    uint32_t pressed = 0;
    readKeyRecord(source, k, pressed);
    EXPECT_EQ(k.height, 700);
    EXPECT_EQ(k.left, 700);
    // Text fields take the repeated line raw, spaces included, while number fields parse it: " 700
    // " gives 700 for left, top, width and the pressed colour.
    EXPECT_EQ(k.command, " 700 ");
    EXPECT_EQ(k.top, 700);
    EXPECT_EQ(k.width, 700);
    EXPECT_EQ(k.hidden, " 700 ");
    EXPECT_EQ(pressed, 700u);
}

// The last three option lines are missing, and fixed position, full screen and on top each read as
// 1; the empty seventh line is the tag.
TEST(KeyboardLayoutFile, ASevenLineWindowFileReadsEveryOptionAsSet) {
    LineSource source(" 10 \r\n 20 \r\nWIN_POSX\r\nabc\r\n 3000 \r\n 2000 \r\n\r\n");
    WindowRecord w;
    readWindowRecord(source, w);
    EXPECT_EQ(w.posX, "0"); // a line without a number gives "0"
    EXPECT_EQ(w.posY, "0");
    EXPECT_EQ(w.width, 3000);
    EXPECT_EQ(w.fixedPosition, 1);
    EXPECT_EQ(w.fullScreen, 1);
    EXPECT_EQ(w.onTop, 1);
}

// 1e7 must come out as " 10000000 ", not in exponent form; -2 gets no leading space.
TEST(KeyboardLayoutFile, NumbersAreWrittenWithoutAnExponent) {
    struct Case {
        double value;
        const char* line;
    } cases[] = {{100000, " 100000 "}, {1755, " 1755 "}, {0, " 0 "},
                 {-2, "-2 "},          {8.25, " 8.25 "}, {1e7, " 10000000 "}};
    for (const Case& c : cases)
        EXPECT_EQ(numberLine(c.value), c.line) << c.value;
}

// A comma is read as the decimal point, so " 8,25 " is 8.25; a line without a number, or an empty
// one, gives 0.
TEST(KeyboardLayoutFile, NumbersReadWithAPointOrAComma) {
    struct Case {
        const char* line;
        double value;
    } cases[] = {{" 8.25 ", 8.25}, {" 8,25 ", 8.25}, {"-15 ", -15}, {"abc", 0}, {" 1755 ", 1755}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(numberOfLine(c.line), c.value) << c.line;
}

// The reader falls back for each of these values: fill style to 0, border to 1, font name to MS
// Sans Serif, size to 8.25 and width to 1755, while left 5 and top 6 are in range and kept.
TEST(KeyboardLayoutFile, ValuesThatDoNotFitTheirFieldLeaveIt) {
    // Fill style 7, border -1, an empty font name, size 0, a negative width.
    std::string text = " 7 \r\n-1 \r\n 255 \r\nA\r\nFalse\r\nFalse\r\n\r\n 0 \r\nFalse\r\nFalse\r\n 100 \r\n 5 \r\n\r\n"
                       "cmd\r\n 6 \r\n-20 \r\n\r\n 0 \r\n" +
                       blankLines(20) + "-----------------------\r\n";
    LineSource source(text);
    KeyRecord k;
    uint32_t pressed = 1;
    readKeyRecord(source, k, pressed);
    EXPECT_EQ(k.fillStyle, 0);
    EXPECT_EQ(k.border, 1);
    EXPECT_EQ(k.font.name, "MS Sans Serif");
    EXPECT_EQ(k.font.size, 8.25f);
    EXPECT_EQ(k.width, 1755);
    EXPECT_EQ(k.left, 5);
    EXPECT_EQ(k.top, 6);
}

// Sizes larger than the screen, places whose pixels X cannot hold, and numbers that are not
// finite or do not fit a single are out of range: the field keeps its value. A place merely off
// the screen (a monitor now absent) is kept.
TEST(KeyboardLayoutFile, SizesAndPlacesOutOfRangeLeaveTheirField) {
    // 1280 x 1024 pixels at 15 units a pixel: 19200 wide and 15360 high. A width of 19200 fits
    // exactly, a height of 15361 is one too many, and a left of 600000 is 40000 pixels, beyond
    // 32767.
    const QSize screen(1280 * 15, 1024 * 15);
    struct Case {
        int line; // 1-based line of the window record
        const char* text;
        std::function<void(const WindowRecord&)> check;
    } cases[] = {
        {5, " 450000 ", [](const WindowRecord& w) { EXPECT_EQ(w.width, 10035); }},
        {5, " 1E+30 ", [](const WindowRecord& w) { EXPECT_EQ(w.width, 10035); }},
        {5, " 1e400 ", [](const WindowRecord& w) { EXPECT_EQ(w.width, 10035); }},
        {5, " 19200 ", [](const WindowRecord& w) { EXPECT_EQ(w.width, 19200); }}, // the whole screen
        {6, " 15361 ", [](const WindowRecord& w) { EXPECT_EQ(w.height, 5205); }},
        {6, " 99999999999 ", [](const WindowRecord& w) { EXPECT_EQ(w.height, 5205); }},
        {1, "-15000 ", [](const WindowRecord& w) { EXPECT_EQ(w.left, -15000); }}, // off the screen: kept
        {1, " 600000 ", [](const WindowRecord& w) { EXPECT_EQ(w.left, 0); }},     // beyond 32767 pixels
        {2, "-1e400 ", [](const WindowRecord& w) { EXPECT_EQ(w.top, 0); }},
        {3, " 1e400 ", [](const WindowRecord& w) { EXPECT_EQ(w.posX, "WIN_POSX"); }},
        {4, " 600000 ", [](const WindowRecord& w) { EXPECT_EQ(w.posY, "WIN_POSY"); }},
        {4, " 120 ", [](const WindowRecord& w) { EXPECT_EQ(w.posY, "120"); }},
    };
    // Each case sets one line; a rejected value leaves the field as the fresh WindowRecord w held
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // All kWindowRecordLines lines start empty, so only the case's own line differs.
        std::vector<std::string> lines(kWindowRecordLines, "");
        lines[static_cast<size_t>(c.line - 1)] = c.text;
        std::string text;
        for (const std::string& l : lines)
            text += l + "\r\n";
        // Empty lines read as 0: only the line of the case holds anything.
        LineSource source(text);
        WindowRecord w;
        readWindowRecord(source, w, screen);
        c.check(w);
        // Even after an infinite value is read, the record written back must hold no "inf".
        EXPECT_EQ(windowRecordText(w).find("inf"), std::string::npos);
    }
    // A key: larger than the screen, or a place beyond X's pixels, keeps its field.
    KeyRecord k = sampleKey();
    // Zero-based indices into the 39 lines: 10 is the height, 11 the left, 14 the top, 15 the
    // width and 7 the font size.
    std::string text = keyRecordText(k, 0);
    std::vector<std::string> lines = splitLines(text);
    lines[10] = " 999999 "; // height
    lines[11] = " 1e400 ";  // left
    lines[14] = " 700000 "; // top
    // One unit wider than the 19200-unit screen.
    lines[15] = " 19201 ";  // width
    lines[7] = " 1e308 ";   // font size
    text.clear();
    for (const std::string& l : lines)
        text += l + "\r\n";
    LineSource source(text);
    KeyRecord back;
    uint32_t pressed = 0;
    readKeyRecord(source, back, pressed, screen);
    EXPECT_EQ(back.height, 1560);
    EXPECT_EQ(back.left, 2265);
    EXPECT_EQ(back.top, 975);
    EXPECT_EQ(back.width, 1755);
    EXPECT_EQ(back.font.size, 8.25f);
    EXPECT_EQ(keyRecordText(back, pressed).find("inf"), std::string::npos);
}

// Matching ignores case but not spaces, and "1" is not read as true.
TEST(KeyboardLayoutFile, FlagsAreTrueOnlyForTrue) {
    EXPECT_TRUE(flagOfLine("True"));
    EXPECT_TRUE(flagOfLine("TRUE"));
    EXPECT_FALSE(flagOfLine(" True"));
    EXPECT_FALSE(flagOfLine("1"));
    EXPECT_FALSE(flagOfLine("Vrai"));
}

// An empty name and one of 100 characters are plain, but 101 is too long. "..", path separators, a
// drive colon, wildcards, angle brackets, a pipe, quotes and control characters make a name not
// plain; the NUL case is built with an explicit length of 3 so its string keeps the NUL.
TEST(KeyboardLayoutName, OnlyPlainNamesNameFiles) {
    struct Case {
        std::string name;
        bool plain;
    } cases[] = {
        {"Default", true},
        {"MY KEYS", true},
        {"caisse-2", true},
        {"", true},
        {"..", false},
        {"a..b", false},
        {"../GENERAL", false},
        {"..\\..\\etc", false},
        {"sub/name", false},
        {"C:name", false},
        {"a*", false},
        {"a?", false},
        {"<x>", false},
        {"a|b", false},
        {"\"q\"", false},
        {std::string("a\nb"), false},
        {std::string("a\0b", 3), false},
        {std::string("a\x7f"), false},
        {std::string(100, 'x'), true},
        {std::string(101, 'x'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlainLayoutName(c.name), c.plain) << c.name;
}

} // namespace
