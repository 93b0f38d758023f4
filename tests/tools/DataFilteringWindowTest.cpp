/*
 * Tests the data-filtering window against a real search-and-replace panel working on the main
 * window's controls. The fixture fills the main search and replace lists, then builds the window
 * with forwarders that call the panel's methods of the same name. It also registers the window as
 * the panel's mirror, so the panel's changes show in the window as well as on the main window. The
 * tests check several things: what a load copies and that unloading saves once; that selections,
 * edits, deletes, moves, removal codes and prefix and suffix text reach the main window; the
 * resize layout with its minimum size; and the on-top toggle.
 */
#include "tools/DataFilteringWindow.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/SearchReplacePanel.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace corvane {
namespace {

using Rows = std::vector<std::string>;

// The main window's search-and-replace panel with the window loaded on it; the window's buttons
// run the real panel's methods, which mirror back.
class DataFilteringWindowTest : public ::testing::Test {
protected:
    // Attaches the panel to the main window once per test, before any window is loaded.
    DataFilteringWindowTest() { panel.attach(mainWindow); }
    // Adds n rule pairs at the same rows: the search list (index 0) gets S0, S1, ... and the
    // replace list (index 1) gets R0, R1, .... For example, rules(2) gives {S0, S1} and {R0, R1}.
    void rules(int n) {
        for (int i = 0; i < n; ++i) {
            controls.get("LST_TOUCHES", 0).addItem("S" + std::to_string(i));
            controls.get("LST_TOUCHES", 1).addItem("R" + std::to_string(i));
        }
    }
    // Each forwarder hands the window's button to the panel's method of the same name, so the
    // panel does the work. setMirror then lets the panel's updates reach this window. Destroying
    // the returned pointer ends the window.
    std::unique_ptr<F_DATA_FILTERING> load() {
        DataFilteringForwarders f;
        f.B_ADD_Click = [this] { panel.B_ADD_Click(); };
        f.B_EDIT_Click = [this] { panel.B_EDIT_Click(); };
        f.B_DEL_Click = [this] { panel.B_DEL_Click(); };
        f.B_SEARCH_MOVE_Click = [this](int i) { panel.B_SEARCH_MOVE_Click(i); };
        f.B_ADD_REMOVE_CAR_Click = [this] { panel.B_ADD_REMOVE_CAR_Click(); };
        f.B_DEL_REMOVE_CAR_Click = [this] { panel.B_DEL_REMOVE_CAR_Click(); };
        auto w = std::make_unique<F_DATA_FILTERING>(controls, state, &config, f);
        panel.setMirror(w.get());
        return w;
    }
    Control& mainList(int i) { return controls.get("LST_TOUCHES", i); }
    static Control& list(F_DATA_FILTERING& w, int i) { return w.controls().get("LST_TOUCHES", i); }
    // The named widget must be a QPushButton; click() runs its handler as a user click would.
    static void click(F_DATA_FILTERING& w, const char* name) { qobject_cast<QPushButton*>(w.widget(name))->click(); }

