// The refresh of the button windows: the run and configuration layouts, the title walk and the
// snap to the target window, the visibility while editing, and every command of the channel.
#include "tests/buttons/ButtonFixture.h"

#include <QApplication>
#include <QFile>
#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

class ButtonRefresh : public ButtonFixture {
protected:
    // Sets the target window's title on the TIM_LST_WIN tag and its position in state, then
    // refreshes, so the title walk and the snap read the new target in that same refresh.
    void target(const std::string& title, int x = 0, int y = 0) {
        main.get("TIM_LST_WIN").setTag(title);
        state.TARGET_WIN_X = x;
        state.TARGET_WIN_Y = y;
        set.BUTTONS_REFRESH();
    }
    // Reads AFF_B_NO from each window in the order set.buttons() yields them, so a renumbering can
    // be compared as one list.
    std::vector<std::string> numbers() {
        std::vector<std::string> out;
        for (ButtonWindow* w : set.buttons())
            out.push_back(w->controls().text("AFF_B_NO"));
        return out;
    }
};

// The "LOAD BUTTON" title marks the window as due for its run layout; hiding it first proves that
// the refresh itself shows it again.
TEST_F(ButtonRefresh, TheRunLayoutIsAFramelessWindowTheSizeOfItsFace) {
    ButtonWindow& w = add("x");
    w.hide();
    w.setTitle("LOAD BUTTON"); // the layout is due
    set.BUTTONS_REFRESH();
    EXPECT_EQ(w.title(), "RUN");
    EXPECT_EQ(w.borderStyle(), 0);
    EXPECT_TRUE(w.isVisible()); // the topmost call shows it
    EXPECT_EQ(w.size(), QSize(100, 66));
    EXPECT_FALSE(w.controls().get("PIC_BOTTOM").visible());
    EXPECT_FALSE(w.controls().get("SW_EDIT").visible());
    EXPECT_FALSE(w.controls().get("FR_B_NO").visible());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.testAttribute(Qt::WA_ShowWithoutActivating));
}

// Records the size every button window has when its native window is created and when it is
// shown: the sizes the window is created and mapped with, before any later resize.
class ShownSizes : public QObject {
public:
    // Filters the events of every object in the application; the destructor removes the filter, so
    // one instance records only while it is in scope.
    ShownSizes() { qApp->installEventFilter(this); }
    ~ShownSizes() override { qApp->removeEventFilter(this); }
    std::vector<QSize> sizes;

protected:
    // A WinIdChange counts only once the window has a native id, which is when it is created;
    // returning false lets every event go on to its receiver.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* w = qobject_cast<ButtonWindow*>(object);
        if (w && (event->type() == QEvent::Show || (event->type() == QEvent::WinIdChange && w->internalWinId())))
            sizes.push_back(w->size());
        return false;
    }
};

// Fields 5 and 6 of the record give the face as 1500 by 1000 twips; at 15 twips a pixel that is
// 100 by 66, since 1000/15 = 66.67 is cut to 66.
TEST_F(ButtonRefresh, ALoadedButtonIsShownAtTheSizeOfItsFace) {
    ButtonRecord r;
    r[1] = "Go";
    r[2] = "x";
    r[3] = r[4] = "1500";
    r[5] = "1500";
    r[6] = "1000";
    writeFile("ONE.BUT", writeButtonRecord(r) + "\r\n");
    // Made before the load, so it catches the window's creation and first show, not only the final
    // size.
    ShownSizes shown;
    set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\ONE.BUT");
    ASSERT_EQ(set.loadedWindowCount(), 1);
    EXPECT_EQ(set.button(0)->size(), QSize(100, 66));
    ASSERT_FALSE(shown.sizes.empty());
    for (const QSize& size : shown.sizes)
        EXPECT_EQ(size, QSize(100, 66)) << size.width() << "x" << size.height();
}

TEST_F(ButtonRefresh, AFrameChangeOfAShownWindowShowsItAtItsNewSize) {
    ButtonWindow& w = add("x");
    unlock();
    set.BUTTONS_REFRESH();
    // Width (3285 + 300)/15 = 239; height (1000 + 3465 + 400)/15 = 4865/15 = 324.33, cut to 324.
    const QSize editSize((3285 + 300) / 15, (1000 + 3465 + 400) / 15);
    struct Step {
        std::function<void()> act;
        QSize size;
    };
    const Step steps[] = {
        {[&] { w.controls().setValue("SW_EDIT", 1); }, editSize}, // the panel opens: framed, larger
        {[&] {
             lock();
             set.BUTTONS_REFRESH();
         },
         QSize(100, 66)}, // run mode: frameless, the face
    };
    for (const Step& step : steps) {
        // A new recorder for each step, so the sizes checked are only those of that step's
        // re-creation.
        ShownSizes shown;
        step.act();
        ASSERT_TRUE(w.isVisible());
        EXPECT_EQ(w.size(), step.size);
        ASSERT_FALSE(shown.sizes.empty()); // the frame change re-created the window
        for (const QSize& size : shown.sizes)
            EXPECT_EQ(size, step.size);
    }
    EXPECT_EQ(w.title(), "RUN");
}

