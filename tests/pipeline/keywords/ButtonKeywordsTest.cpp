// The button and keyboard-window keywords through the real pipeline, on the buttons' and the
// keyboard window's service fakes.
#include "tests/pipeline/keywords/DeviceKeywordsFixture.h"

#include <QDir>
#include <QFile>

using namespace corvane;
using namespace corvane::test;

namespace {

// Index 0 is the window added first, which has no button number; buttons 1 to 3 get the captions
// "One", "Customer" and "Three", which later tests expect as the starting text.
struct ButtonKeywords : DeviceKeywordsFixture {
    ButtonKeywords() {
        buttons.addOtherWindow(); // the main window: no button number
        buttons.addButton("1", "One");
        buttons.addButton("2", "Customer");
        buttons.addButton("3", "Three");
    }
    // Visibility of buttons 1..3 as "101".
    std::string shown() {
        std::string s;
        // The loop starts at 1 so the numberless window 0 never shows up in the string: buttons 1
        // and 3 visible, 2 hidden gives "101".
        for (size_t i = 1; i <= 3; ++i)
            s += buttons.button(i).visible ? '1' : '0';
        return s;
    }
    // The keyboard-window keywords check this control: 1 lets them run, 0 makes them log an error
    // and stay in the line.
    void keyboardWindowOption(bool on) { controls.get("SW_KB_PAGE").setValue(on ? 1 : 0); }
};

// The selection list accepts ALL with blanks around it, reads "01" as 1, ignores a number with no
// button such as 9, and changes nothing when empty. Each keyword leaves nothing in the output
// line.
TEST_F(ButtonKeywords, ShowAndHideWalkTheSelectionList) {
    struct Case {
        const char* line;
        const char* before;
        const char* after;
    } cases[] = {
        {"{BUTTON_HIDE[ALL]}", "111", "000"},   {"{BUTTON_SHOW[1,3]}", "000", "101"},
        {"{BUTTON_SHOW[1,,3]}", "000", "100"}, // the list ends at the empty field
        {"{BUTTON_SHOW[ all ]}", "000", "111"}, {"{BUTTON_SHOW[01]}", "000", "100"},
        {"{BUTTON_HIDE[2,9]}", "111", "101"},   {"{BUTTON_HIDE[]}", "111", "111"},
    };
    for (const Case& c : cases) {
        // Every case starts from its own visibility string, so no case depends on the one before.
        for (size_t i = 1; i <= 3; ++i)
            buttons.button(i).visible = c.before[i - 1] == '1';
        // Window 0 is made visible before each run so the check below shows that even HIDE[ALL]
        // leaves it alone.
        buttons.button(0).visible = true;
        EXPECT_EQ(run(c.line, "TCP"), "") << c.line;
        EXPECT_EQ(shown(), c.after) << c.line;
        EXPECT_TRUE(buttons.button(0).visible) << c.line; // never a window without a number
    }
}

// The first field is the colour and the rest is the button list. A decimal value or an "&h" hex
// value is taken as given, while "RED" reads as 0.
TEST_F(ButtonKeywords, ColourTakesAWindowsColourValue) {
    struct Case {
        const char* line;
        uint32_t colours[3];
    } cases[] = {
        {"{BUTTON_COLOR[255,2]}", {7, 255, 7}}, {"{BUTTON_COLOR[&hff0000,ALL]}", {0xFF0000, 0xFF0000, 0xFF0000}},
        {"{BUTTON_COLOR[RED,1]}", {0, 7, 7}},   {"{BUTTON_COLOR[255]}", {7, 7, 7}}, // no list: nothing selected
        {"{BUTTON_COLOR[,1]}", {7, 7, 7}}, // an empty colour ends the list at once
    };
    for (const Case& c : cases) {
        for (size_t i = 1; i <= 3; ++i)
            buttons.button(i).controls.get("B_ACTION").setBackColor(7);
        EXPECT_EQ(run(c.line, "TCP"), "") << c.line;
        for (size_t i = 1; i <= 3; ++i)
            EXPECT_EQ(buttons.button(i).controls.get("B_ACTION").backColor(), c.colours[i - 1]) << c.line;
    }
}

// The caption replaces the keyword in place. The debug log holds the line once as it arrived, and
// a keyword repeated in one line is resolved each time.
TEST_F(ButtonKeywords, ButtonTextIsReadIntoTheLine) {
    EXPECT_EQ(run("Item {BUTTON_TXT[2]}", "TCP"), "Item Customer");
    EXPECT_EQ(debugEntries("CMD:"), std::vector<std::string>{"Item {BUTTON_TXT[2]}"});
    EXPECT_EQ(run("{BUTTON_TXT[3]}/{BUTTON_TXT[3]}", "TCP"), "Three/Three");
}

// A button number with no button, or an extra field, leaves the keyword unresolved. All kMaxPasses
// passes run, SER_NB_INIT behind it never runs, the output equals the input, and nothing is logged
// under "CMD:".
TEST_F(ButtonKeywords, AButtonTextThatCannotBeReadStaysAndHoldsUpTheCommandsBehindIt) {
    for (const char* line : {"{BUTTON_TXT[9]}x{SER_NB_INIT}", "{BUTTON_TXT[2,x]}x{SER_NB_INIT}"}) {
        EXPECT_EQ(run(line, "TCP"), line);
        EXPECT_EQ(pipeline.lastPassCount(), Pipeline::kMaxPasses);
    }
    EXPECT_TRUE(debugEntries("CMD:").empty());
}

// A caption that looks like a command is returned as plain text, so the serial channel receives
// nothing from it.
TEST_F(ButtonKeywords, CaptionsReadBackAreDataAndRunNoRefusedCommand) {
    buttons.button(2).controls.get("B_ACTION").setText("{TX_SERIAL[x]}");
    EXPECT_EQ(runConfig("{BUTTON_TXT[2]}", "BUT"), "{TX_SERIAL[x]}");
    EXPECT_TRUE(channels.comm.empty());
}

// The caption is the shown B_ACTION text and the stored value is INP_B_TXT. An upper-case S before
// or after the number also stores the text and makes one configuration call. EMPTY clears only the
// caption, an empty text changes nothing, and of several texts only the first is used.
TEST_F(ButtonKeywords, SetButtonTextForNowOrStoredWithTheSaveMark) {
    struct Case {
        const char* line;
        const char* caption;
        const char* stored;
        size_t saves;
    } cases[] = {
        {"{TX_BUTTON_TXT[2,Done]}", "Done", "Customer", 0},
        {"{TX_BUTTON_TXT[2S,Done]}", "Done", "Done", 1},
        {"{TX_BUTTON_TXT[2,EMPTY]}", "", "Customer", 0},
        {"{TX_BUTTON_TXT[2S,]}", "Customer", "Customer", 0}, // an empty text changes and saves nothing
        {"{TX_BUTTON_TXT[2,a,b]}", "a", "Customer", 0},
        {"{TX_BUTTON_TXT[2s,Done]}", "Done", "Customer", 0}, // lower case: no save mark, number 2
        {"{TX_BUTTON_TXT[S2,Done]}", "Done", "Done", 1},
    };
    // Both controls and the recorded calls are reset, so the save count and stored text belong to
    // this case alone.
    for (const Case& c : cases) {
        Control& stored = buttons.button(2).controls.get("INP_B_TXT");
        stored.setText("Customer");
        buttons.button(2).controls.get("B_ACTION").setText("Customer");
        config.calls.clear();
        EXPECT_EQ(runConfig(c.line, "BUT"), "") << c.line;
        EXPECT_EQ(buttons.caption(2), c.caption) << c.line;
        EXPECT_EQ(buttons.stored(2), c.stored) << c.line;
        EXPECT_EQ(config.calls.size(), c.saves) << c.line;
        EXPECT_EQ(buttons.caption(1), "One") << c.line;
    }
}

// RX_DATA takes the received "3S", but an S that arrives in device data does not count as a save
// mark. Only when the S is written in the rule's own text does the text get stored and
// B_SAVE_Click get called once.
TEST_F(ButtonKeywords, TheSaveMarkCountsOnlyFromConfiguration) {
    addRule("{TCP_RX}", "{TX_BUTTON_TXT[RX_DATA,Done]}");
    run("3S", "TCP");
    EXPECT_EQ(buttons.caption(3), "Done");
    EXPECT_EQ(buttons.stored(3), "Three");
    EXPECT_TRUE(config.calls.empty());
    controls.get("LST_TOUCHES", 1).setItem(0, "{TX_BUTTON_TXT[RX_DATAS,Kept]}");
    run("3", "TCP");
    EXPECT_EQ(buttons.stored(3), "Kept");
    EXPECT_EQ(config.calls, std::vector<std::string>{"B_SAVE_Click"});
}

// With the option off, each key keyword stays in the line and every pass logs the same error
// naming the whole line. The keys keep their visibility and text, and no layout is saved.
TEST_F(ButtonKeywords, KeyCommandsNeedTheKeyboardWindowOption) {
    keyboardWindowOption(false);
    for (const char* line : {"{WBUTTON_HIDE[1]}abc", "{WBUTTON_SHOW[1]}", "{WBUTTON_COLOR[255,1]}", "{WBUTTON_TXT[1]}",
                             "{PTX_BUTTON_TXT[1,x]}"}) {
        EXPECT_EQ(run(line, "TCP"), line);
        EXPECT_EQ(pipeline.lastPassCount(), Pipeline::kMaxPasses);
        const std::vector<std::string> entries = debugEntries("CMD:");
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back(), "Error enable the option: Buttons on a window (" + std::string(line) + ")");
        // The count equals the size only if every entry is the same error line.
        EXPECT_EQ(std::count(entries.begin(), entries.end(), entries.back()), static_cast<long>(entries.size()));
    }
    EXPECT_TRUE(keyboardWindow.key(1).visible());
    EXPECT_EQ(keyboardWindow.key(1).text(), "K1");
    EXPECT_TRUE(keyboardWindow.saves.empty());
}

