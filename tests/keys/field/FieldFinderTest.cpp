// The field finder on a laid-out desktop: captions by mode, following the foreground window,
// listing fields and buttons, controls that appear later, a window without accessibility,
// Command2 in both modes and the command the double click prepares.
#include "keys/FieldFinder.h"
#include "app/MainControls.h"
#include "pipeline/ProgramState.h"
#include "platform/Clipboard.h"
#include "platform/qt/OwnWindows.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

// Keeps the last text set in memory, so a test reads what the finder copied from value.
struct TextClipboard : Clipboard {
    std::string value;
    std::string text() override { return value; }
    void setText(const std::string& t) override { value = t; }
};

// Message boxes that run a step while they are "open", as timers fire under a real modal box.
struct OpenBoxDialogs : ScriptedDialogs {
    std::function<void()> whileOpen;
    int messageBox(const std::string& text, int style, const std::string& title) override {
        // Runs before the scripted answer is returned, so the step sees and changes the finder's
        // state while the box still counts as open; an empty function is skipped.
        if (whileOpen)
            whileOpen();
        return ScriptedDialogs::messageBox(text, style, title);
    }
};

// kOrder gets an accessible form with three fields and two buttons; kSilent gets a form whose
// accessible flag is cleared, so its controls cannot be listed.
constexpr WindowId kOrder = 501;
constexpr WindowId kSilent = 502;

struct FieldFinderTest : testing::Test {
    FieldFinderTest() {
        windows.addWindow(kSilent, "Old Terminal");
        windows.addWindow(kOrder, "Order entry - customer 12");
        windows.addForm(kOrder, 3, {"Apply", "Send"});
        windows.addForm(kSilent, 2, {"OK"}).accessible = false;
    }
    // The mode is stored in SW_FIELD_BUTTON before the finder is built because captions depend on
    // the mode chosen at opening. Assigning a new finder destroys the previous one, which takes
    // its window out of own.
    FieldFinder& open(int mode) {
        main.setValue("SW_FIELD_BUTTON", mode);
        finder = std::make_unique<FieldFinder>(main, state, windows, own, dialogs, clipboard);
        // The tests tick the timers themselves.
        finder->controls().get("Timer1").setInterval(0);
        finder->controls().get("Timer2").setInterval(0);
        return *finder;
    }
    // One Timer1 tick after changing the active window is the step that picks up the new
    // foreground window.
    void follow(WindowId w) {
        windows.active = w;
        finder->Timer1_Timer();
    }
    const std::vector<std::string>& list1() { return finder->controls().get("List1").items(); }
    const std::vector<std::string>& list2() { return finder->controls().get("List2").items(); }
    bool noAccessShown() { return finder->controls().get("AFF_NO_ACCESS").visible(); }

    MainControls main;
    ProgramState state;
    FakeWindowSystem windows;
    OwnWindows own;
    OpenBoxDialogs dialogs;
    TextClipboard clipboard;
    std::unique_ptr<FieldFinder> finder;
};

} // namespace

TEST_F(FieldFinderTest, CaptionsFollowTheModeChosenAtOpening) {
    struct Case {
        int mode;
        const char *caption, *step2, *step3, *step4, *found, *command2;
    } cases[] = {
        {0, "Corvane Dozedezo FIELD FINDER", "Step 2: In your software, go where is the field.",
         "Step 3: To find the field's number Click this button:",
         "Step 4: In the list box, double click on the desired Field.", "Fields found:", "FIELDS INDENTIFICATION"},
        {1, "Corvane Dozedezo BUTTON FINDER", "Step 2: In your software, go where is the Button.",
         "Step 3: In the list box, select the desired button and click this button:",
         "Step 4: In the list box, double click on the desired Button.", "Buttons found:", "TEST SELECTED BUTTON"},
    };
    // Each pass calls open, so the finder of the previous mode is replaced and every caption comes
    // from a freshly built form.
    for (const Case& c : cases) {
        FieldFinder& f = open(c.mode);
        const ControlSet& k = f.controls();
        EXPECT_EQ(f.windowTitle().toStdString(), c.caption);
        EXPECT_EQ(k.text("Label2", 0), "Step 1: Start your software.");
        EXPECT_EQ(k.text("Label2", 1), c.step2);
        EXPECT_EQ(k.text("Label2", 2), c.step3);
        EXPECT_EQ(k.text("Label2", 3), c.step4);
        EXPECT_EQ(k.text("Label2", 4), c.found);
        EXPECT_EQ(k.text("Label2", 5), "Step 5: Add the command (Ctrl-V to paste from Clipboard)");
        EXPECT_EQ(k.text("Frame1"), "Application title:");
        EXPECT_EQ(k.text("Command2"), c.command2);
        // The finder's window counts as one of the program's own while it exists, so following
        // never picks the finder itself.
        EXPECT_TRUE(own.contains(f.winId()));
    }
    const WindowId id = finder->winId();
    // Destroying the finder must take its window out of own, or a closed finder's handle would
    // still be skipped.
    finder.reset();
    EXPECT_FALSE(own.contains(id));
}

