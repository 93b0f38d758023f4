// The real program on a desktop without a tray (openbox, no notification area), as a new user
// meets it: "Run" keeps the locked main window on the screen (nothing could show it again), the
// first-unlock notice gives the window back where it was, the help window lies whole on the
// screen and clear of the always-on-top main window, and the serial fault mark's tooltip (the
// reason the port does not open) shows while the pointer rests on the mark.
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/types.h>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kHelpCaption = "Help " + kCaption;
const std::string kPassword = "e2e";

// Places (twips) in the main window: "Add button" and "Edit buttons" on the diagram, the help
// button "?" of the top band, and the serial fault mark in the serial panel (4000, 360 of the
// panel; 1650 x 390).
constexpr int kAddX = 30 + 7140 + 660, kAddY = 660 + 900 + 165;
constexpr int kEditButtonsX = 30 + 7140 + 660, kEditButtonsY = 660 + 1290 + 165;
constexpr int kHelpX = 9840 + 187, kHelpY = 150 + 187;
// A bare place of the band, between the gear and the links.
constexpr int kBandX = 6900, kBandY = 700;
constexpr int kMarkX = XPerson::kPanelX + 4000 + 825, kMarkY = XPerson::kPanelY + 360 + 195;
// "Run" in the set editor (106, 130; 125 x 20 pixels) and in a button's edit panel (136, 194;
// 98 x 20 pixels of the panel, which lies at the bottom of the button's window, 231 pixels high).
constexpr int kSetRunX = (106 + 62) * 15, kSetRunY = (130 + 10) * 15;
constexpr int kPanelRunX = (136 + 49) * 15, kPanelRunFromBottom = (231 - 194 - 10) * 15;

bool overlap(const FramePlace& a, const FramePlace& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool wholeOnScreen(const FramePlace& f) {
    return f.left >= 0 && f.top >= 0 && f.right <= f.screenWidth && f.bottom <= f.screenHeight;
}
std::string describe(const std::optional<FramePlace>& f) {
    return f ? std::to_string(f->left) + "," + std::to_string(f->top) + " - " + std::to_string(f->right) + "," +
                   std::to_string(f->bottom)
             : std::string("none");
}

// Stops the window manager. One stopped while it holds the display to itself (a server grab,
// taken for a moment while it frames a window) would leave every client waiting: it goes on
// and is stopped again a moment later until the display answers while it is stopped.
bool stopWindowManager(pid_t manager) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::kill(manager, SIGSTOP) != 0)
            return false;
        QProcess probe;
        probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        if (probe.waitForFinished(3000))
            return true;
        ::kill(manager, SIGCONT);
        probe.kill();
        probe.waitForFinished(3000);
        pauseMs(200);
    }
    return false;
}

class WindowPlaces : public testing::Test {
protected:
    // The configuration password set; unlocked once before unless firstUse.
    void prepare(bool firstUse) {
        ConfigFiles files;
        files.controls.setText("INP_PASS_CH", kPassword);
        files.writeTo(drive);
        if (!firstUse)
            drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
    }
    Window start(const std::optional<QProcessEnvironment>& environment = {}) {
        if (!person.ok() || !program.launch({}, environment))
            return 0;
        return person.waitShown(kCaption);
    }
    // Moves a window's frame corner to a place of the screen (as a drag by its title bar would),
    // and waits until it is there.
    static bool moveTo(Window w, int x, int y) {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        auto cornerAt = [&](int waitMs) {
            return waitUntil([&] { return frameCorner(w) == std::make_pair(x, y); }, waitMs);
        };
        XMoveWindow(display, w, x, y);
        XSync(display, False);
        // The window manager puts the inside or the frame there, as the window's gravity says.
        bool there = cornerAt(2000);
        if (!there)
            if (const std::optional<FramePlace> f = framePlace(w)) {
                XMoveWindow(display, w, x + (f->insideLeft - f->left), y + (f->insideTop - f->top));
                XSync(display, False);
                there = cornerAt(5000);
            }
        XCloseDisplay(display);
        return there;
    }

    TempDrive drive;
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
    XPerson person;
};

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
    pauseMs(500);
    person.click(setEditor, kSetRunX, kSetRunY);
    EXPECT_TRUE(waitUntil([&] { return person.windowHeight(main) == lockedHeight; }, 10000)) << "not locked";
    pauseMs(1000);
    EXPECT_TRUE(windowViewable(main)) << "the set editor's Run hid the main window";

    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.click(main, kAddX, kAddY);
    const Window editing = waitForViewableWindow("EDIT THIS BUTTON", 20000);
    ASSERT_NE(editing, 0u);
    pauseMs(800);
    person.click(editing, kPanelRunX, person.windowHeight(editing) * 15 - kPanelRunFromBottom);
    EXPECT_TRUE(waitUntil([&] { return person.windowHeight(main) == lockedHeight; }, 10000)) << "not locked";
    pauseMs(1000);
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
// request to be shown, and frames it only when it goes on, 3 s later (another program's window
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
    // the main window's request to be shown for 3 s.
    ASSERT_TRUE(waitUntil([&] { return !windowViewable(notice); }, 20000)) << "the notice stays";
    pauseMs(3000);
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
    pauseMs(1000);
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
    pauseMs(2500); // it follows the main window's first placement for two seconds
    std::optional<FramePlace> mainFrame = framePlace(main), help = framePlace(firstHelp);
    ASSERT_TRUE(mainFrame && help);
    EXPECT_TRUE(wholeOnScreen(*help)) << "first start: help " << describe(help);
    EXPECT_FALSE(overlap(*mainFrame, *help)) << "first start: main " << describe(mainFrame) << ", help "
                                             << describe(help);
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
    pauseMs(500);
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
    person.doubleClick(main, kBandX, kBandY);
    pauseMs(1500);
    EXPECT_TRUE(windowViewable(main));
    EXPECT_FALSE(hasNetWmState(main, "_NET_WM_STATE_HIDDEN")) << "minimised";
}

} // namespace