// Keys are numbered from 0. Key 4 is marked removed, so HIDE[ALL] passes over it and leaves it
// visible, and its text cannot be read, so WBUTTON_TXT[4] stays in the line.
TEST_F(ButtonKeywords, KeysAreShownHiddenColouredAndReadByIndex) {
    keyboardWindowOption(true);
    keyboardWindow.removed = {4};
    EXPECT_EQ(run("{WBUTTON_HIDE[ALL]}", "TCP"), "");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(keyboardWindow.key(i).visible(), i == 4) << i; // a removed key is passed over
    run("{WBUTTON_SHOW[0,2]}", "TCP");
    EXPECT_TRUE(keyboardWindow.key(0).visible());
    EXPECT_FALSE(keyboardWindow.key(1).visible());
    EXPECT_TRUE(keyboardWindow.key(2).visible());
    run("{WBUTTON_COLOR[&H80FF80,1,5]}", "TCP");
    EXPECT_EQ(keyboardWindow.key(1).backColor(), 0x80FF80u);
    EXPECT_EQ(keyboardWindow.key(5).backColor(), 0x80FF80u);
    EXPECT_EQ(run("<{WBUTTON_TXT[3]}>", "TCP"), "<K3>");
    EXPECT_EQ(run("{WBUTTON_TXT[4]}", "TCP"), "{WBUTTON_TXT[4]}");
}