TEST_F(FieldFinderTest, FollowsTheForegroundWindowAndListsItsControls) {
    open(0);
    follow(kOrder);
    EXPECT_EQ(state.LAST_TARGET_HWND, kOrder);
    EXPECT_EQ(finder->controls().text("AFF_WIN_MAIN"), "Order entry - customer 12");
    EXPECT_EQ(finder->controls().get("TIM_LST_WIN").tag(), "Order entry - customer 12");
    // List2's tag holds the followed window's handle as text.
    EXPECT_EQ(finder->controls().get("List2").tag(), "501");
    EXPECT_EQ(list1(), (std::vector<std::string>{"1", "2", "3"}));
    // Each List2 row ends with the window handle and the field number: ", , ,501,1" is field 1 of
    // window 501.
    EXPECT_EQ(list2(), (std::vector<std::string>{", , ,501,1", ", , ,501,2", ", , ,501,3"}));
    EXPECT_FALSE(noAccessShown());

    // The finder's own windows and "no foreground window" are skipped; LAST_TARGET_HWND stays.
    own.add(900, "F_MAIN");
    windows.addWindow(900, "Corvane Dozedezo");
    for (WindowId w : {WindowId{900}, WindowId{0}}) {
        follow(w);
        EXPECT_EQ(state.LAST_TARGET_HWND, kOrder);
        EXPECT_EQ(finder->controls().text("AFF_WIN_MAIN"), "Order entry - customer 12");
    }
    // The same title again rebuilds nothing.
    const int queries = windows.controlQueries;
    follow(kOrder);
    EXPECT_EQ(windows.controlQueries, queries);
}

TEST_F(FieldFinderTest, ButtonModeListsNumbersWithCaptions) {
    open(1);
    follow(kOrder);
    // In button mode List1 shows "number = caption" for the two buttons only, and List2 still
    // holds one row per listed control.
    EXPECT_EQ(list1(), (std::vector<std::string>{"1 = Apply", "2 = Send"}));
    EXPECT_EQ(list2(), (std::vector<std::string>{", , ,501,1", ", , ,501,2"}));
}

