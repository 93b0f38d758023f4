// The press contract of a button window and its face events: what runs, in which order, with
// the target window brought forward and the tracker stopped; releases during a press, and a
// button unloaded during its own press.
#include "buttons/ButtonPress.h"
#include "tests/buttons/ButtonFixture.h"

#include "platform/EventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

class ButtonPress : public ButtonFixture {
protected:
    ButtonPress() {
        windows.addWindow(7, "Orders");
        windows.addWindow(8, "Other");
        windows.active = 8;
        state.LAST_TARGET_HWND = 7;
    }
    std::vector<std::string> lines() { return receiver.lines(); }
};

TEST_F(ButtonPress, AClickRunsTheTextAsBUTWithTheTargetInFrontAndTheTrackerStopped) {
    ButtonWindow& w = add("Hello");
    main.get("TIM_LST_WIN").setInterval(5);
    int trackerDuring = -1;
    bool faceEnabledDuring = true;
    WindowId frontDuring = 0;
    receiver.onLine = [&](const std::string&) {
        trackerDuring = main.get("TIM_LST_WIN").interval();
        faceEnabledDuring = w.controls().get("B_ACTION").enabled();
        frontDuring = windows.active;
    };
    w.B_ACTION_Click();
    // The click itself only stops the tracker and disables the face; the run comes from the loop.
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_EQ(main.get("TIM_LST_WIN").interval(), 0);
    EXPECT_FALSE(w.controls().get("B_ACTION").enabled());
    EXPECT_EQ(windows.active, 8u);
    loopTurn();
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0], std::make_pair(std::string("Hello"), std::string("BUT")));
    EXPECT_EQ(trackerDuring, 0);
    EXPECT_FALSE(faceEnabledDuring);
    EXPECT_EQ(frontDuring, 7u);
    EXPECT_EQ(main.get("TIM_LST_WIN").interval(), 1); // whatever it was before
    EXPECT_TRUE(w.controls().get("B_ACTION").enabled());
    EXPECT_EQ(w.controls().text("INP_STR2SEND"), "Hello"); // the action text is never rewritten
}

TEST_F(ButtonPress, AnInputBoxTextKeepsTheProgramInFront) {
    ButtonWindow& w = add("{INPUT_BOX[1,Weight?]}");
    const int reads = clock.reads();
    w.B_ACTION_Click();
    loopTurn();
    EXPECT_EQ(lines(), std::vector<std::string>{"{INPUT_BOX[1,Weight?]}"});
    EXPECT_EQ(windows.active, 8u);
    EXPECT_EQ(clock.reads(), reads); // no 0.01 s wait either
}

TEST_F(ButtonPress, PressAndReleaseSectionsRunOnTheirEventsAndTheClickRunsNothing) {
    ButtonWindow& w = add("{*P}{CTRL_DOWN}{*P}{*R}{CTRL_UP}{*R}");
    // Press and release handled before the loop runs again (a busy machine): the press section
    // still runs first.
    w.B_ACTION_MouseDown(1);
    w.B_ACTION_MouseUp(1);
    w.B_ACTION_Click();
    EXPECT_TRUE(lines().empty());
    loopTurn();
    EXPECT_EQ(lines(), (std::vector<std::string>{"{CTRL_DOWN}", "{CTRL_UP}"}));
}