// Unlike TX_BUTTON_TXT, an empty text clears the key. The S mark saves the layout once, and the
// saved layout already holds the new text.
TEST_F(ButtonKeywords, KeyTextIsSetForNowOrSavedWithTheLayout) {
    keyboardWindowOption(true);
    EXPECT_EQ(runConfig("{PTX_BUTTON_TXT[3,]}", "BUT"), "");
    EXPECT_EQ(keyboardWindow.key(3).text(), ""); // unlike a button, an empty text clears
    runConfig("{PTX_BUTTON_TXT[2,EMPTY]}", "BUT");
    EXPECT_EQ(keyboardWindow.key(2).text(), "");
    EXPECT_TRUE(keyboardWindow.saves.empty());
    runConfig("{PTX_BUTTON_TXT[3S,OK]}", "BUT");
    ASSERT_EQ(keyboardWindow.saves.size(), 1u);
    EXPECT_EQ(keyboardWindow.saves[0][3], "OK"); // saved with the new text
    EXPECT_EQ(keyboardWindow.key(3).text(), "OK");
}

// A layout loads when KB_G_<name>.CFG exists in the configuration folder, and the name is passed
// on as written. A missing file, a relative path into another folder, or a second field each
// record "ERROR".
TEST_F(ButtonKeywords, LayoutLoadsByPlainNameWhenItsFileExistsElseError) {
    const QString folder = drive.toLocal("C:\\CorvaneProduction.CFG");
    QDir().mkpath(folder);
    QDir().mkpath(drive.toLocal("C:\\elsewhere"));
    // Empty files are enough here, and the one in another folder checks that a relative path is
    // not followed.
    for (const QString& f : {folder + "/KB_G_Scale.CFG", drive.toLocal("C:\\elsewhere\\KB_G_x.CFG")}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    keyboardWindowOption(false); // works without the option
    for (const char* line : {"{WBUTTON_LOAD[Scale]}", "{WBUTTON_LOAD[scale]}", "{WBUTTON_LOAD[Nope]}",
                             "{WBUTTON_LOAD[..\\elsewhere\\x]}", "{WBUTTON_LOAD[a,b]}"})
        EXPECT_EQ(run(line, "TCP"), "") << line;
    EXPECT_EQ(keyboardWindow.loads, (std::vector<std::string>{"Scale", "scale", "ERROR", "ERROR", "ERROR"}));
}

} // namespace
