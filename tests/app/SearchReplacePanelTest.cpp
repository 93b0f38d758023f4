/*
 * Tests a panel that keeps two paired lists of rules, search texts in LST_TOUCHES index 0 and
 * replacements in index 1, plus a list of character codes to remove. Each test drives the panel
 * through the FMain window's widgets or its click methods, and feeds answers to its input boxes
 * through queued dialog texts. The checks cover four things: both rule lists keep the same length
 * and selection, moves save the configuration at once while adds and edits do not, and the removal
 * code must be a whole number from 0 to 255. While a mirror is set and state.BIG_DATA_FILTERING is
 * -1, every change is repeated in the mirror's own lists.
 */
#include "app/SearchReplacePanel.h"
#include "app/FMain.h"
#include "app/MainControls.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/FakePanelMirror.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace corvane {
namespace {

using test::FakeConfigServices;
using test::FakePanelMirror;
using test::ScriptedDialogs;
using Rows = std::vector<std::string>;

// One panel, attached to one window, with a fake mirror whose lists carry the same names and
// indexes as the main ones, so the same lookups reach either side.
class SearchReplacePanelTest : public ::testing::Test {
protected:
    // The constructor body runs after every member is built, so the window already exists when the
    // panel attaches its handlers to the window's widgets.
    SearchReplacePanelTest() {
        panel.attach(window);
        mirror.own.add("LST_TOUCHES", Control::Kind::ListBox, 0);
        mirror.own.add("LST_TOUCHES", Control::Kind::ListBox, 1);
        mirror.own.add("LST_REMOVE_CAR", Control::Kind::ListBox);
    }
    Control& search() { return controls.get("LST_TOUCHES", 0); }
    Control& replace() { return controls.get("LST_TOUCHES", 1); }
    Control& removal() { return controls.get("LST_REMOVE_CAR"); }
    // n rules "S0".."S(n-1)" -> "R0"..; the same in the open data-filtering window when asked.
    void rules(int n, bool inMirror = false) {
        for (int i = 0; i < n; ++i) {
            search().addItem("S" + std::to_string(i));
            replace().addItem("R" + std::to_string(i));
            if (inMirror) {
                mirror.own.get("LST_TOUCHES", 0).addItem("S" + std::to_string(i));
                mirror.own.get("LST_TOUCHES", 1).addItem("R" + std::to_string(i));
            }
        }
    }
    // Setting the mirror is not enough for changes to be copied into it: the flag must also be -1,
    // and the later test sets it back to 0 to stop the copying.
    void openMirror() {
        panel.setMirror(&mirror);
        state.BIG_DATA_FILTERING = -1;
    }
    // qobject_cast gives null when the named widget is not a push button.
    QPushButton* button(const char* name) { return qobject_cast<QPushButton*>(window.widget(name)); }

    MainControls controls;
    ProgramState state;
    ScriptedDialogs dialogs;
    FakeConfigServices config;
    FakePanelMirror mirror;
    // Members are built in declaration order, so the window and panel come after the controls,
    // state, dialogs and config they take references to.
    FMain window{controls};
    SearchReplacePanel panel{controls, state, dialogs, &config};
};

// The two queued answers are used in order: "ABC" goes to the search box and "" to the replacement
// box. The empty replacement is still appended as a row, so both lists grow to two.
TEST_F(SearchReplacePanelTest, AddAppendsThePairAndAnEmptyReplacementDeletesWhatIsFound) {
    rules(1);
    dialogs.setNextText("ABC");
    dialogs.setNextText("");
    button("B_ADD")->click();
    EXPECT_EQ(search().items(), (Rows{"S0", "ABC"}));
    EXPECT_EQ(replace().items(), (Rows{"R0", ""}));
    EXPECT_EQ(search().listIndex(), -1);
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[0].text, "Enter the text that you want to search for");
    EXPECT_EQ(dialogs.calls()[0].title, "Add: Search");
    EXPECT_EQ(dialogs.calls()[1].text, "Enter the replacement text and or command(s)");
    EXPECT_EQ(dialogs.calls()[1].title, "Add: Replace by");
    // The program's own input box, at its default place and height, as wide as the main window.
    for (const auto& call : dialogs.calls()) {
        EXPECT_EQ(call.kind, "programInput");
        EXPECT_EQ(call.leftTwips, -1);
        EXPECT_EQ(call.topTwips, -1);
        EXPECT_EQ(call.heightTwips, -1);
        // The program's box measures in twips at 15 to a pixel, so a frame 800 pixels wide is
        // expected as 12000.
        EXPECT_EQ(call.widthTwips, window.frameGeometry().width() * 15);
    }
    EXPECT_TRUE(config.calls.empty()); // saved later, with the configuration
}