// An empty tag and negative percents leave the window opaque at 255, and 100 or more makes it
// fully transparent at 0; the values in between are the table's.
TEST_F(ButtonRefresh, TransparencyPercentGivesTheWindowsAlpha) {
    const std::pair<const char*, int> cases[] = {{"", 255},   {"0", 255},  {"1", 252}, {"10", 229},
                                                 {"25", 191}, {"50", 127}, {"75", 64}, {"98", 5},
                                                 {"99", 2},   {"100", 0},  {"150", 0}, {"-5", 255}};
    for (const auto& [tag, alpha] : cases) {
        // Each case uses a new window, so no alpha is carried over from the case before.
        ButtonWindow& w = add("x");
        w.controls().get("B_TRANSPARENT").setTag(tag);
        w.setTitle("RESIZE"); // it takes effect at the next run layout
        set.BUTTONS_REFRESH();
        EXPECT_EQ(w.alpha(), alpha) << tag;
    }
}

struct TitleCase {
    const char* list;
    const char* title;
    // The -1 case means the refresh must leave visibility exactly as the test set it.
    int shown; // 1 shown, 0 hidden, -1 unchanged
};

// The parts of the comma list are matched case-insensitively inside the title with their blanks
// kept: " CALC" is found in "Super Calculator" but not at the start of "Calculator".
TEST_F(ButtonRefresh, TheTitleWalkShowsTheButtonWhileAPartIsInTheTargetTitle) {
    const TitleCase cases[] = {
        {"notepad,CALC", "Untitled - Notepad", 1},
        {"NOTEPAD,calc", "Calculator", 1},
        {"NOTEPAD,CALC", "Word", 0},
        {"NOTEPAD, CALC", "Calculator", 0}, // the blank belongs to the part
        {"NOTEPAD, CALC", "Super Calculator", 1},
        {",NOTEPAD", "Notepad", -1}, // an empty first part ends the walk
        {"START_HIDE,WORD", "Word", 1},
        {"START_HIDE,WORD", "Excel", 0},
        {"START_HIDE", "Excel", -1},
        {"", "Excel", -1},
        {"<77>", "<77>", 1}, // an untitled window
    };
    for (const TitleCase& c : cases)
        for (bool before : {true, false}) {
            ButtonWindow& w = add("x", "Go", 1500, 1500, c.list);
            // This first refresh applies the run layout, which shows the window; only after it can
            // the starting visibility be set and kept.
            set.BUTTONS_REFRESH();
            w.setVisible(before);
            target(c.title);
            const bool expected = c.shown == -1 ? before : c.shown == 1;
            EXPECT_EQ(w.isVisible(), expected) << c.list << " / " << c.title << " / " << before;
            // Unloading keeps a single window per case, so earlier windows do not add to the set.
            set.unloadButton(&w);
        }
}

// SW_GAP set to 1 snaps the button to the target; its 150 and 300 twips then act as offsets from
// the target's position.
TEST_F(ButtonRefresh, ASnappedButtonFollowsTheTargetWindow) {
    ButtonWindow& w = add("x", "Go", 150, 300, "ORDERS");
    w.controls().setValue("SW_GAP", 1);
    target("Other");
    EXPECT_FALSE(w.isVisible());
    target("Orders", 1500, 3000);
    EXPECT_TRUE(w.isVisible());
    // After this first show, the next refresh moves it: 150 + 1515 = 1665 across, 300 + 3000 =
    // 3300 down.
    EXPECT_EQ(w.leftTwips(), 150); // shown first at its last place
    target("Orders", 1515, 3000);
    EXPECT_EQ(w.leftTwips(), 1665);
    EXPECT_EQ(w.topTwips(), 3300);
}

// Only the exact upper-case "START_HIDE" list is hidden; "start_hide" leaves its button shown.
TEST_F(ButtonRefresh, StartHideButtonsAreHiddenAtStartAndLock) {
    ButtonWindow& hidden = add("x", "A", 0, 0, "START_HIDE");
    ButtonWindow& other = add("x", "B", 0, 0, "start_hide");
    set.BUTTONS_REFRESH();
    set.HIDE_START_HIDE_BUTTONS();
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_TRUE(other.isVisible());
}

