// The foreground-window tracker on a scripted desktop: what it remembers, what it skips, and how
// often it refreshes the buttons.
#include "keys/ForegroundTracker.h"
#include "pipeline/ProgramState.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/OwnWindows.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// A desktop that reports its changes when the test says so, or (reports false) cannot, as a bare X
// server with the focus following the pointer.
class ReportingWindows : public FakeWindowSystem {
public:
    bool reports = false;
    bool reportsChanges() override { return reports; }
    void changed() { reportChange(); }
};

class ForegroundTrackerTest : public testing::Test {
protected:
    ForegroundTrackerTest() {
        main.add("TIM_LST_WIN", Control::Kind::Timer);
        main.add("INP_PASS", Control::Kind::TextBox).setBackColor(0xFFFFFF);
        windows.addWindow(100, "Order entry", {10, 20, 300, 200});
        windows.addWindow(101, "Invoices", {50, 60, 300, 200});
        windows.addWindow(200, "Corvane Dozedezo", {0, 0, 640, 480});
        windows.addWindow(201, "Button 1", {5, 5, 50, 20});
        own.add(200, "F_MAIN");
        own.add(201, "F_BUTTON");
        tracker.setButtonsRefresh([this] { ++refreshes; });
    }
    void focus(WindowId w) {
        windows.active = w;
        tracker.TIM_LST_WIN_Timer();
    }
    const std::string& tag() { return main.get("TIM_LST_WIN").tag(); }

    ControlSet main;
    ProgramState state;
    ReportingWindows windows;
    OwnWindows own;
    ForegroundTracker tracker{main, state, windows, own};
    int refreshes = 0;
};

} // namespace

TEST_F(ForegroundTrackerTest, RemembersTheForegroundWindowTitleAndCornerInTwips) {
    focus(100);
    EXPECT_EQ(state.LAST_TARGET_HWND, 100u);
    EXPECT_EQ(tag(), "Order entry");
    EXPECT_EQ(state.TARGET_WIN_X, 150);
    EXPECT_EQ(state.TARGET_WIN_Y, 300);
    EXPECT_EQ(refreshes, 3);
}

TEST_F(ForegroundTrackerTest, RefreshesOncePerChangedItemOnly) {
    focus(100);
    refreshes = 0;
    focus(100);
    EXPECT_EQ(refreshes, 0) << "nothing changed";
    windows.windows[100].rect.left = 11;
    focus(100);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(state.TARGET_WIN_X, 165);
    windows.windows[100].rect = {12, 21, 300, 200};
    focus(100);
    EXPECT_EQ(refreshes, 3);
    // Another window with the same title and position as the previous target: no refresh.
    windows.addWindow(102, "Order entry", {12, 21, 10, 10});
    focus(102);
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(state.LAST_TARGET_HWND, 102u);
}

TEST_F(ForegroundTrackerTest, SkipsTheProgramsOwnWindowsNoWindowAndConfigurationMode) {
    focus(100);
    refreshes = 0;
    struct Case {
        const char* what;
        WindowId active;
        bool unlocked;
    } cases[] = {
        {"main window", 200, false},
        {"button window", 201, false},
        {"no foreground window", 0, false},
        {"configuration unlocked", 101, true},
    };
    for (const Case& c : cases) {
        main.get("INP_PASS").setBackColor(c.unlocked ? ForegroundTracker::UNLOCKED_COLOUR : 0xFFFFFF);
        focus(c.active);
        EXPECT_EQ(state.LAST_TARGET_HWND, 100u) << c.what;
        EXPECT_EQ(tag(), "Order entry") << c.what;
        EXPECT_EQ(state.TARGET_WIN_X, 150) << c.what;
        EXPECT_EQ(refreshes, 0) << c.what;
    }
    // Locked again: the first tick compares with the values from before.
    main.get("INP_PASS").setBackColor(0xFFFFFF);
    focus(101);
    EXPECT_EQ(state.LAST_TARGET_HWND, 101u);
    EXPECT_EQ(refreshes, 3);
}

TEST_F(ForegroundTrackerTest, AnUntitledWindowIsTrackedByItsHandle) {
    windows.addWindow(4242, "", {1, 2, 3, 4});
    focus(4242);
    EXPECT_EQ(tag(), "<4242>");
    EXPECT_EQ(state.TARGET_WIN_X, 15);
    EXPECT_EQ(state.TARGET_WIN_Y, 30);
}

TEST_F(ForegroundTrackerTest, WindowsTitledFUnderscoreKeepTheLastPosition) {
    focus(100);
    windows.addWindow(300, "F_SETUP", {400, 400, 10, 10});
    windows.addWindow(301, "f_lower", {500, 500, 10, 10});
    refreshes = 0;
    focus(300);
    EXPECT_EQ(state.LAST_TARGET_HWND, 300u);
    EXPECT_EQ(tag(), "F_SETUP");
    EXPECT_EQ(state.TARGET_WIN_X, 150);
    EXPECT_EQ(refreshes, 1);
    focus(301);
    EXPECT_EQ(state.TARGET_WIN_X, 7500);
    EXPECT_EQ(state.TARGET_WIN_Y, 7500);
}

