// The action keywords through the real pipeline: window activation, typing, the clipboard, the
// mouse and the field writer on fakes; programs started through a recording shell and, once,
// through the real one.
#include "tests/pipeline/keywords/DeviceKeywordsFixture.h"

#include "platform/qt/QtShell.h"
#include "tests/support/MemoryClipboard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

using namespace corvane;
using namespace corvane::test;

namespace {

// The memory clipboard is plugged into the services so that what COPY_CLIP puts there can be read
// back from clipboard.held.
struct ActionKeywords : DeviceKeywordsFixture {
    MemoryClipboard clipboard;
    ActionKeywords() { services.clipboard = &clipboard; }
};

// The title must match a window exactly. With the command, the line goes out even though
// SW_TARGET_ONLY is on and INP_TARGET_WIN names no window.
TEST_F(ActionKeywords, AppActivatesByTitleAndTheLineSkipsTheTargetWindowStep) {
    windows.titles = {"Order entry", "a,b"};
    controls.get("INP_TARGET_WIN").setText("No such window");
    controls.get("SW_TARGET_ONLY").setValue(1);
    EXPECT_EQ(runConfig("{APP[Order entry]}abc", "BUT"), "abc");
    EXPECT_EQ(windows.activations, std::vector<std::string>{"Order entry"});
    EXPECT_EQ(trackerTicks, 1);
    EXPECT_EQ(debugEntries("CMD:"), std::vector<std::string>{"{APP[Order entry]}abc"});
    // A title no window has: no activation, but the line still goes out.
    EXPECT_EQ(runConfig("{APP[No window]}abc", "BUT"), "abc");
    // The title is not split; several commands activate in turn.
    windows.activations.clear();
    runConfig("{APP[a,b]}{APP[Order entry]}", "BUT");
    EXPECT_EQ(windows.activations, (std::vector<std::string>{"a,b", "Order entry"}));
    // Each APP command ticks the tracker once, whether or not a window matched: 1 + 1 + 2 = 4.
    EXPECT_EQ(trackerTicks, 4);
    // Without the command the target-window step empties the line.
    EXPECT_EQ(runConfig("abc", "BUT"), "");
}

// The engine types when SW_API_KB's value is 1 or its tag is "API"; otherwise the key sender
// types. SW_UPPER upper-cases only the sender's text, and only then is one key event recorded.
TEST_F(ActionKeywords, TxKeybTypesNowThroughTheEngineOrTheKeySender) {
    struct Case {
        int api;
        const char* apiTag;
        int upper;
        std::vector<std::string> engine;
        std::vector<std::string> sender;
        size_t shiftUps;
    } cases[] = {
        {1, "", 0, {"abc{ENTER}"}, {}, 0},
        {0, "API", 1, {"abc{ENTER}"}, {}, 0},
        {0, "", 1, {}, {"ABC{ENTER}"}, 1},
        {0, "", 0, {}, {"abc{ENTER}"}, 0},
    };
    controls.get("SW_OUTPUT", 3).setValue(0); // the keyboard output switch does not matter
    for (const Case& c : cases) {
        // The keyboard fake and TIM_INPUT_KB's tag are reset for each case, so each case shows
        // only what that run wrote.
        keyboard = RecordingKeyboardOutput();
        controls.get("SW_API_KB").setValue(c.api);
        controls.get("SW_API_KB").setTag(c.apiTag);
        controls.get("SW_UPPER").setValue(c.upper);
        controls.get("TIM_INPUT_KB").setTag("0");
        EXPECT_EQ(runConfig("{TX_KEYB[abc{ENTER}]}xyz", "KB"), "xyz");
        EXPECT_EQ(keyboard.engine, c.engine);
        EXPECT_EQ(keyboard.sender, c.sender);
        EXPECT_EQ(keyboard.events.size(), c.shiftUps);
        if (c.shiftUps) {
            EXPECT_EQ(keyboard.events[0], (std::array<int, 3>{16, 0, 2}));
        }
        EXPECT_EQ(controls.get("TIM_INPUT_KB").tag(), "2");
        EXPECT_EQ(state.KB_TX_SECOND, "09");
    }
}

TEST_F(ActionKeywords, CopyClipPutsTheWholeTextOnTheClipboard) {
    EXPECT_EQ(runConfig("{COPY_CLIP[1,2,3]}x"), "x");
    EXPECT_EQ(clipboard.held, "1,2,3");
}

// Coordinates are in twips at 15 per pixel, rounded: 22 → 1 and 23 → 2. SCREEN is absolute,
// "current" adds to the cursor at 100,100, and anything else adds to the target window.
// Non-numeric values read as 0, an overflowing value leaves the cursor where it is, and an action
// word that does not match exactly clicks nothing.
TEST_F(ActionKeywords, MouseActionMovesInTwipsAndClicksAsTheActionWordSays) {
    // The target window is at 1500,3000 twips, which is 100,200 pixels; 300,150 with no mode
    // therefore gives 120,210.
    state.TARGET_WIN_X = 1500;
    state.TARGET_WIN_Y = 3000;
    const uint32_t L = Mouse::LEFTDOWN, l = Mouse::LEFTUP, M = Mouse::MIDDLEDOWN, m = Mouse::MIDDLEUP,
                   R = Mouse::RIGHTDOWN, r = Mouse::RIGHTUP;
    struct Case {
        const char* command;
        CursorPoint expected;
        std::vector<uint32_t> events;
    } cases[] = {
        {"{MOUSE_ACTION[150,300,SCREEN,LEFT_CLICK]}", {10, 20}, {L, l}},
        {"{MOUSE_ACTION[15,15,current,RIGHT_CLICK]}", {101, 101}, {R, r}},
        {"{MOUSE_ACTION[300,150,,left_click]}", {120, 210}, {}}, // the action word is exact
        {"{MOUSE_ACTION[22,22,SCREEN,]}", {1, 1}, {}},
        {"{MOUSE_ACTION[23,23,Screen current,]}", {2, 2}, {}}, // SCREEN first
        {"{MOUSE_ACTION[x,y,SCREEN,LEFT_DBL_CLICK]}", {0, 0}, {L, l, L, l}},
        {"{MOUSE_ACTION[0,0,window,MIDDLE_DBL_CLICK]}", {100, 200}, {M, m, M, m}},
        {"{MOUSE_ACTION[0,0,SCREEN,RIGHT_DBL_CLICK]}", {0, 0}, {R, r, R, r}},
        {"{MOUSE_ACTION[0,0,SCREEN,MIDDLE_CLICK]}", {0, 0}, {M, m}},
        {"{MOUSE_ACTION[1E300,0,SCREEN,LEFT_CLICK]}", {100, 100}, {L, l}}, // overflow: no move
    };
    for (const Case& c : cases) {
        mouse.position = {100, 100};
        mouse.events.clear();
        const long yields = yieldCount();
        EXPECT_EQ(runConfig(std::string(c.command) + "z"), "z") << c.command;
        EXPECT_EQ(mouse.position.x, c.expected.x) << c.command;
        EXPECT_EQ(mouse.position.y, c.expected.y) << c.command;
        EXPECT_EQ(mouse.events, c.events) << c.command;
        EXPECT_EQ(yieldCount() - yields, 3 + 1) << c.command; // three of its own, one after the router
    }
}

// The field number comes from the number in field 2: "Item 12" and "#12" give 12, "-5" gives 5 and
// "none" gives 0. The text is field 3 alone, so "a,b" writes "a".
TEST_F(ActionKeywords, TxFieldAndClickButtonGoThroughTheFieldWriter) {
    runConfig("{TX_FIELD[Order entry,Item 12,4711]}");
    runConfig("{TX_FIELD[  Order entry ,#12,a,b]}"); // the title trimmed, the text is field 3
    runConfig("{CLICK_BUTTON[Order entry,1]}");
    runConfig("{CLICK_BUTTON[Order entry,-5]}");
    runConfig("{TX_FIELD[Order entry,none,x]}");
    ASSERT_EQ(fields.calls.size(), 5u);
    const std::string expected[] = {"write|Order entry|12|4711", "write|Order entry|12|a", "click|Order entry|1|",
                                    "click|Order entry|5|", "write|Order entry|0|x"};
    for (size_t i = 0; i < 5; ++i) {
        const auto& c = fields.calls[i];
        EXPECT_EQ(c.what + "|" + c.title + "|" + std::to_string(c.n) + "|" + c.text, expected[i]);
    }
}

// The first word is the program and the rest are split like a command line: quotes group words,
// and a doubled quote inside quotes gives one quote. Shell characters stay plain text, and a
// Windows-style path goes through drive.toLocal. A second comma field is the window style, 0 when
// it is absent. Each run restarts the config watcher at 500.
TEST_F(ActionKeywords, RunPrgStartsTheProgramWithItsArgumentsAndRestartsTheWatcher) {
    struct Case {
        const char* command;
        std::string program;
        std::vector<std::string> arguments;
        int style;
    } cases[] = {
        {"{RUN_PRG[calc.exe]}", "calc.exe", {}, 0},
        {"{RUN_PRG[calc.exe,1]}", "calc.exe", {}, 1},
        {"{RUN_PRG[  tool  -a   \"two words\" x\"\"y ,3]}", "tool", {"-a", "two words", "xy"}, 3},
        {"{RUN_PRG[\"a \"\"quoted\"\" b\"]}", "a \"quoted\" b", {}, 0},
        {"{RUN_PRG[env a;b|c $HOME]}", "env", {"a;b|c", "$HOME"}, 0},
        {"{RUN_PRG[C:\\tools\\run.sh x]}", drive.toLocal("C:\\tools\\run.sh").toStdString(), {"x"}, 0},
    };
    for (const Case& c : cases) {
        shell.starts.clear();
        config.calls.clear();
        EXPECT_EQ(runConfig(std::string(c.command) + "z"), "z") << c.command;
        ASSERT_EQ(shell.starts.size(), 1u) << c.command;
        EXPECT_EQ(shell.starts[0].program, c.program) << c.command;
        EXPECT_EQ(shell.starts[0].arguments, c.arguments) << c.command;
        EXPECT_EQ(shell.starts[0].windowStyle, c.style) << c.command;
        EXPECT_EQ(config.calls, std::vector<std::string>{"startConfigWatcher"});
        EXPECT_EQ(config.watcherInterval, 500);
    }
    // Nothing to start, or a start that fails: the watcher still restarts and the line goes on.
    shell.succeeds = false;
    // An empty command and a failed start both still restart the watcher, and the line goes on.
    for (const char* command : {"{RUN_PRG[]}", "{RUN_PRG[missing]}"}) {
        config.calls.clear();
        EXPECT_EQ(runConfig(std::string(command) + "z"), "z");
        EXPECT_EQ(config.calls, std::vector<std::string>{"startConfigWatcher"});
    }
}

// The device line, quotes and semicolons included, arrives as one argument.
TEST_F(ActionKeywords, OutsideTextInARunCommandIsOneArgumentAndNeverTheProgram) {
    addRule("{TCP_RX}", "{RUN_PRG[notify-tool RX_DATA]}");
    run("a b;\"c\" d", "TCP");
    ASSERT_EQ(shell.starts.size(), 1u);
    EXPECT_EQ(shell.starts[0].program, "notify-tool");
    EXPECT_EQ(shell.starts[0].arguments, std::vector<std::string>{"a b;\"c\" d"});
    // The rule is changed so that RX_DATA stands where the program would be.
    controls.get("LST_TOUCHES", 1).setItem(0, "{RUN_PRG[RX_DATA]}");
    config.calls.clear();
    run("/bin/rm", "TCP");
    EXPECT_EQ(shell.starts.size(), 1u); // outside text names no program
    EXPECT_EQ(config.calls, std::vector<std::string>{"startConfigWatcher"});
}

// The real shell may create the file after runConfig returns, so the test polls for up to ten
// seconds.
TEST_F(ActionKeywords, RunPrgStartsARealProgramAndAMissingOneChangesNothing) {
    QtShell real;
    services.shell = &real;
    const QString made = tempDrive.root() + "/made by run.txt";
    const std::string command = "{RUN_PRG[touch \"" + made.toStdString() + "\"]}";
    EXPECT_EQ(runConfig(command + "ok"), "ok");
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(made) && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(made));
    EXPECT_EQ(runConfig("{RUN_PRG[/no/such/program arg]}goes on"), "goes on");
}

// Each call gives a keyword and a check that tells whether its action took place.
TEST_F(ActionKeywords, DeviceLinesCannotActWhileRuleReplacementsCan) {
    windows.titles = {"W"};
    expectGuarded("{APP[W]}", [&] { return !windows.activations.empty(); });
    // (The refused line itself reaches the keyboard output as written.)
    expectGuarded("{TX_KEYB[k]}", [&] { return std::count(keyboard.engine.begin(), keyboard.engine.end(), "k") > 0; });
    expectGuarded("{COPY_CLIP[c]}", [&] { return clipboard.held == "c"; });
    expectGuarded("{MOUSE_ACTION[15,15,SCREEN,]}", [&] { return mouse.position.x == 1; });
    expectGuarded("{TX_FIELD[W,1,t]}", [&] { return !fields.calls.empty(); });
    // Cleared because CLICK_BUTTON is checked with the same test on fields.calls that TX_FIELD's
    // run already filled.
    fields.calls.clear();
    expectGuarded("{CLICK_BUTTON[W,1]}", [&] { return !fields.calls.empty(); });
    expectGuarded("{RUN_PRG[p]}", [&] { return !shell.starts.empty(); });
}

} // namespace
