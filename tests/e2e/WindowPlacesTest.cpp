// The real program on a desktop without a tray (openbox, no notification area), as a new user
// meets it: "Run" keeps the locked main window on the screen (nothing could show it again), the
// first-unlock notice gives the window back where it was, the help window lies whole on the
// screen and clear of the always-on-top main window (also when the window manager frames the
// main window late), and the serial fault mark's tooltip (the reason the port does not open)
// shows while the pointer rests on the mark. The rows of WindowPlacesAnyScreen run on small
// screens too (800x600, 1024x768; see CMakeLists.txt): a new button's edit window and a keyboard
// window without a place of its own keep clear of the main window's top band and cover as few of
// its diagram's buttons as the screen allows, the log decoder stays in reach.
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sys/types.h>
#include <vector>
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
// "in a window" (5790, 1450 of the diagram; 1350 x 285) and the keyboard window of a layout
// never saved ("Default").
constexpr int kInAWindowX = 30 + 5790 + 200, kInAWindowY = 660 + 1450 + 140;
const std::string kKeyboardCaption = "Default";
const std::string kKeyEditorCaption = "Virtual Keyboard in a window Configuration";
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

// The diagram's controls a person clicks (the CONFIGURATION buttons, the Enable boxes, the ON/OFF
// switches, the plugin link's button, the on-screen buttons' entries): twips inside the diagram,
// which lies at 30, 660 of the main window's inside.
struct TwipsPlace {
    int left, top, width, height;
};
constexpr TwipsPlace kSectionButtons[] = {
    {120, 780, 1260, 1140},   {1440, 780, 1260, 1140}, {120, 2400, 1100, 285},  {120, 2760, 1500, 1000},
    {1800, 2800, 780, 330},   {150, 4455, 1100, 285},  {150, 4800, 1500, 1000}, {1800, 4850, 780, 330},
    {2880, 120, 1100, 285},   {2880, 600, 780, 330},   {2880, 1140, 1500, 420}, {5790, 120, 1100, 285},
    {7140, 900, 1320, 330},   {7140, 1290, 1320, 330}, {5790, 1450, 1350, 285}, {8700, 1755, 1100, 285},
    {8700, 2100, 1500, 1000}, {10350, 2150, 780, 330}, {8700, 3525, 1100, 285}, {8700, 3880, 1500, 1000},
    {10350, 3900, 780, 330},  {10350, 5040, 780, 330},
};
// The part of the main window that windows placed over it keep clear of: its frame from the top
// down to Save (1290 twips below the inside's top).
constexpr int kKeepClearPixels = 1290 / 15;

struct Box {
    int left, top, right, bottom; // right and bottom excluded
    bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};
Box box(const FramePlace& f) {
    return {f.left, f.top, f.right, f.bottom};
}