// Unchecking entry 1 leaves only button A checked; in configuration mode, checked buttons are
// shown and unchecked ones are hidden.
TEST_F(ButtonRefresh, InConfigurationModeTheCheckedEntriesAreShownWithTheirPanels) {
    ButtonWindow& a = add("x", "A");
    ButtonWindow& b = add("x", "B");
    unlock();
    set.list().setSelected(1, false);
    set.BUTTONS_REFRESH();
    EXPECT_EQ(a.title(), "EDIT THIS BUTTON");
    EXPECT_TRUE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    EXPECT_EQ(a.borderStyle(), 0);
    EXPECT_FALSE(a.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    a.controls().setValue("SW_EDIT", 1); // the panel opens: a tool window with a title bar
    // Border style 4 and the panel size come from opening SW_EDIT, with no extra refresh; the
    // alpha stays 255 while editing.
    EXPECT_EQ(a.borderStyle(), 4);
    EXPECT_EQ(a.size(), QSize((3285 + 300) / 15, (1000 + 3465 + 400) / 15));
    EXPECT_TRUE(a.controls().get("PIC_BOTTOM").visible());
    EXPECT_EQ(a.alpha(), 255);
}

TEST_F(ButtonRefresh, DeleteRemovesTheNamedButtonsAndRenumbersTheOthers) {
    for (int i = 0; i < 7; ++i)
        add("x", "B" + std::to_string(i));
    // Entries 3 and 5 are taken out of the list before the command, which names them as "3-5-",
    // each number ended by a dash.
    set.list().removeItem(5);
    set.list().removeItem(3);
    unlock();
    set.sendCommand("DEL,3-5-");
    // The survivors B0, B1, B2, B4 and B6 are numbered 0 to 4 again, in their old order, and the
    // list entries read "number,text".
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(set.button(3)->controls().text("INP_B_TXT"), "B4");
    EXPECT_EQ(set.button(4)->controls().text("INP_B_TXT"), "B6");
    EXPECT_EQ(set.list().items(), (std::vector<std::string>{"0,B0", "1,B1", "2,B2", "3,B4", "4,B6"}));
}

TEST_F(ButtonRefresh, CommandsSentInRunModeAreTakenAndNeverAppliedLater) {
    add("x", "A");
    // Both commands are sent while locked; after unlocking and refreshing, the button is still
    // there and its colour is unchanged.
    set.sendCommand("DEL,0-");
    set.sendCommand("COLOR,255");
    unlock();
    set.BUTTONS_REFRESH();
    ASSERT_EQ(set.loadedWindowCount(), 1);
    EXPECT_NE(set.button(0)->controls().get("B_ACTION").backColor(), 255u);
}

struct CommandCase {
    std::string command;
    std::function<void(ButtonWindow&)> check;
};

TEST_F(ButtonRefresh, TheShownButtonsApplyTheEditorsCommands) {
    // Byte 254 separates the arguments of VISIBLE_IF_WIN and FONT, since their values may hold
    // commas.
    const char sep = static_cast<char>(254);
    // "PX,x" moves like "PX,-", so any argument other than "+" moves the button the other way.
    const CommandCase cases[] = {
        {"PX,+", [](ButtonWindow& w) { EXPECT_EQ(w.controls().text("INP_B_POS_X"), "1300"); }},
        {"PX,-", [](ButtonWindow& w) { EXPECT_EQ(w.controls().text("INP_B_POS_X"), "1100"); }},
        {"PX,x", [](ButtonWindow& w) { EXPECT_EQ(w.controls().text("INP_B_POS_X"), "1100"); }},
        {"PY,+", [](ButtonWindow& w) { EXPECT_EQ(w.controls().text("INP_B_POS_Y"), "1300"); }},
        {"PY,-", [](ButtonWindow& w) { EXPECT_EQ(w.controls().text("INP_B_POS_Y"), "1100"); }},
        {"POS_XY,150,-300",
         [](ButtonWindow& w) {
             EXPECT_EQ(w.leftTwips(), 1080);
             EXPECT_EQ(w.topTwips(), 1530);
         }},
        {"VIEWCFG,TRUE", [](ButtonWindow& w) { EXPECT_EQ(w.controls().value("SW_EDIT"), 1); }},
        {"VIEWCFG, vrai ", [](ButtonWindow& w) { EXPECT_EQ(w.controls().value("SW_EDIT"), 1); }},
        {"VIEWCFG,true", [](ButtonWindow& w) { EXPECT_EQ(w.controls().value("SW_EDIT"), 0); }},
        {"COLOR,255", [](ButtonWindow& w) { EXPECT_EQ(w.controls().get("B_ACTION").backColor(), 255u); }},
        {"COLOR,-2147483633",
         [](ButtonWindow& w) { EXPECT_EQ(w.controls().get("B_ACTION").backColor(), 0x8000000Fu); }},
        {"COLOR,99999999999", // beyond 32 bits: refused
         [](ButtonWindow& w) { EXPECT_EQ(w.controls().get("B_ACTION").backColor(), 0x8000000Fu); }},
        {"TRANSPARENT,50%", [](ButtonWindow& w) { EXPECT_EQ(w.controls().get("B_TRANSPARENT").tag(), "50"); }},
        {"TRANSPARENT,", [](ButtonWindow& w) { EXPECT_EQ(w.controls().get("B_TRANSPARENT").tag(), "0"); }},
        {std::string("VISIBLE_IF_WIN,") + sep + "ORDERS,INVOICES",
         [](ButtonWindow& w) {
             EXPECT_EQ(w.controls().text("INP_WIN_PRE"), "ORDERS,INVOICES");
             EXPECT_EQ(w.controls().text("AFF_NB_TITLE"), "2");
             EXPECT_EQ(w.controls().value("SW_GAP"), 0);
         }},
        {std::string("VISIBLE_IF_WIN_SNAP,") + sep + "ORDERS",
         [](ButtonWindow& w) { EXPECT_EQ(w.controls().value("SW_GAP"), 1); }},
        {std::string("FONT,Courier") + sep + "True" + sep + "true" + sep + "12.5" + sep + "False" + sep + "1" + sep,
         [](ButtonWindow& w) {
             EXPECT_EQ(w.faceFont(), (FaceFont{"Courier", 12.5f, true, true, false, true}));
         }},
        {std::string("FONT,Arial") + sep + "0" + sep + "x" + sep + "9,75", // the size is cut at the comma
         [](ButtonWindow& w) {
             EXPECT_EQ(w.faceFont(), (FaceFont{"Arial", 9.0f, false, false, false, false}));
         }},
    };
    for (const CommandCase& c : cases) {
        // Both windows start at 1234 twips; entry 1 is unchecked, so the refresh hides "U" in
        // configuration mode.
        ButtonWindow& shown = add("x", "S", 1234, 1234);
        ButtonWindow& unchecked = add("x", "U", 1234, 1234);
        set.list().setSelected(1, false);
        unlock();
        set.BUTTONS_REFRESH();
        set.sendCommand(c.command);
        SCOPED_TRACE(c.command);
        c.check(shown);
        // An unchecked button (hidden while editing) takes no command but DEL, SAVE_ALL and VIEW_NO.
        EXPECT_EQ(unchecked.controls().text("INP_B_POS_X"), "1234");
        EXPECT_EQ(unchecked.controls().get("B_ACTION").backColor(), 0x8000000Fu);
        EXPECT_EQ(unchecked.controls().text("INP_WIN_PRE"), "");
        EXPECT_EQ(unchecked.controls().value("SW_EDIT"), 0);
        // Going back to run mode and unloading every button makes the next case start from an
        // empty, locked set.
        lock();
        set.unloadAllButtons();
    }
}

// VIEW_NO reaches the unchecked, hidden button B too, unlike the commands in the test above.
TEST_F(ButtonRefresh, ViewNumbersReachesEveryButton) {
    ButtonWindow& a = add("x", "A");
    ButtonWindow& b = add("x", "B");
    set.list().setSelected(1, false);
    unlock();
    set.BUTTONS_REFRESH();
    set.sendCommand("VIEW_NO,FALSE");
    EXPECT_FALSE(a.controls().get("FR_B_NO").visible());
    EXPECT_FALSE(b.controls().get("FR_B_NO").visible());
    set.sendCommand("VIEW_NO,TRUE");
    EXPECT_TRUE(b.controls().get("FR_B_NO").visible());
}

TEST_F(ButtonRefresh, PositionsBeyondWhatXCanPlaceAreClamped) {
    ButtonWindow& w = add("x");
    w.controls().setText("INP_B_POS_X", "99999999");
    w.controls().setText("INP_B_POS_Y", "-99999999");
    // Any position is kept within 32767 pixels either way; at 15 twips a pixel that is ±491505
    // twips.
    EXPECT_EQ(w.leftTwips(), 32767 * 15);
    EXPECT_EQ(w.topTwips(), -32767 * 15);
}

TEST_F(ButtonRefresh, TheCommandLanguageSeesTheButtonsInLoadOrder) {
    add("x", "A");
    add("x", "B");
    set.BUTTONS_REFRESH();
    ASSERT_EQ(set.loadedWindowCount(), 2);
    // Windows are counted from 0 in load order, so index 1 is the second button, "1". An index
    // past the last window gives nullptr.
    EXPECT_EQ(set.loadedWindow(1)->text("AFF_B_NO"), "1");
    set.setWindowVisible(1, false);
    EXPECT_FALSE(set.button(1)->isVisible());
    EXPECT_EQ(set.loadedWindow(2), nullptr);
}

} // namespace