// With nothing queued, the search box is the only one asked; its empty answer stops the add before
// the replacement is asked.
TEST_F(SearchReplacePanelTest, AddWithoutSearchTextAddsNothing) {
    panel.B_ADD_Click();
    EXPECT_EQ(search().listCount(), 0);
    EXPECT_EQ(replace().listCount(), 0);
    EXPECT_EQ(dialogs.calls().size(), 1u);
}

// A cancel is modelled by running out of queued answers. No answers leaves both rows as they were
// and asks once. One answer, "X", replaces row 1's search text and empties its replacement.
TEST_F(SearchReplacePanelTest, EditAsksWithTheCurrentPairAndCancelKeepsOrEmpties) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        Rows search, replace;
    };
    const Case cases[] = {
        {"both answered", {"X", "Y"}, {"S0", "X", "S2"}, {"R0", "Y", "R2"}},
        {"cancel in the search box", {}, {"S0", "S1", "S2"}, {"R0", "R1", "R2"}},
        {"cancel in the replacement box", {"X"}, {"S0", "X", "S2"}, {"R0", "", "R2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search().clear();
        replace().clear();
        dialogs.clearCalls();
        rules(3);
        replace().setListIndex(1); // the selection routine brings the search list along
        ASSERT_EQ(search().listIndex(), 1);
        for (const auto& a : c.answers)
            dialogs.setNextText(a);
        button("B_EDIT")->click();
        EXPECT_EQ(search().items(), c.search);
        EXPECT_EQ(replace().items(), c.replace);
        ASSERT_GE(dialogs.calls().size(), 1u);
        EXPECT_EQ(dialogs.calls()[0].title, "Edit: Search");
        EXPECT_EQ(dialogs.calls()[0].defaultText, "S1");
        // Only when the search box was answered is the replacement box asked, with R1 as its
        // default.
        if (dialogs.calls().size() > 1) {
            EXPECT_EQ(dialogs.calls()[1].title, "Edit: Replace by");
            EXPECT_EQ(dialogs.calls()[1].defaultText, "R1");
        }
    }
}

// With no row selected, none of these acts asks anything, changes a list or saves.
TEST_F(SearchReplacePanelTest, EditDeleteAndMoveWithoutSelectionDoNothing) {
    rules(2);
    panel.B_EDIT_Click();
    panel.B_DEL_Click();
    panel.B_SEARCH_MOVE_Click(0);
    panel.B_SEARCH_MOVE_Click(1);
    EXPECT_EQ(search().items(), (Rows{"S0", "S1"}));
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_TRUE(config.calls.empty());
}

// Deleting row 3 of 5 selects row 2. Deleting row 0 keeps selection 0, which is now S1. Deleting
// the only row leaves an empty list with selection -1.
TEST_F(SearchReplacePanelTest, DeleteSelectsThePreviousRow) {
    struct Case {
        int rows, selected, expectedSelection;
        Rows left;
    };
    const Case cases[] = {
        {5, 3, 2, {"S0", "S1", "S2", "S4"}},
        {3, 0, 0, {"S1", "S2"}},
        {1, 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        search().clear();
        replace().clear();
        rules(c.rows);
        search().setListIndex(c.selected);
        button("B_DEL")->click();
        EXPECT_EQ(search().items(), c.left);
        EXPECT_EQ(replace().listCount(), search().listCount());
        EXPECT_EQ(search().listIndex(), c.expectedSelection);
        EXPECT_EQ(replace().listIndex(), c.expectedSelection);
        if (c.expectedSelection >= 0) {
            // The replacement holder takes the replacement of the row that is selected afterwards.
            EXPECT_EQ(controls.text("INP_OUTPUT"), replace().item(c.expectedSelection));
        }
    }
}

// Index 0 moves up and index 1 moves down. Moving row 0 up or the last row down changes nothing
// and saves nothing.
TEST_F(SearchReplacePanelTest, MoveExchangesTheRowsAndSavesAtOnceExceptAtTheEnds) {
    rules(3);
    search().setListIndex(0);
    panel.B_SEARCH_MOVE_Click(0);
    search().setListIndex(2);
    panel.B_SEARCH_MOVE_Click(1);
    EXPECT_EQ(search().items(), (Rows{"S0", "S1", "S2"}));
    EXPECT_TRUE(config.calls.empty());

    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    // The move button acts on a mouse release, so the test sends one to the up button rather than
    // clicking it.
    QCoreApplication::sendEvent(window.widget("B_SEARCH_MOVE", 0), &up); // row 2 up
    EXPECT_EQ(search().items(), (Rows{"S0", "S2", "S1"}));
    EXPECT_EQ(replace().items(), (Rows{"R0", "R2", "R1"}));
    EXPECT_EQ(search().listIndex(), 1);
    EXPECT_EQ(replace().listIndex(), 1);
    EXPECT_EQ(config.calls, Rows{"B_SAVE_Click"});
    panel.B_SEARCH_MOVE_Click(1); // back down
    EXPECT_EQ(search().items(), (Rows{"S0", "S1", "S2"}));
    EXPECT_EQ(search().listIndex(), 2);
    EXPECT_EQ(config.calls.size(), 2u);
}

// Setting the current index of the replacement view is what a click does; the search list follows
// to the same row.
TEST_F(SearchReplacePanelTest, ClickingAReplacementSelectsItsSearchTextAndFillsTheHolders) {
    rules(3);
    auto* view = qobject_cast<QListView*>(window.widget("LST_TOUCHES", 1));
    ASSERT_NE(view, nullptr);
    view->setCurrentIndex(view->model()->index(2, 0)); // as a click does
    EXPECT_EQ(replace().listIndex(), 2);
    EXPECT_EQ(search().listIndex(), 2);
    EXPECT_EQ(controls.text("INP_INPUT"), "S2");
    EXPECT_EQ(controls.text("INP_OUTPUT"), "R2");
    EXPECT_EQ(controls.get("INP_INPUT").toolTip(), "S2");
    EXPECT_EQ(controls.get("INP_OUTPUT").toolTip(), "R2");
    // The debugger's delayed-send button shows the replacement as its tip.
    EXPECT_EQ(controls.get("B_TEST_SEND").toolTip(), "R2");
    EXPECT_EQ(panel.LST_TOUCHE_AEXIT, 0);
}

// The answer is trimmed, so " 65 " is stored as "65". Anything outside 0 to 255 is rejected, as is
// a sign, fraction, trailing letters or a blank; each case asks exactly once.
TEST_F(SearchReplacePanelTest, RemovalCodeIsAWholeNumberFrom0To255) {
    struct Case {
        const char* answer;
        Rows list;
    };
    const Case cases[] = {
        {"13", {"13"}},   {"300", {}},  {"-5", {}},   {"abc", {}},      {"  ", {}},  {"", {}},
        {" 65 ", {"65"}}, {"13.5", {}}, {"0", {"0"}}, {"255", {"255"}}, {"256", {}}, {"12abc", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        removal().clear();
        dialogs.clearCalls();
        dialogs.setNextText(c.answer);
        button("B_ADD_REMOVE_CAR")->click();
        EXPECT_EQ(removal().items(), c.list);
        ASSERT_EQ(dialogs.calls().size(), 1u);
        EXPECT_EQ(dialogs.calls()[0].title, "ASCII to Remove");
        EXPECT_EQ(dialogs.calls()[0].text,
                  "Computers use ASCII code to represent letters and numbers.  For instance the capital letter A is "
                  "represented by 65. The capital letter B is 66 ...  Enter the ASCII number to REMOVE (0 to 255):");
    }
    // Every queued answer was consumed, one per case.
    EXPECT_EQ(dialogs.unanswered(), 0);
}

// A click with no selection deletes nothing. After deleting row 0, no row is selected, unlike the
// rule lists, which move to the previous row.
TEST_F(SearchReplacePanelTest, RemoveDeletesTheSelectedCodeAndLeavesNoSelection) {
    removal().addItem("13");
    removal().addItem("10");
    button("B_DEL_REMOVE_CAR")->click();
    EXPECT_EQ(removal().items(), (Rows{"13", "10"}));
    removal().setListIndex(0);
    button("B_DEL_REMOVE_CAR")->click();
    EXPECT_EQ(removal().items(), Rows{"10"});
    EXPECT_EQ(removal().listIndex(), -1);
}

// The mirror's selection is set to match the main one before each move and delete, because the
// mirror's own selected row is the one that changes.
TEST_F(SearchReplacePanelTest, EveryChangeIsRepeatedInTheOpenDataFilteringWindow) {
    rules(3, true);
    mirror.own.get("LST_REMOVE_CAR").addItem("9");
    removal().addItem("9");
    openMirror();
    Control& other0 = mirror.own.get("LST_TOUCHES", 0);
    Control& other1 = mirror.own.get("LST_TOUCHES", 1);

    dialogs.setNextText("N");
    dialogs.setNextText("M");
    panel.B_ADD_Click();
    EXPECT_EQ(other0.items(), (Rows{"S0", "S1", "S2", "N"}));
    EXPECT_EQ(other1.items(), (Rows{"R0", "R1", "R2", "M"}));

    search().setListIndex(1);
    other0.setListIndex(1);
    other1.setListIndex(1);
    // Row 1 moves down to row 2 in the mirror, and the mirror's selection follows it to 2.
    panel.B_SEARCH_MOVE_Click(1);
    EXPECT_EQ(other0.items(), (Rows{"S0", "S2", "S1", "N"}));
    EXPECT_EQ(other1.items(), (Rows{"R0", "R2", "R1", "M"}));
    EXPECT_EQ(other0.listIndex(), 2);
    EXPECT_EQ(other1.listIndex(), 2);

    panel.B_DEL_Click(); // row 2; row 1 selected afterwards
    EXPECT_EQ(other0.items(), (Rows{"S0", "S2", "N"}));
    EXPECT_EQ(other1.items(), (Rows{"R0", "R2", "M"}));
    EXPECT_EQ(other0.listIndex(), 1);

    dialogs.setNextText("7");
    panel.B_ADD_REMOVE_CAR_Click();
    EXPECT_EQ(mirror.own.get("LST_REMOVE_CAR").items(), (Rows{"9", "7"}));
    removal().setListIndex(0);
    panel.B_DEL_REMOVE_CAR_Click();
    EXPECT_EQ(mirror.own.get("LST_REMOVE_CAR").items(), Rows{"7"});

    // Closed again: only the main lists change.
    state.BIG_DATA_FILTERING = 0;
    dialogs.setNextText("Z");
    dialogs.setNextText("z");
    panel.B_ADD_Click();
    EXPECT_EQ(other0.listCount(), 3);
    EXPECT_EQ(search().listCount(), 4);
}

// The main list edits its own selected row 0, while the mirror edits its selected row 2 and not
// row 0.
TEST_F(SearchReplacePanelTest, AnEditLandsOnTheRowTheOpenWindowHasSelected) {
    rules(3, true);
    openMirror();
    mirror.own.get("LST_TOUCHES", 0).setListIndex(2);
    mirror.own.get("LST_TOUCHES", 1).setListIndex(2);
    search().setListIndex(0);
    dialogs.setNextText("X");
    dialogs.setNextText("Y");
    panel.B_EDIT_Click();
    EXPECT_EQ(search().items(), (Rows{"X", "S1", "S2"}));
    EXPECT_EQ(mirror.own.get("LST_TOUCHES", 0).items(), (Rows{"S0", "S1", "X"}));
    EXPECT_EQ(mirror.own.get("LST_TOUCHES", 1).items(), (Rows{"R0", "R1", "Y"}));
}

// Called before any mirror is set, it must do nothing. The zoom button's release is what shows the
// mirror; the fake records the shown row as 2, the main selection.
TEST_F(SearchReplacePanelTest, MaximizeShowsTheWindowOnTheSelectedRule) {
    panel.B_MAX_CFG_FILTERING_Click(); // no window yet: nothing
    rules(3, true);
    panel.setMirror(&mirror);
    search().setListIndex(2);
    button("B_MAX_CFG_FILTERING")->click();
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(window.widget("B_ZOOM_SRCH_REP"), &up);
    EXPECT_EQ(mirror.shown, 2);
    EXPECT_EQ(mirror.own.get("LST_TOUCHES", 0).listIndex(), 2);
}

// The key-press filter keeps digits and maps every other key, backspace (8) included, to '0'. So
// the keys 4, a and backspace leave "400" in the box.
TEST_F(SearchReplacePanelTest, TheCodeBoxTurnsEveryOtherKeyIntoZero) {
    for (const auto& [key, expected] : std::vector<std::pair<int, int>>{{'7', '7'}, {'0', '0'}, {'a', '0'}, {8, '0'}})
        EXPECT_EQ(SearchReplacePanel::INP_REMOVE_CAR_KeyPress(key), expected) << key;
    auto* edit = qobject_cast<QLineEdit*>(window.widget("INP_REMOVE_CAR"));
    ASSERT_NE(edit, nullptr);
    for (const auto& [key, text] : std::vector<std::pair<Qt::Key, QString>>{
             {Qt::Key_4, QStringLiteral("4")}, {Qt::Key_A, QStringLiteral("a")}, {Qt::Key_Backspace, QString()}}) {
        // A key with no text is sent with character 8, so the box sees the backspace code.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text.isEmpty() ? QString(QChar(8)) : text);
        QCoreApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(controls.text("INP_REMOVE_CAR"), "400");
}

} // namespace
} // namespace corvane
