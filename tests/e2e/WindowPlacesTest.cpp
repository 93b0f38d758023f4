// The real program on a desktop without a tray (openbox, no notification area), as a new user
// meets it: "Run" keeps the locked main window on the screen (nothing could show it again), the
// first-unlock notice gives the window back where it was, the help window lies whole on the
// screen and clear of the always-on-top main window (also when the window manager frames the
// main window late), and the serial fault mark's tooltip (the reason the port does not open)
// shows while the pointer rests on the mark. The rows that hold on small screens too are in
// WindowPlacesAnyScreenTest.cpp.
#include "tests/e2e/WindowPlaces.h"
#include "tests/support/TargetProcess.h"

#include <csignal>
#include <sys/types.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Without a tray nothing could show a hidden main window again: "Run" of the set editor and of a
// button's edit panel lock the configuration and leave the locked band on the screen.
TEST_F(WindowPlaces, RunWithoutATrayKeepsTheLockedMainWindowShown) {
    prepare(false);
    const Window main = start();
    ASSERT_NE(main, 0u);
    int lockedHeight = person.unlock(main, kPassword);
    ASSERT_NE(lockedHeight, 0);

    person.click(main, kEditButtonsX, kEditButtonsY);
    const Window setEditor = waitForViewableWindow("All Buttons control", 20000);
    ASSERT_NE(setEditor, 0u);
    std::string settled = settleWindows({main, setEditor});
    ASSERT_TRUE(settled.empty()) << settled;
    person.click(setEditor, kSetRunX, kSetRunY);
    EXPECT_TRUE(waitUntil([&] { return person.windowHeight(main) == lockedHeight; }, 10000)) << "not locked";
    // The program and the window manager are through with the lock.
    XPerson::settle(main);
    EXPECT_TRUE(windowViewable(main)) << "the set editor's Run hid the main window";

    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.click(main, kAddX, kAddY);
    const Window editing = waitForViewableWindow("EDIT THIS BUTTON", 20000);
    ASSERT_NE(editing, 0u);
    settled = settleWindows({main, editing});
    ASSERT_TRUE(settled.empty()) << settled;
    person.click(editing, kPanelRunX, person.windowHeight(editing) * 15 - kPanelRunFromBottom);
    EXPECT_TRUE(waitUntil([&] { return person.windowHeight(main) == lockedHeight; }, 10000)) << "not locked";
    XPerson::settle(main);
    EXPECT_TRUE(windowViewable(main)) << "the edit panel's Run hid the main window";
}

// The windows the program places itself open whole on the screen and clear of the main window:
// the set editor (not over the diagram), the log decoder (not past the screen's bottom).
TEST_F(WindowPlaces, TheSetEditorAndTheLogDecoderOpenWholeAndClearOfTheMainWindow) {
    prepare(false);
    const Window main = start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(moveTo(main, 0, 0));
    const int lockedHeight = person.unlock(main, kPassword);
    ASSERT_NE(lockedHeight, 0);
    person.click(main, kEditButtonsX, kEditButtonsY);
    const Window setEditor = waitForViewableWindow("All Buttons control", 20000);
    ASSERT_NE(setEditor, 0u);
    std::optional<FramePlace> mainFrame, editor;
    EXPECT_TRUE(waitUntil(
        [&] {
            mainFrame = framePlace(main);
            editor = framePlace(setEditor);
            return mainFrame && editor && wholeOnScreen(*editor) && !overlap(*mainFrame, *editor);
        },
        10000))
        << "set editor: main " << describe(mainFrame) << ", editor " << describe(editor);

    ASSERT_TRUE(person.lock(main, lockedHeight));
    ASSERT_TRUE(moveTo(main, 100, 600));
    ASSERT_TRUE(person.clickAndType(main, XPerson::kPasswordBoxX, XPerson::kPasswordBoxY, "GLOMBUR"));
    const Window decoder = waitForViewableWindow("Form1", 20000);
    ASSERT_NE(decoder, 0u);
    std::optional<FramePlace> decoderFrame;
    EXPECT_TRUE(waitUntil(
        [&] {
            mainFrame = framePlace(main);
            decoderFrame = framePlace(decoder);
            return mainFrame && decoderFrame && wholeOnScreen(*decoderFrame) && !overlap(*mainFrame, *decoderFrame);
        },
        10000))
        << "log decoder: main " << describe(mainFrame) << ", decoder " << describe(decoderFrame);
}

