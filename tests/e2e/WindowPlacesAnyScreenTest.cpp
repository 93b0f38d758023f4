// The window-place rows that hold on any screen: they run on small screens too (800x600,
// 1024x768; see CMakeLists.txt). A new button's edit window and a keyboard window without a place
// of its own keep clear of the main window's top band and cover as few of its diagram's buttons
// as the screen allows, the log decoder stays in reach.
#include "kbwindow/KeyboardLayout.h"
#include "tests/e2e/WindowPlaces.h"

#include <csignal>
#include <sys/types.h>

using namespace corvane;
using namespace corvane::test;

namespace {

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
        const std::string settled = settleWindows({main, placed});
        EXPECT_TRUE(settled.empty()) << settled;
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
    const std::string settled = settleWindows({main, editor});
    EXPECT_TRUE(settled.empty()) << settled;
    EXPECT_TRUE(clearOfTheBand()) << "moved afterwards: main " << describe(mainFrame) << ", editor " << describe(frame);
}

// The window manager stopped (a busy desktop) while the first start shows the main window and
// the help window below it, and going on once the program is through with the showing: the help window ends whole on
// the screen and clear of the always-on-top main window, and stays there.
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
    ASSERT_TRUE(clientCaughtUp(main)) << "the program did not answer";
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
    const std::string settled = settleWindows({main, help});
    EXPECT_TRUE(settled.empty()) << settled;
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
    // Clicked (and the click handled), the main window stays below it.
    person.click(main, kBandX, kBandY);
    EXPECT_FALSE(coveredBy(decoder, main)) << "main " << describe(mainFrame) << ", decoder " << describe(decoderFrame);
}

// A layout whose window lies at the screen's bottom right corner (its place is past it, from a
// larger screen): locked, the window opens whole on the screen with the fixed frame of use mode;
// unlocked, it takes the sizable frame of configuration mode, which the window manager draws
// with a grip at its bottom, and is still whole on the screen, its lower edge in reach.
TEST_F(WindowPlacesAnyScreen, TheKeyboardWindowOfALayoutStaysWholeOnTheScreenOnceUnlocked) {
    prepare(false, true);
    KeyRecord key;
    key.caption = "A";
    key.command = "a";
    WindowRecord window;
    window.left = 5000 * 15;
    window.top = 5000 * 15;
    window.width = 350 * 15;
    window.height = 180 * 15;
    drive.write(QStringLiteral("CorvaneProduction.CFG/KB_B_Default.CFG"), keyRecordText(key, 0x000000FF));
    drive.write(QStringLiteral("CorvaneProduction.CFG/KB_G_Default.CFG"), windowRecordText(window));
    const Window main = start();
    ASSERT_NE(main, 0u);
    const Window keyboard = waitForViewableWindow(kKeyboardCaption, 20000);
    ASSERT_NE(keyboard, 0u);
    std::optional<FramePlace> frame;
    auto whole = [&] {
        frame = framePlace(keyboard);
        return frame && wholeOnScreen(*frame);
    };
    std::string settled = settleWindows({main, keyboard});
    ASSERT_TRUE(settled.empty()) << settled;
    EXPECT_TRUE(waitUntil(whole, 20000)) << "locked: " << describe(frame);

    ASSERT_NE(person.unlock(main, kPassword), 0);
    // Framed anew for configuration mode, then placed.
    ASSERT_TRUE(waitUntil([&] { return person.sizable(keyboard) && windowViewable(keyboard); }, 20000))
        << "not reframed";
    settled = settleWindows({main, keyboard});
    ASSERT_TRUE(settled.empty()) << settled;
    EXPECT_TRUE(waitUntil(whole, 20000)) << "unlocked: " << describe(frame);
}

} // namespace