// The main window's band and its section buttons on the screen.
struct MainParts {
    Box band;
    std::vector<Box> buttons;
};
MainParts mainParts(const FramePlace& main) {
    MainParts parts{{main.left, main.top, main.right, std::min(main.bottom, main.insideTop + kKeepClearPixels)}, {}};
    for (const TwipsPlace& p : kSectionButtons) {
        const int left = main.insideLeft + 30 / 15 + p.left / 15, top = main.insideTop + 660 / 15 + p.top / 15;
        Box b{left, top, left + p.width / 15, top + p.height / 15};
        b.right = std::min(b.right, main.right);
        b.bottom = std::min(b.bottom, main.bottom);
        if (b.left < b.right && b.top < b.bottom)
            parts.buttons.push_back(b);
    }
    return parts;
}
int buttonsCovered(const Box& place, const MainParts& parts) {
    return static_cast<int>(
        std::count_if(parts.buttons.begin(), parts.buttons.end(), [&](const Box& b) { return place.meets(b); }));
}
// The fewest section buttons a window of that size can cover, whole on the screen and clear of the
// band: every place tried, pixel by pixel.
int fewestCovered(int width, int height, const MainParts& parts, int screenWidth, int screenHeight) {
    int fewest = std::numeric_limits<int>::max();
    for (int x = 0; x + width <= screenWidth; ++x)
        for (int y = 0; y + height <= screenHeight; ++y) {
            const Box place{x, y, x + width, y + height};
            if (!place.meets(parts.band))
                fewest = std::min(fewest, buttonsCovered(place, parts));
        }
    return fewest;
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

// The rows that hold on any screen, small ones included.
class WindowPlacesAnyScreen : public WindowPlaces {
protected:
    // Waits until a window the program placed over or beside the main window is whole on the
    // screen, clear of the main window's band and over as few of its buttons as the screen
    // allows; then it stays so.
    void expectClearOfTheBandOverFewestButtons(Window main, Window placed, const char* what) {
        std::optional<FramePlace> mainFrame, frame;
        int covered = -1, fewest = -1;
        auto placedWell = [&] {
            mainFrame = framePlace(main);
            frame = framePlace(placed);
            if (!mainFrame || !frame)
                return false;
            const MainParts parts = mainParts(*mainFrame);
            covered = buttonsCovered(box(*frame), parts);
            fewest = fewestCovered(frame->right - frame->left, frame->bottom - frame->top, parts, frame->screenWidth,
                                   frame->screenHeight);
            return wholeOnScreen(*frame) && !box(*frame).meets(parts.band) && covered == fewest;
        };
        EXPECT_TRUE(waitUntil(placedWell, 20000))
            << what << ": main " << describe(mainFrame) << ", " << describe(frame) << ", buttons covered " << covered
            << " (fewest possible " << fewest << ")";
        pauseMs(1000);
        EXPECT_TRUE(placedWell()) << what << " moved afterwards: " << describe(frame);
    }
};

// "Add button" opens the new button's edit window as the editors open: not where the window
// manager puts a new window (over the password box, "To tray" or Save on a small screen).
TEST_F(WindowPlacesAnyScreen, TheNewButtonsEditWindowOpensClearOfTheBand) {
    prepare(false);
    const Window main = start();
    ASSERT_NE(main, 0u);
    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.click(main, kAddX, kAddY);
    const Window editing = waitForViewableWindow("EDIT THIS BUTTON", 20000);
    ASSERT_NE(editing, 0u);
    expectClearOfTheBandOverFewestButtons(main, editing, "edit window");
}

// "in a window" with a layout never saved: the keyboard window, kept above the unlocked main
// window, covers as few of the diagram's buttons as the screen allows, never the band.
TEST_F(WindowPlacesAnyScreen, TheKeyboardWindowOfALayoutNeverSavedCoversTheFewestButtons) {
    prepare(false);
    const Window main = start();
    ASSERT_NE(main, 0u);
    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.click(main, kInAWindowX, kInAWindowY);
    const Window keyboard = waitForViewableWindow(kKeyboardCaption, 20000);
    ASSERT_NE(keyboard, 0u);
    expectClearOfTheBandOverFewestButtons(main, keyboard, "keyboard window");
}

// "in a window" with a layout never saved opens the key editor too: where the screen has no room
// clear of both the main window and the keyboard window, the editor keeps the band (the password
// box and its marks) free and lies over the keyboard window instead.
TEST_F(WindowPlacesAnyScreen, TheKeyEditorOfALayoutNeverSavedKeepsTheBandFree) {
    prepare(false);
    const Window main = start();
    ASSERT_NE(main, 0u);
    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.click(main, kInAWindowX, kInAWindowY);
    ASSERT_NE(waitForViewableWindow(kKeyboardCaption, 20000), 0u);
    const Window editor = waitForViewableWindow(kKeyEditorCaption, 20000);
    ASSERT_NE(editor, 0u);
    std::optional<FramePlace> mainFrame, frame;
    auto clearOfTheBand = [&] {
        mainFrame = framePlace(main);
        frame = framePlace(editor);
        return mainFrame && frame && wholeOnScreen(*frame) && !box(*frame).meets(mainParts(*mainFrame).band);
    };
    EXPECT_TRUE(waitUntil(clearOfTheBand, 20000)) << "main " << describe(mainFrame) << ", editor " << describe(frame);
    pauseMs(1000);
    EXPECT_TRUE(clearOfTheBand()) << "moved afterwards: main " << describe(mainFrame) << ", editor " << describe(frame);
}

// The window manager stopped (a busy desktop) while the first start shows the main window and
// the help window below it, and going on 3 s later: the help window ends whole on the screen and
// clear of the always-on-top main window, and stays there.
TEST_F(WindowPlacesAnyScreen, TheFirstStartsHelpWindowIsClearOfAMainWindowFramedLate) {
    const pid_t manager = static_cast<pid_t>(qEnvironmentVariableIntValue("CORVANE_XHARNESS_WM_PID"));
    ASSERT_GT(manager, 0) << "the window manager's process id (scripts/xharness --wm)";
    struct GoOn {
        pid_t pid;
        ~GoOn() { ::kill(pid, SIGCONT); }
    } goOn{manager};
    prepare(true);
    ASSERT_TRUE(person.ok());
    ASSERT_TRUE(stopWindowManager(manager)) << "the window manager would not stop without holding the display";
    ASSERT_TRUE(program.launch());
    const Window main = waitForWindow(kCaption, 30000);
    ASSERT_NE(main, 0u);
    pauseMs(3000);
    ASSERT_FALSE(windowViewable(main)) << "shown without the window manager";
    ASSERT_EQ(::kill(manager, SIGCONT), 0);
    const Window help = waitForViewableWindow(kHelpCaption, 30000);
    ASSERT_NE(help, 0u);
    ASSERT_TRUE(windowViewable(main, 30000));
    std::optional<FramePlace> mainFrame, helpFrame;
    auto clear = [&] {
        mainFrame = framePlace(main);
        helpFrame = framePlace(help);
        return mainFrame && helpFrame && wholeOnScreen(*helpFrame) && !overlap(*mainFrame, *helpFrame);
    };
    EXPECT_TRUE(waitUntil(clear, 20000)) << "main " << describe(mainFrame) << ", help " << describe(helpFrame);
    pauseMs(1500);
    EXPECT_TRUE(clear()) << "afterwards: main " << describe(mainFrame) << ", help " << describe(helpFrame);
}

// The log decoder, opened by its word in the locked password box: whole on the screen, and where
// the screen leaves it no room beside the main window, stacked above it (its title bar in reach).
TEST_F(WindowPlacesAnyScreen, TheLogDecoderIsWholeAndNotUnderTheMainWindow) {
    prepare(false);
    const Window main = start();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(person.clickAndType(main, XPerson::kPasswordBoxX, XPerson::kPasswordBoxY, "GLOMBUR"));
    const Window decoder = waitForViewableWindow("Form1", 20000);
    ASSERT_NE(decoder, 0u);
    std::optional<FramePlace> mainFrame, decoderFrame;
    EXPECT_TRUE(waitUntil(
        [&] {
            mainFrame = framePlace(main);
            decoderFrame = framePlace(decoder);
            return mainFrame && decoderFrame && wholeOnScreen(*decoderFrame) && !coveredBy(decoder, main);
        },
        20000))
        << "main " << describe(mainFrame) << ", decoder " << describe(decoderFrame);
    // Clicked, the main window stays below it.
    person.click(main, kBandX, kBandY);
    pauseMs(800);
    EXPECT_FALSE(coveredBy(decoder, main)) << "main " << describe(mainFrame) << ", decoder " << describe(decoderFrame);
}

} // namespace