// The first unlock hides the window for the notice about the tray; it comes back with its frame
// where it was, its title bar on the screen, though another program's window is on the screen
// (where the window manager would put a new window).
TEST_F(WindowPlaces, TheFirstUnlockNoticeGivesTheWindowBackWhereItWas) {
    TargetProcess till(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"), QStringLiteral("Till"));
    const unsigned long tillWindow = till.waitReady();
    ASSERT_NE(tillWindow, 0u);
    prepare(true);
    const Window main = start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(moveTo(main, 40, 0));
    const std::optional<FramePlace> before = framePlace(main);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->top, 0) << describe(before);
    ASSERT_TRUE(person.clickAndType(main, XPerson::kPasswordBoxX, XPerson::kPasswordBoxY, kPassword));
    // The notice: the main window hidden, the notice in front.
    ASSERT_TRUE(waitUntil([&] { return !windowViewable(main); }, 10000)) << "no notice";
    ASSERT_TRUE(waitUntil(
        [&] {
            const unsigned long active = activeWindow();
            return active != 0 && active != main && active != tillWindow;
        },
        10000))
        << "the notice has not the focus";
    ASSERT_TRUE(person.key("Return")); // the notice's OK
    ASSERT_TRUE(waitUntil([&] { return windowViewable(main); }, 10000));
    std::optional<FramePlace> after;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = framePlace(main);
            return after && after->left == before->left && after->top == before->top;
        },
        10000))
        << "before " << describe(before) << ", after " << describe(after);
}

// The window manager stopped (a slow desktop) while the notice closes: it holds the window's
// request to be shown, and frames it only when it goes on, once the program is through with the
// showing (another program's window
// on the screen, where the window manager would put a new window). The window still comes
// back with its frame where it was, and stays there: afterwards a person may move it.
TEST_F(WindowPlaces, TheFirstUnlockNoticeGivesTheWindowBackWhereItWasThoughItIsFramedLate) {
    const pid_t manager = static_cast<pid_t>(qEnvironmentVariableIntValue("CORVANE_XHARNESS_WM_PID"));
    ASSERT_GT(manager, 0) << "the window manager's process id (scripts/xharness --wm)";
    // Whatever happens, the window manager goes on: a stopped one would hold the harness.
    struct GoOn {
        pid_t pid;
        ~GoOn() { ::kill(pid, SIGCONT); }
    } goOn{manager};
    TargetProcess till(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"), QStringLiteral("Till"));
    const unsigned long tillWindow = till.waitReady();
    ASSERT_NE(tillWindow, 0u);
    prepare(true);
    const Window main = start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(moveTo(main, 40, 0));
    const std::optional<FramePlace> before = framePlace(main);
    ASSERT_TRUE(before);
    ASSERT_TRUE(person.clickAndType(main, XPerson::kPasswordBoxX, XPerson::kPasswordBoxY, kPassword));
    ASSERT_TRUE(waitUntil([&] { return !windowViewable(main); }, 10000)) << "no notice";
    unsigned long notice = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Not the first start's help window either, which may have the focus a moment
            // when the main window goes.
            notice = activeWindow();
            return notice != 0 && notice != main && notice != tillWindow && notice != waitForWindow(kHelpCaption, 50);
        },
        10000))
        << "the notice has not the focus";
    ASSERT_TRUE(stopWindowManager(manager)) << "the window manager would not stop without holding the display";
    // Enter on the notice (its OK). The keyboard focus is given to it here, as the stopped window
    // manager would have, so that the key's way does not depend on how far the window manager
    // and the program had got with the notice's focus.
    {
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XSetInputFocus(display, notice, RevertToParent, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }
    ASSERT_TRUE(person.key("Return"));
    // The notice goes (no window manager needed for that); the window manager, stopped, holds
    // the main window's request to be shown while the program does all it does for the showing.
    ASSERT_TRUE(waitUntil([&] { return !windowViewable(notice); }, 20000)) << "the notice stays";
    ASSERT_TRUE(clientCaughtUp(main)) << "the program did not answer";
    ASSERT_FALSE(windowViewable(main)) << "shown without the window manager";
    ASSERT_EQ(::kill(manager, SIGCONT), 0);
    ASSERT_TRUE(waitUntil([&] { return windowViewable(main); }, 30000));
    std::optional<FramePlace> after;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = framePlace(main);
            return after && after->left == before->left && after->top == before->top;
        },
        20000))
        << "before " << describe(before) << ", after " << describe(after);

    // Once in its place, the window is the person's: moved, it stays where it was put.
    ASSERT_TRUE(moveTo(main, 300, 200));
    const std::string settled = settleWindows({main});
    ASSERT_TRUE(settled.empty()) << settled;
    EXPECT_EQ(frameCorner(main), std::make_pair(300, 200));
}