    MainControls controls;
    ProgramState state;
    test::ScriptedDialogs dialogs;
    test::FakeConfigServices config;
    // Members are built in declaration order, so controls, state, dialogs and config exist before
    // the panel takes them, and mainWindow comes last.
    SearchReplacePanel panel{controls, state, dialogs, &config};
    FMain mainWindow{controls};
};

// While the window is loaded, BIG_DATA_FILTERING is -1; unloading sets it to 0 and records one
// B_SAVE_Click. The load copies both lists without a selection, the removal codes, and the prefix
// and suffix text. Config is untouched until the unload.
TEST_F(DataFilteringWindowTest, LoadCopiesThePanelAndUnloadSaves) {
    rules(2);
    controls.get("LST_REMOVE_CAR").addItem("13");
    controls.setText("INP_PREFIX", "<");
    controls.setText("INP_SUFFIX", ">");
    auto w = load();
    EXPECT_EQ(state.BIG_DATA_FILTERING, -1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Data Filtering Configuration"));
    EXPECT_EQ(list(*w, 0).items(), (Rows{"S0", "S1"}));
    EXPECT_EQ(list(*w, 1).items(), (Rows{"R0", "R1"}));
    EXPECT_EQ(list(*w, 0).listIndex(), -1);
    EXPECT_EQ(w->controls().get("LST_REMOVE_CAR").items(), Rows{"13"});
    EXPECT_EQ(w->controls().text("INP_PREFIX"), "<");
    EXPECT_EQ(w->controls().text("INP_SUFFIX"), ">");
    EXPECT_EQ(w->controls().text("FR_SEARCH"), "       Search and Replace");
    EXPECT_TRUE(config.calls.empty());
    w->Form_Unload();
    EXPECT_EQ(state.BIG_DATA_FILTERING, 0);
    EXPECT_EQ(config.calls, Rows{"B_SAVE_Click"});
    w.reset(); // unloaded once: no second save
    EXPECT_EQ(config.calls.size(), 1u);
}

// With empty main lists, the window opens with empty lists. With three pairs and main row 2
// selected, the panel's maximise button hands row 2 to both of the window's lists.
TEST_F(DataFilteringWindowTest, OpeningWithNoPairsGivesEmptyListsAndTheMaximiseHandsTheSelection) {
    auto w = load();
    EXPECT_EQ(list(*w, 0).listCount(), 0);
    w.reset();
    rules(3);
    mainList(0).setListIndex(2);
    w = load();
    panel.B_MAX_CFG_FILTERING_Click();
    EXPECT_EQ(list(*w, 0).listIndex(), 2);
    EXPECT_EQ(list(*w, 1).listIndex(), 2);
}

// Selecting row index+1 in either window list selects the same row in the other list and in both
// main lists. It also puts that row's search text into INP_INPUT; for index 0, row 1 gives "S1".
TEST_F(DataFilteringWindowTest, ClickingEitherListSelectsThePairHereAndOnTheMainWindow) {
    rules(3);
    auto w = load();
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        list(*w, index).setListIndex(index + 1);
        EXPECT_EQ(list(*w, 0).listIndex(), index + 1);
        EXPECT_EQ(list(*w, 1).listIndex(), index + 1);
        EXPECT_EQ(mainList(0).listIndex(), index + 1);
        EXPECT_EQ(mainList(1).listIndex(), index + 1);
        EXPECT_EQ(controls.text("INP_INPUT"), "S" + std::to_string(index + 1));
        EXPECT_EQ(w->LST_TOUCHE_BEXIT, 0);
    }
}

// Each add or edit asks two scripted answers, the search text first and then the replace text. An
// add appends the pair at the end of both lists.
TEST_F(DataFilteringWindowTest, AddEditDeleteAndMoveGoToBothWindows) {
    rules(3);
    auto w = load();
    dialogs.setNextText("NEW");
    dialogs.setNextText("NR");
    click(*w, "B_ADD");
    EXPECT_EQ(list(*w, 0).items(), (Rows{"S0", "S1", "S2", "NEW"}));
    EXPECT_EQ(mainList(1).items(), (Rows{"R0", "R1", "R2", "NR"}));
    EXPECT_EQ(dialogs.calls().at(0).kind, "programInput");

    list(*w, 0).setListIndex(1);
    dialogs.setNextText("E1");
    dialogs.setNextText("F1");
    // A double click on row 1 edits that pair in place: S1/R1 becomes E1/F1.
    w->LST_TOUCHES_DblClick(0);
    EXPECT_EQ(list(*w, 0).items(), (Rows{"S0", "E1", "S2", "NEW"}));
    EXPECT_EQ(list(*w, 1).items(), (Rows{"R0", "F1", "R2", "NR"}));
    EXPECT_EQ(mainList(0).items(), list(*w, 0).items());

    w->controls().get("B_SEARCH_MOVE", 0); // the arrows exist
    // Down from row 1, then up from the first row (nothing), then down from the last (nothing).
    panel.B_SEARCH_MOVE_Click(1);
    EXPECT_EQ(list(*w, 0).items(), (Rows{"S0", "S2", "E1", "NEW"}));
    EXPECT_EQ(list(*w, 0).listIndex(), 2);
    // Add and edit left config untouched; the move is the first and only save.
    EXPECT_EQ(config.calls, Rows{"B_SAVE_Click"});
    // Up from row 0 and down from the last row (3) have no row to swap with, so the order stays.
    list(*w, 0).setListIndex(0);
    panel.B_SEARCH_MOVE_Click(0);
    list(*w, 0).setListIndex(3);
    panel.B_SEARCH_MOVE_Click(1);
    EXPECT_EQ(list(*w, 0).items(), (Rows{"S0", "S2", "E1", "NEW"}));

    list(*w, 0).setListIndex(2);
    // Deleting row 2 removes the E1/F1 pair from both lists, and the selection falls back to row
    // 1.
    click(*w, "B_DEL");
    EXPECT_EQ(list(*w, 0).items(), (Rows{"S0", "S2", "NEW"}));
    EXPECT_EQ(list(*w, 1).items(), (Rows{"R0", "R2", "NR"}));
    EXPECT_EQ(list(*w, 0).listIndex(), 1);
    EXPECT_EQ(mainList(0).items(), list(*w, 0).items());
}

// "13" is taken as a removal code and "abc" is not, so both lists keep only {"13"}. Selecting and
// deleting in the window act on the main list too.
TEST_F(DataFilteringWindowTest, RemovalCodesAndPrefixGoToTheMainWindow) {
    auto w = load();
    dialogs.setNextText("13");
    click(*w, "B_ADD_REMOVE_CAR");
    dialogs.setNextText("abc");
    click(*w, "B_ADD_REMOVE_CAR");
    EXPECT_EQ(w->controls().get("LST_REMOVE_CAR").items(), Rows{"13"});
    EXPECT_EQ(controls.get("LST_REMOVE_CAR").items(), Rows{"13"});
    w->controls().get("LST_REMOVE_CAR").setListIndex(0);
    EXPECT_EQ(controls.get("LST_REMOVE_CAR").listIndex(), 0);
    click(*w, "B_DEL_REMOVE_CAR");
    EXPECT_EQ(w->controls().get("LST_REMOVE_CAR").listCount(), 0);
    EXPECT_EQ(controls.get("LST_REMOVE_CAR").listCount(), 0);
    // Each keystroke in the prefix box changes the main window's prefix.
    w->controls().setText("INP_PREFIX", "a");
    EXPECT_EQ(controls.text("INP_PREFIX"), "a");
    w->controls().setText("INP_SUFFIX", "z");
    EXPECT_EQ(controls.text("INP_SUFFIX"), "z");
    // A change of the main lists from elsewhere does not reach the open window.
    controls.get("LST_TOUCHES", 0).addItem("reloaded");
    EXPECT_EQ(list(*w, 0).listCount(), 0);
}

TEST_F(DataFilteringWindowTest, ResizeRulesAndMinimumSize) {
    auto w = load();
    const ControlSet& c = w->controls();
    struct Case {
        int width, height, expectWidth, expectHeight;
    };
    // The first two sizes are kept. A width of 3000 is raised to 5745 and a height of 1000 to
    // 4000, the window's minimum.
    const Case cases[] = {
        {12420, 8220, 12420, 8220}, {16001, 9000, 16001, 9000}, {3000, 9000, 5745, 9000}, {9000, 1000, 9000, 4000}};
    for (const Case& s : cases) {
        SCOPED_TRACE(s.width);
        w->setSizeTwips(s.width, s.height);
        EXPECT_EQ(w->widthTwips(), s.expectWidth);
        EXPECT_EQ(w->heightTwips(), s.expectHeight);
        const Control& search = c.get("FR_SEARCH");
        const Control& ascii = c.get("FR_ASCII");
        // The search frame takes the width left after a 500 twip margin and the ASCII frame's
        // width less 100. The ASCII frame then starts 100 twips right of the search frame.
        EXPECT_EQ(search.width(), s.expectWidth - 500 - (ascii.width() - 100));
        EXPECT_EQ(search.height(), s.expectHeight - 1005 - 600 - search.top());
        EXPECT_EQ(ascii.left(), search.width() + search.left() + 100);
        EXPECT_EQ(ascii.height(), search.height());
        const Control& l0 = c.get("LST_TOUCHES", 0);
        const Control& l1 = c.get("LST_TOUCHES", 1);
        // The two rule lists split the search frame, each half less 150, with a 50 twip gap
        // between them.
        EXPECT_EQ(l0.width(), search.width() / 2 - 150);
        EXPECT_EQ(l1.width(), l0.width());
        EXPECT_EQ(l1.left(), l0.left() + l0.width() + 50);
        EXPECT_EQ(l0.height(), search.height() - l0.top() - 50);
        EXPECT_EQ(c.get("LST_REMOVE_CAR").height(), l0.height());
        EXPECT_EQ(c.get("B_ADD_REMOVE_CAR").left(), ascii.left() + 50);
        EXPECT_EQ(c.get("B_DEL_REMOVE_CAR").left(), ascii.left() + 50);
        const Control& buttons = c.get("FR_B_SEARCH");
        EXPECT_EQ(buttons.left(), search.width() / 2 + search.left() - buttons.width() / 2);
        // The bottom panel's row: prefix, suffix and the removal buttons side by side, each whole
        // inside the window.
        const char* row[] = {"AFF_PREFIX", "INP_PREFIX", "AFF_SUFFIX", "INP_SUFFIX", "B_ADD_REMOVE_CAR"};
        // Checks each neighbouring pair in the row: a control's right edge may not pass the next
        // one's left edge.
        for (size_t i = 0; i + 1 < std::size(row); ++i) {
            const Control& a = c.get(row[i]);
            EXPECT_LE(a.left() + a.width(), c.get(row[i + 1]).left()) << row[i] << " overlaps " << row[i + 1];
        }
        EXPECT_LE(c.get("B_DEL_REMOVE_CAR").left() + c.get("B_DEL_REMOVE_CAR").width(), s.expectWidth);
        // In every case the suffix box stays between 900 and 3000 twips wide.
        EXPECT_GE(c.get("INP_SUFFIX").width(), 900);
        EXPECT_LE(c.get("INP_SUFFIX").width(), 3000);
    }
}

// showOnTop makes the window topmost. Each click of the toggle flips it: off gives tag "1" and the
// PIC_BACK face, on again gives tag "0".
TEST_F(DataFilteringWindowTest, TheToggleSwitchesBetweenOnTopAndNotOnTop) {
    auto w = load();
    w->showOnTop();
    EXPECT_TRUE(w->topmost());
    w->B_MAX_DATA_FILTERING_Click();
    EXPECT_FALSE(w->topmost());
    EXPECT_EQ(w->controls().get("B_MAX_DATA_FILTERING").tag(), "1");
    EXPECT_EQ(w->toggleFace("B_MAX_DATA_FILTERING"), "PIC_BACK");
    w->B_MAX_DATA_FILTERING_Click();
    EXPECT_TRUE(w->topmost());
    EXPECT_EQ(w->controls().get("B_MAX_DATA_FILTERING").tag(), "0");
}

} // namespace
} // namespace corvane
