// The command-line switches as the start-up reads them.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using corvane::CommandLine;

// Each case pairs a command line with the separatorCode() it must give, nullopt meaning none is
// set: digits are read as decimal (059 is 59), at most three of them, after any blanks, and a
// value above 255, a sign or no digits gives none.
TEST(CommandLineSeparator, ReadsThreeCharactersAfterTheSwitchInAnyCase) {
    struct Case {
        const char* text;
        std::optional<int> code;
    } cases[] = {
        {"/CMD_SEP=059", 59},                                        // semicolon
        {"/cmd_sep=059", 59},           {"x /Cmd_Sep=9 /#A#", 9},    // tab; reading stops at the blank
        {"/CMD_SEP=0441", 44},                                       // only three characters count
        {"/CMD_SEP= 59", 59},                                        // blanks are skipped
        {"/CMD_SEP=300", std::nullopt},                              // outside 0..255: unchanged
        {"/CMD_SEP=255", 255},          {"/CMD_SEP=", std::nullopt}, // no digits: unchanged (not NUL)
        {"/CMD_SEP=abc", std::nullopt}, {"/CMD_SEP=-1", std::nullopt}, {"-HIDEPRG", std::nullopt},
    };
    // Streaming c.text names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(CommandLine(c.text).separatorCode(), c.code) << c.text;
}

// The expected name is the text between "/#" and the next "#", trimmed of blanks at both ends;
// without a closing "#" there is no name.
TEST(CommandLineInstance, NameBetweenSlashHashAndTheNextHashTrimmed) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
    } cases[] = {
        {"/#Line2#", "Line2"},
        {"-HIDEPRG /#  Line 2  # /CFG", "Line 2"}, // blanks inside stay
        {"/##a#", "#a"},                           // the closing "#" is looked for after the first character
        {"/# #", ""},
        {"/#Line2", std::nullopt},
        {"Line2", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLine(c.text).instanceName(), c.name) << c.text;
    // namesInstance() needs only the "/#" opening, so "/#x" counts although it yields no
    // instanceName(), while "/x#" does not.
    EXPECT_TRUE(CommandLine("/#x").namesInstance());
    EXPECT_FALSE(CommandLine("/x#").namesInstance());
}

// An empty error means the name is accepted, also when there is none; a slash, a backslash, ".."
// anywhere in the name, or an unclosed "/#" must each give an error.
TEST(CommandLineInstance, RefusesNamesThatLeaveTheConfigurationRoot) {
    EXPECT_EQ(CommandLine("/#Line2#").instanceNameError(), "");
    EXPECT_EQ(CommandLine("").instanceNameError(), "");
    for (const char* bad : {"/#a/b#", "/#a\\b#", "/#..#", "/#x..y#", "/#open"})
        EXPECT_NE(CommandLine(bad).instanceNameError(), "") << bad;
}

// -HIDEPRG and -CORRUPT must match in upper case only, /KP2EVENTS and /CFG in any case, and all
// four must be found together alongside an instance name.
TEST(CommandLineSwitches, CaseRulesOfEachSwitch) {
    struct Case {
        const char* text;
        bool twoEvents, hide, corrupt, cfg;
    } cases[] = {
        {"/KP2EVENTS", true, false, false, false}, {"/kp2events", true, false, false, false},
        {"-HIDEPRG", false, true, false, false},   {"-hideprg", false, false, false, false}, // exact case only
        {"-CORRUPT", false, false, true, false},   {"-Corrupt", false, false, false, false},
        {"/cfg", false, false, false, true},       {"/#A# -HIDEPRG -CORRUPT /CFG /KP2EVENTS", true, true, true, true},
    };
    for (const Case& c : cases) {
        const CommandLine line(c.text);
        EXPECT_EQ(line.twoKeyEvents(), c.twoEvents) << c.text;
        EXPECT_EQ(line.hideProgram(), c.hide) << c.text;
        EXPECT_EQ(line.noDisplayNotice(), c.corrupt) << c.text;
        EXPECT_EQ(line.keyboardConfigMode(), c.cfg) << c.text;
    }
    EXPECT_EQ(CommandLine::fromArguments({"/#Line", "2#", "-HIDEPRG"}).instanceName(), "Line 2");
}