TEST_F(ForegroundTrackerTest, TheTimerFollowsTheIntervalThatAPressSets) {
    tracker.start();
    Control& timer = main.get("TIM_LST_WIN");
    EXPECT_EQ(timer.interval(), 1);
    windows.active = 101;
    QElapsedTimer waited;
    waited.start();
    while (state.LAST_TARGET_HWND != 101 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_EQ(state.LAST_TARGET_HWND, 101u);
    timer.setInterval(0); // a press runs: the target must not change meanwhile
    windows.active = 100;
    waited.restart();
    while (waited.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_EQ(state.LAST_TARGET_HWND, 101u);
}

// At rest the timer runs only when there is something to look at: after each change the window
// system reports, or, where it cannot report them, once every kPollMs; nothing while unlocked.
TEST_F(ForegroundTrackerTest, AtRestTheTimerWaitsForAReportedChangeOrThePollsGrain) {
    struct Case {
        const char* what;
        bool reports;
        bool unlocked;
        bool polls;
    } cases[] = {
        {"changes reported", true, false, false},
        {"no change reports", false, false, true},
        {"no change reports, unlocked", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportingWindows desk;
        desk.reports = c.reports;
        desk.addWindow(100, "Order entry", {10, 20, 300, 200});
        desk.addWindow(101, "Invoices", {50, 60, 300, 200});
        desk.active = 100;
        ProgramState tracked;
        main.get("INP_PASS").setBackColor(c.unlocked ? ForegroundTracker::UNLOCKED_COLOUR : 0xFFFFFF);
        ForegroundTracker t(main, tracked, desk, own);
        t.start();
        // The first tick (the tracker knows nothing yet) is followed by rest.
        ASSERT_TRUE(waitUntil([&] { return !t.ticking(); }, 5000));
        EXPECT_EQ(t.polling(), c.polls);
        EXPECT_EQ(tracked.LAST_TARGET_HWND, c.unlocked ? 0u : 100u);
        if (c.unlocked)
            continue;
        desk.active = 101;
        if (c.reports)
            desk.changed();
        ASSERT_TRUE(waitUntil([&] { return tracked.LAST_TARGET_HWND == 101; }, 5000)) << "the change was missed";
        ASSERT_TRUE(waitUntil([&] { return !t.ticking(); }, 5000));
        EXPECT_EQ(t.polling(), c.polls);
    }
}

TEST(OwnWindowsTest, KeepsLoadOrderAndIgnoresRepeatsAndZero) {
    OwnWindows own;
    own.add(5, "F_MAIN");
    own.add(0, "none");
    own.add(7, "F_BUTTON");
    own.add(5, "again");
    ASSERT_EQ(own.entries().size(), 2u);
    EXPECT_EQ(own.entries()[0].name, "F_MAIN");
    EXPECT_EQ(own.entries()[1].id, 7u);
    EXPECT_TRUE(own.contains(7));
    own.remove(5);
    EXPECT_FALSE(own.contains(5));
    EXPECT_FALSE(own.contains(0));
}

TEST(OwnWindowsTest, ATrackedFormIsListedOnceItHasAWindowUntilItIsDestroyed) {
    OwnWindows own;
    auto form = std::make_unique<QWidget>();
    own.track(form.get(), "F_MOUSE_POS");
    ASSERT_EQ(own.entries().size(), 1u);
    EXPECT_EQ(own.entries()[0].id, 0u) << "no window is created early";
    const WindowId id = form->winId();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(own.contains(id));
    form.reset();
    EXPECT_FALSE(own.contains(id));
}

// Beyond its forms, every window of this process counts as the program's own (message and input
// boxes, password questions, the file, colour and font dialogs); the prompt of "{INPUT_BOX[" is
// told apart: the first window shown while a prompt opens, until it is hidden.
WindowId idOf(const QWidget& w) {
    return static_cast<WindowId>(w.internalWinId());
}

TEST(OwnWindowsTest, EveryWindowOfThisProcessOnTheScreenIsItsOwn) {
    QDialog question;
    question.show();
    EXPECT_TRUE(OwnWindows::ofThisProcess(idOf(question)));
    EXPECT_FALSE(OwnWindows::ofThisProcess(idOf(question) + 1000));
    EXPECT_FALSE(OwnWindows::ofThisProcess(0));
}

TEST(OwnWindowsTest, ThePromptOfAnInputBoxIsTheWindowShownAsItOpensUntilItIsHidden) {
    OwnWindows own;
    int open = 0;
    own.watchPrompts([&] { return open; });
    QDialog before;
    before.show();
    ++open; // "{INPUT_BOX[" opens its prompt
    QDialog prompt;
    prompt.show();
    // A line handled while the prompt waits opens a message box.
    QDialog message;
    message.show();
    EXPECT_FALSE(own.typablePrompt(idOf(before)));
    EXPECT_TRUE(own.typablePrompt(idOf(prompt)));
    EXPECT_FALSE(own.typablePrompt(idOf(message)));
    EXPECT_FALSE(own.contains(idOf(prompt))) << "a prompt is no form";

    prompt.hide();
    --open;
    EXPECT_FALSE(own.typablePrompt(idOf(prompt)));
    // A window shown later, with no prompt open, is not taken for one.
    message.hide();
    message.show();
    EXPECT_FALSE(own.typablePrompt(idOf(message)));
}