TEST_F(ButtonPress, EventSectionsAlternateFromClickToClick) {
    ButtonWindow& w = add("{EV1}A{EV1}{EV2}B{EV2}");
    // Three clicks handled before the loop runs again alternate as three clicks one by one do.
    for (int i = 0; i < 3; ++i)
        w.B_ACTION_Click();
    loopTurn();
    EXPECT_EQ(lines(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(w.controls().text("AFF_EVENT_NUMBER"), "2");
}

TEST_F(ButtonPress, InConfigurationModeAClickOpensThePanelAndPressesRunNothing) {
    ButtonWindow& w = add("{*P}A{*P}{*R}B{*R}");
    unlock();
    w.B_ACTION_MouseDown(1);
    w.B_ACTION_MouseUp(1);
    w.B_ACTION_Click();
    loopTurn();
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(w.controls().value("SW_EDIT"), 1);
    w.AFF_B_NO_Click();
    EXPECT_EQ(w.controls().value("SW_EDIT"), 0);
}

TEST_F(ButtonPress, AReleaseDuringThePressSectionRunsAfterIt) {
    ButtonWindow& w = add("{*P}{SHIFT_DOWN}{*P}{*R}{SHIFT_UP}{*R}");
    std::vector<std::string> order;
    receiver.onLine = [&](const std::string& line) {
        order.push_back("start " + line);
        if (line == "{SHIFT_DOWN}")
            w.B_ACTION_MouseUp(1); // the user lets go while the press still runs
        order.push_back("end " + line);
    };
    w.B_ACTION_MouseDown(1);
    loopTurn();
    EXPECT_EQ(order, (std::vector<std::string>{"start {SHIFT_DOWN}", "end {SHIFT_DOWN}", "start {SHIFT_UP}",
                                               "end {SHIFT_UP}"}));
}

TEST_F(ButtonPress, AButtonUnloadedDuringItsOwnPressIsNotTouchedAgain) {
    ButtonWindow& w = add("{*P}A{*P}{*R}B{*R}");
    QPointer<ButtonWindow> guard(&w);
    receiver.onLine = [&](const std::string&) {
        w.B_ACTION_MouseUp(1);
        set.unloadButton(&w); // a reload while the press yields
    };
    w.B_ACTION_MouseDown(1);
    loopTurn();
    EXPECT_EQ(lines(), std::vector<std::string>{"A"}); // its queued release does not run
    EXPECT_FALSE(set.contains(guard.data()));
    EXPECT_EQ(set.loadedWindowCount(), 0);
    EXPECT_EQ(main.get("TIM_LST_WIN").interval(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ButtonPress, TheContractRunsForCallersWithoutAButtonWindow) {
    // The keyboard window runs its keys' texts through the template window's contract.
    // Each one is asked for before the first has run: they run in the order asked.
    set.templateWindow().P_ACTION_BCLICK("key");
    P_ACTION_BCLICK(context(), "free", nullptr);
    loopTurn();
    EXPECT_EQ(lines(), (std::vector<std::string>{"key", "free"}));
    EXPECT_FALSE(set.templateWindow().isVisible());
    EXPECT_EQ(windows.active, 7u);
}

// Clicks on the faces as the window system hands them over: nothing of a command runs inside the
// press or the release that asks for it (its run yields, and a nested loop there would take the
// next queued input first); each runs from the loop right after, in the order clicked.
TEST_F(ButtonPress, AFacesClickRunsItsCommandFromTheLoopNeverInsideTheClick) {
    ButtonWindow& plain = add("Hello");
    ButtonWindow& held = add("{*P}A{*P}{*R}B{*R}", "Held", 4000, 1500);
    ButtonWindow& again = add("Again", "Again", 6000, 1500);
    const long nested = yieldsInsideInputEvents();
    for (ButtonWindow* w : {&plain, &held, &again}) {
        QWidget* face = w->findChild<QWidget*>(QStringLiteral("B_ACTION"));
        ASSERT_TRUE(face);
        QTest::mouseClick(face, Qt::LeftButton, Qt::NoModifier, face->rect().center());
    }
    EXPECT_TRUE(lines().empty());
    loopTurn();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Hello", "A", "B", "Again"}));
    EXPECT_EQ(yieldsInsideInputEvents(), nested);
    EXPECT_TRUE(held.controls().get("B_ACTION").enabled());
}

TEST_F(ButtonPress, DigitKeysNudgeTheButtonOnlyInConfigurationMode) {
    ButtonWindow& w = add("x", "Go", 1234, 1234);
    EXPECT_EQ(w.B_ACTION_KeyPress('8'), '8');
    EXPECT_EQ(w.controls().text("INP_B_POS_Y"), "1234");
    unlock();
    struct Case {
        int key;
        const char* box;
        const char* after;
    };
    const Case cases[] = {{'8', "INP_B_POS_Y", "1100"},
                          {'2', "INP_B_POS_Y", "1200"},
                          {'4', "INP_B_POS_X", "1100"},
                          {'6', "INP_B_POS_X", "1200"}};
    for (const Case& c : cases) {
        EXPECT_EQ(w.B_ACTION_KeyPress(c.key), 0);
        EXPECT_EQ(w.controls().text(c.box), c.after) << char(c.key);
    }
    EXPECT_EQ(w.topTwips(), 1200);
    w.controls().setText("INP_B_POS_X", "50");
    w.B_POS_X_M_Click();
    EXPECT_EQ(w.controls().text("INP_B_POS_X"), "0");
    set.editor().get("SCRL_POS_SPEED").setTag("300");
    w.controls().setText("INP_B_POS_X", "1250");
    w.B_POS_X_M_Click();
    EXPECT_EQ(w.controls().text("INP_B_POS_X"), "900");
}

class ButtonDrag : public ButtonPress {
protected:
    ButtonDrag() {
        set.editor().setValue("SW_BUTTONS_MOVE", 1);
        mouse.position = {100, 100};
    }
};

TEST_F(ButtonDrag, ARightDragMovesTheWholeSetAndStoresTheNewPlaces) {
    ButtonWindow& a = add("a", "A", 1500, 1500);
    ButtonWindow& b = add("b", "B", 3000, 1500);
    b.hide(); // hidden buttons move with the set
    a.B_ACTION_MouseDown(2);
    mouse.position = {110, 120};
    set.dragTick();
    EXPECT_EQ(a.leftTwips(), 1650);
    EXPECT_EQ(b.topTwips(), 1800);
    a.B_ACTION_MouseUp(2);
    set.dragTick();
    EXPECT_EQ(a.controls().text("INP_B_POS_X"), "1650");
    EXPECT_EQ(a.controls().text("INP_B_POS_Y"), "1800");
    EXPECT_EQ(b.controls().text("INP_B_POS_X"), "3150");
    EXPECT_FALSE(set.drag().on);
}

TEST_F(ButtonDrag, NoDragWhenNotMovableOrInConfigurationMode) {
    ButtonWindow& a = add("a", "A", 1500, 1500);
    set.editor().setValue("SW_BUTTONS_MOVE", 0);
    a.B_ACTION_MouseDown(2);
    EXPECT_FALSE(set.drag().on);
    set.editor().setValue("SW_BUTTONS_MOVE", 1);
    unlock();
    a.B_ACTION_MouseDown(4);
    EXPECT_FALSE(set.drag().on);
}

TEST_F(ButtonDrag, TheDragEndsWithTheReleaseOfTheButtonThatStartedItWhateverTheMode) {
    ButtonWindow& a = add("a", "A", 1500, 1500);
    a.B_ACTION_MouseDown(2);
    a.B_ACTION_MouseUp(4); // another button's release does not end it
    EXPECT_TRUE(set.drag().on);
    unlock();
    set.editor().setValue("SW_BUTTONS_MOVE", 0);
    a.B_ACTION_MouseUp(2);
    EXPECT_FALSE(set.drag().on);
}

} // namespace