TEST_F(FieldFinderTest, Timer2AddsControlsThatAppearLaterOnlyOnce) {
    {
        FieldFinder designed(main, state, windows, own, dialogs, clipboard);
        EXPECT_EQ(designed.controls().get("Timer1").interval(), 1);
        EXPECT_EQ(designed.controls().get("Timer2").interval(), 100);
    }
    open(0);
    // With no window followed yet, a Timer2 tick has nothing to list.
    finder->Timer2_Timer(); // nothing followed yet
    EXPECT_TRUE(list1().empty());
    follow(kOrder);
    // The fourth field appears after following. Two ticks must append exactly one row, so the
    // second tick finds nothing new.
    windows.forms[kOrder].fieldNames.push_back("Field 4");
    finder->Timer2_Timer();
    finder->Timer2_Timer();
    EXPECT_EQ(list1(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(list2().back(), ", , ,501,4");
}

TEST_F(FieldFinderTest, AWindowWithoutAccessibilityGetsAMessageAndIsAskedRarely) {
    open(0);
    follow(kSilent);
    EXPECT_TRUE(list1().empty());
    EXPECT_TRUE(noAccessShown());
    EXPECT_EQ(finder->controls().text("AFF_NO_ACCESS"), FieldFinder::NO_ACCESS_TEXT);
    // Timer2 asks it again only every 20th tick.
    const int queries = windows.controlQueries;
    // After following kSilent, twenty ticks leave the query count unchanged; the next tick, below,
    // is the one that asks again.
    for (int i = 0; i < 20; ++i)
        finder->Timer2_Timer();
    EXPECT_EQ(windows.controlQueries, queries);
    windows.forms[kSilent].accessible = true;
    finder->Timer2_Timer();
    EXPECT_EQ(windows.controlQueries, queries + 1);
    EXPECT_EQ(list1(), (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(noAccessShown());
    // A window that answers is asked at every tick; following another one asks it at once.
    windows.forms[kSilent].accessible = false;
    follow(kOrder);
    EXPECT_FALSE(noAccessShown());
    finder->Timer2_Timer();
    // Trace from queries + 1: following kOrder asks once (+2) and the tick asks again (+3),
    // because a window that answers is asked at every tick.
    EXPECT_EQ(windows.controlQueries, queries + 3);
}

TEST_F(FieldFinderTest, Command2ShowsEachFieldItsNumberOrPressesTheSelectedButton) {
    open(0);
    follow(kOrder);
    // In field mode each field of the target gets its own number as its text, and both lists are
    // emptied until the next Timer2 tick fills them again.
    finder->Command2_Click();
    EXPECT_EQ(windows.forms[kOrder].fieldTexts, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(list1().empty());
    EXPECT_TRUE(list2().empty());
    finder->Timer2_Timer(); // refilled
    EXPECT_EQ(list1().size(), 3u);

    open(1);
    follow(kOrder);
    // With no row selected the first row is chosen and selected, so button 1 is pressed; then row
    // 1 presses button 2, giving presses {1, 2}.
    finder->Command2_Click(); // no selection: the first row
    EXPECT_EQ(finder->controls().get("List1").listIndex(), 0);
    finder->controls().get("List1").setListIndex(1);
    finder->Command2_Click();
    EXPECT_EQ(windows.forms[kOrder].presses, (std::vector<int>{1, 2}));
    EXPECT_EQ(list1().size(), 2u); // button mode keeps the lists
}

TEST_F(FieldFinderTest, DoubleClickPutsTheCommandOnTheClipboardAndExplainsIt) {
    open(0);
    follow(kOrder);
    finder->controls().get("List1").setListIndex(1);
    // While the box is open the lists stay, whatever window comes to the front.
    std::string tagDuringBox;
    // The tag is "1" only while the box is open and "0" afterwards. Following kSilent inside the
    // box must not empty the lists, which still hold 3 rows at the end.
    dialogs.whileOpen = [this, &tagDuringBox] {
        tagDuringBox = finder->tag();
        follow(kSilent);
    };
    finder->List1_DblClick();
    EXPECT_EQ(tagDuringBox, "1");
    EXPECT_EQ(finder->tag(), "0");
    EXPECT_EQ(list1().size(), 3u);
    // The application title is the first word of the window title ("Order"), and row 1 becomes
    // field number 2, one more than the row index.
    EXPECT_EQ(clipboard.value, "{TX_FIELD[Order,2,RX_DATA]}");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "Command: {TX_FIELD[AppTitle,FieldNumber,TextToWrite]}");
    EXPECT_EQ(dialogs.calls()[0].text, "In CorvaneRedirect section Search and Replace click on: ADD\r\n"
                                       "- Enter in field 'Search': {ALL_RX}\r\n"
                                       "- Enter in field 'Replace by': {TX_FIELD[Order,2,RX_DATA]}");
    EXPECT_EQ(dialogs.calls()[0].style, MsgBox::OkOnly);
}

TEST_F(FieldFinderTest, ButtonCommandKeepsTheNumberAndDropsTheCaption) {
    windows.windows[kOrder].title = " Order entry"; // a leading blank: empty first word
    open(1);
    // Clearing whileOpen makes the box return at once without running a step.
    dialogs.whileOpen = nullptr;
    follow(kOrder);
    finder->controls().get("List1").setListIndex(1);
    finder->List1_DblClick();
    // The empty first word gives an empty title slot, and only the number is kept from the row "2
    // = Send".
    EXPECT_EQ(clipboard.value, "{CLICK_BUTTON[,2]}");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "Command: {CLICK_BUTTON[AppTitle,ButtonNumber]}");
    EXPECT_EQ(dialogs.calls()[0].text, "In CorvaneRedirect section Virtual Keyboard add a button\r\n"
                                       "- Enter in field 'String to send... is push':\r\n"
                                       "{CLICK_BUTTON[,2]}\r\n"
                                       "- To test Click to button: Run");
    // No row selected: nothing happens.
    finder->controls().get("List1").setListIndex(-1);
    // Index -1 means no row is selected, so no command is built and no box is shown.
    finder->List1_DblClick();
    EXPECT_EQ(dialogs.calls().size(), 1u);
}

TEST_F(FieldFinderTest, UntitledWindowShowsItsHandle) {
    windows.addWindow(777, "");
    windows.addForm(777, 1, {});
    open(0);
    follow(777);
    // A window with an empty title is shown as its handle in angle brackets; that text becomes the
    // application title in the command.
    EXPECT_EQ(finder->controls().text("AFF_WIN_MAIN"), "<777>");
    EXPECT_EQ(finder->GetWindowTitle(777), "<777>");
    finder->controls().get("List1").setListIndex(0);
    finder->List1_DblClick();
    EXPECT_EQ(clipboard.value, "{TX_FIELD[<777>,1,RX_DATA]}");
}