// The first start's help window, and the one "?" shows while locked with the main window low on
// the screen: whole on the screen, clear of the main window (which stays on top of it).
TEST_F(WindowPlaces, TheHelpWindowIsWholeOnTheScreenAndClearOfTheMainWindow) {
    prepare(true);
    const Window main = start();
    ASSERT_NE(main, 0u);
    const Window firstHelp = waitForViewableWindow(kHelpCaption, 20000);
    ASSERT_NE(firstHelp, 0u);
    // It follows the main window until the window manager has put that one in its place.
    std::optional<FramePlace> mainFrame, help;
    EXPECT_TRUE(waitUntil(
        [&] {
            mainFrame = framePlace(main);
            help = framePlace(firstHelp);
            return mainFrame && help && wholeOnScreen(*help) && !overlap(*mainFrame, *help);
        },
        20000))
        << "first start: main " << describe(mainFrame) << ", help " << describe(help);
    program.stop();

    // "?" with the main window low on the screen: the help window's frame right above the main
    // window's, at its left edge (no room below); with the main window high, right below it.
    prepare(false);
    const Window later = start();
    ASSERT_NE(later, 0u);
    for (const int mainTop : {700, 100}) {
        ASSERT_TRUE(moveTo(later, 200, mainTop));
        person.click(later, kHelpX, kHelpY);
        const Window modalHelp = waitForViewableWindow(kHelpCaption, 20000);
        ASSERT_NE(modalHelp, 0u);
        mainFrame = framePlace(later);
        ASSERT_TRUE(mainFrame);
        const bool below = mainTop == 100;
        EXPECT_TRUE(waitUntil(
            [&] {
                help = framePlace(modalHelp);
                return help && help->left == mainFrame->left &&
                       (below ? help->top == mainFrame->bottom : help->bottom == mainFrame->top);
            },
            10000))
            << "\"?\": main " << describe(mainFrame) << ", help " << describe(help);
        EXPECT_TRUE(help && wholeOnScreen(*help)) << "\"?\": help " << describe(help);
        closeWindow(modalHelp);
        ASSERT_TRUE(waitUntil([&] { return !windowViewable(modalHelp); }, 10000));
    }
}

// A layout never saved, its window switched on ("in a window") with the main window where the
// screen has no room beside it but has room below its band away from its buttons: the keyboard
// window covers none of them.
TEST_F(WindowPlaces, TheKeyboardWindowCoversNoSectionButtonWhereTheScreenHasSuchAPlace) {
    prepare(false);
    const Window main = start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(moveTo(main, 0, 150));
    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.click(main, kInAWindowX, kInAWindowY);
    const Window keyboard = waitForViewableWindow(kKeyboardCaption, 20000);
    ASSERT_NE(keyboard, 0u);
    std::optional<FramePlace> mainFrame, keys;
    int covered = -1, fewest = -1;
    EXPECT_TRUE(waitUntil(
        [&] {
            mainFrame = framePlace(main);
            keys = framePlace(keyboard);
            if (!mainFrame || !keys)
                return false;
            const MainParts parts = mainParts(*mainFrame);
            covered = buttonsCovered(box(*keys), parts);
            fewest = fewestCovered(keys->right - keys->left, keys->bottom - keys->top, parts, keys->screenWidth,
                                   keys->screenHeight);
            return wholeOnScreen(*keys) && overlap(*mainFrame, *keys) && !box(*keys).meets(parts.band) && covered == 0;
        },
        20000))
        << "main " << describe(mainFrame) << ", keyboard " << describe(keys) << ", buttons covered " << covered
        << " (fewest possible " << fewest << ")";
    EXPECT_EQ(fewest, 0) << "the screen has such a place";
}

// A port that cannot open: the pointer resting on the blinking mark keeps it shown, and its
// tooltip (the reason) comes.
TEST_F(WindowPlaces, TheSerialFaultMarksTooltipShowsWhileThePointerRestsOnIt) {
    prepare(false);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVANE_COM1"), drive.root() + QStringLiteral("/no-such-port"));
    const Window main = start(environment);
    ASSERT_NE(main, 0u);
    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.openSerialPanel(main);
    // A person's hand: the pointer comes to rest on the mark, at four moments of its blink, and
    // stays still; each rest brings the tooltip, whether the mark was shown or blinked off then.
    bool shown = true;
    for (int i = 0; i < 4 && shown; ++i) {
        person.moveTo(0, 0);
        ASSERT_TRUE(waitUntil([] { return !tooltipShown(); }, 5000));
        pauseMs(130 * (i + 1));
        person.moveToInside(main, kMarkX / 15, kMarkY / 15);
        shown = waitUntil([] { return tooltipShown(); }, 4000);
        EXPECT_TRUE(shown) << "rest " << i;
    }
}

// Without a tray a double click on the locked band does not minimise the main window: nothing
// could bring it back.
TEST_F(WindowPlaces, ADoubleClickOnTheBandWithoutATrayKeepsTheMainWindowShown) {
    prepare(false);
    const Window main = start();
    ASSERT_NE(main, 0u);
    // The double click handled by the window manager and the program (XPerson waits for both).
    person.doubleClick(main, kBandX, kBandY);
    EXPECT_TRUE(windowViewable(main));
    EXPECT_FALSE(hasNetWmState(main, "_NET_WM_STATE_HIDDEN")) << "minimised";
}

} // namespace
