// The keyboard window end to end: the real program, started locked with "in a window" on and a
// layout of three keys in its instance folder, shows the window in use mode over a real target
// window under openbox; a person clicks its keys with the real pointer (XTest) while the target
// has the focus. The commands arrive typed in the target, which keeps the focus; a key whose
// press section holds Shift down types its sections in order. The keyboard window is not kept
// on top: it is placed clear of the target, which the window manager raises on activation.
#include "kbwindow/KeyboardLayout.h"
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kPassword = "e2e";

std::string describe(const std::optional<FramePlace>& f) {
    return f ? std::to_string(f->left) + "," + std::to_string(f->top) + " - " + std::to_string(f->right) + "," +
                   std::to_string(f->bottom)
             : std::string("none");
}

// A key of 100 x 60 pixels at (x, y) pixels of the window's inside.
KeyRecord key(const std::string& text, const std::string& command, int xPx, int yPx) {
    KeyRecord k;
    k.fillStyle = 1;
    k.backColor = 0x00C0FFC0;
    k.caption = text;
    k.command = command;
    k.left = xPx * 15;
    k.top = yPx * 15;
    k.width = 1500;
    k.height = 900;
    return k;
}

// Moves a window's frame corner to a place of the screen, as a drag by its title bar would, and
// waits until it is there.
bool moveFrameTo(unsigned long w, int x, int y) {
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

class KeyboardWindowE2e : public testing::Test {
protected:
    KeyboardWindowE2e() {
        ConfigFiles files;
        files.controls.setValue("SW_OUTPUT", 1, 3); // keyboard output on
        files.controls.setValue("SW_KB_PAGE", 1);   // the keyboard window on
        files.controls.setText("INP_PASS_CH", kPassword);
        files.writeTo(drive);
        drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
        std::string keys =
            keyRecordText(key("Type", "abc", 10, 10), 0x000000FF) +
            keyRecordText(key("Shift", "{*P}{SHIFT_DOWN}k{*P}{*R}m{SHIFT_UP}{*R}", 130, 10), 0x000000FF) +
            keyRecordText(key("Enter", "z", 250, 10), 0x000000FF);
        WindowRecord window;
        window.left = 300 * 15;
        window.top = 760 * 15; // below the target, which the window manager centres on the screen
        window.width = 400 * 15;
        window.height = 100 * 15;
        drive.write(QStringLiteral("CorvaneProduction.CFG/KB_B_Default.CFG"), keys);
        drive.write(QStringLiteral("CorvaneProduction.CFG/KB_G_Default.CFG"), windowRecordText(window));
    }
    TempDrive drive;
    TargetProcess target{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window")};
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
    X11WindowSystem windows;
};

TEST_F(KeyboardWindowE2e, ClicksOnKeysTypeTheirCommandsIntoTheFocusedTarget) {
    const WindowId targetWindow = target.waitReady();
    ASSERT_NE(targetWindow, 0u);
    ASSERT_TRUE(program.launch());
    const unsigned long main = waitForWindow(kCaption, 30000);
    ASSERT_NE(main, 0u);
    const unsigned long keyboard = waitForWindow("Default", 30000);
    ASSERT_NE(keyboard, 0u);
    ASSERT_TRUE(windowViewable(keyboard, 30000));
    // The program and the window manager are through with its start.
    const std::string settled = settleWindows({main, keyboard});
    ASSERT_TRUE(settled.empty()) << settled;
    ASSERT_TRUE(windows.activate(targetWindow));
    // The program's tracker has taken the target as the last one.
    ASSERT_TRUE(focusSettledOn(targetWindow, main)) << "the focus is in " << describeWindow(focusedTopLevel());
    XPerson person;
    ASSERT_TRUE(person.ok());

    // A click types the command; the target keeps the focus throughout (looked at once the
    // window manager and the program have handled what came before).
    person.moveToInside(keyboard, 10 + 50, 10 + 30);
    ASSERT_TRUE(person.pointerOver(keyboard));
    person.button(true);
    ASSERT_TRUE(allCaughtUp(main));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);
    person.button(false);
    EXPECT_EQ(target.waitForText(QStringLiteral("abc"), 30000), QStringLiteral("abc"));
    ASSERT_TRUE(allCaughtUp(main));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);

    // Held down: the press section with Shift held; let go: the release section.
    person.moveToInside(keyboard, 130 + 50, 10 + 30);
    ASSERT_TRUE(person.pointerOver(keyboard));
    person.button(true);
    EXPECT_EQ(target.waitForText(QStringLiteral("abcK"), 30000), QStringLiteral("abcK"));
    ASSERT_TRUE(allCaughtUp(main));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);
    person.button(false);
    EXPECT_EQ(target.waitForText(QStringLiteral("abcKM"), 30000), QStringLiteral("abcKM"));

    // Shift is up again: the next key types in lower case.
    person.moveToInside(keyboard, 250 + 50, 10 + 30);
    ASSERT_TRUE(person.pointerOver(keyboard));
    person.button(true);
    person.button(false);
    EXPECT_EQ(target.waitForText(QStringLiteral("abcKMz"), 30000), QStringLiteral("abcKMz"));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);
}

TEST_F(KeyboardWindowE2e, TheLayoutsPlaceIsTheFramesInUseModeAndInConfigurationMode) {
    ASSERT_TRUE(program.launch());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown(kCaption);
    ASSERT_NE(main, 0u);
    const std::pair<int, int> saved(300, 760);
    // The window manager frames the window after it is mapped: its frame's corner is waited for.
    auto frameCornerComes = [&](const char* mode) {
        const unsigned long keyboard = waitForViewableWindow("Default", 10000);
        EXPECT_NE(keyboard, 0u) << mode;
        std::pair<int, int> at;
        EXPECT_TRUE(waitUntil(
            [&] {
                at = frameCorner(keyboard);
                return at == saved;
            },
            10000))
            << mode << ": " << at.first << "," << at.second;
    };
    frameCornerComes("use mode");

    // Unlocked, the window turns to configuration mode: its frame stays where it was.
    const int lockedHeight = person.unlock(main, kPassword);
    ASSERT_NE(lockedHeight, 0) << "the configuration did not unlock";
    frameCornerComes("configuration mode");

    // Locked again: use mode, the frame still in its place.
    ASSERT_TRUE(person.lock(main, lockedHeight));
    frameCornerComes("use mode again");
}

// A layout never saved has no place of its own: its window opens clear of the main window and
// keeps the place it took when the mode (and with it the frame) changes at each unlock and lock.
// Unlocked, it stays above the main window when the main window's diagram lies over it.
TEST_F(KeyboardWindowE2e, TheWindowOfALayoutNeverSavedKeepsItsFirstPlaceAcrossModes) {
    ASSERT_TRUE(QFile::remove(drive.root() + QStringLiteral("/CorvaneProduction.CFG/KB_G_Default.CFG")));
    ASSERT_TRUE(program.launch());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown(kCaption);
    ASSERT_NE(main, 0u);
    const unsigned long keyboard = waitForViewableWindow("Default", 10000);
    ASSERT_NE(keyboard, 0u);
    std::optional<FramePlace> first;
    // Settled (the program and the window manager through with the showing): afterwards a move
    // would be the user's.
    std::string settled = settleWindows({main, keyboard});
    ASSERT_TRUE(settled.empty()) << settled;
    first = framePlace(keyboard);
    const std::optional<FramePlace> mainFrame = framePlace(main);
    ASSERT_TRUE(first && mainFrame);
    EXPECT_FALSE(first->left < mainFrame->right && mainFrame->left < first->right && first->top < mainFrame->bottom &&
                 mainFrame->top < first->bottom)
        << "over the main window";
    // The person drags the main window high on the screen and the keyboard window right below
    // its band: unlocked, the main window's diagram lies over the keyboard window, which must
    // stay above it. The place it was dragged to is its place from then on.
    ASSERT_TRUE(moveFrameTo(main, 200, 100));
    const std::pair<int, int> place(250, 100 + (mainFrame->bottom - mainFrame->top) + 20);
    ASSERT_TRUE(moveFrameTo(keyboard, place.first, place.second));

    int lockedHeight = 0;
    for (int round = 0; round < 2; ++round) {
        for (const bool unlocking : {true, false}) {
            if (unlocking) {
                lockedHeight = person.unlock(main, kPassword);
                ASSERT_NE(lockedHeight, 0) << "the configuration did not unlock";
                if (round == 0) {
                    // A click on a key opens the key editor, clear of the main window's band (with
                    // Save and "To tray") and of the keyboard window it was opened from.
                    const unsigned long configured = waitForViewableWindow("Default", 10000);
                    ASSERT_NE(configured, 0u);
                    settled = settleWindows({main, configured});
                    ASSERT_TRUE(settled.empty()) << settled;
                    person.moveToInside(configured, 10 + 50, 10 + 30);
                    person.button(true);
                    person.button(false);
                    const unsigned long editor =
                        waitForViewableWindow("Virtual Keyboard in a window Configuration", 10000);
                    ASSERT_NE(editor, 0u);
                    std::optional<FramePlace> editorFrame, mainNow, keys;
                    auto apart = [](const FramePlace& a, const FramePlace& b) {
                        return !(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom);
                    };
                    // The main window's top band and Save below it (the top 86 pixels of its inside):
                    // the screen has no room here to keep clear of the whole unlocked window.
                    auto band = [](FramePlace f) {
                        f.bottom = std::min(f.bottom, f.insideTop + 86);
                        return f;
                    };
                    EXPECT_TRUE(waitUntil(
                        [&] {
                            editorFrame = framePlace(editor);
                            mainNow = framePlace(main);
                            keys = framePlace(configured);
                            return editorFrame && mainNow && keys && editorFrame->right <= editorFrame->screenWidth &&
                                   editorFrame->bottom <= editorFrame->screenHeight &&
                                   apart(*editorFrame, band(*mainNow)) && apart(*editorFrame, *keys);
                        },
                        5000))
                        << "the key editor covers the main window's band or the keyboard window, or leaves the screen: "
                        << describe(editorFrame) << " main " << describe(mainNow) << " keys " << describe(keys);
                }
            } else {
                ASSERT_TRUE(person.lock(main, lockedHeight));
            }
            // The window is framed anew for the mode: sizable while unlocked, of a fixed size in use
            // mode; then the program and the window manager are through with its showing.
            unsigned long shown = 0;
            ASSERT_TRUE(waitUntil(
                [&] {
                    shown = waitForViewableWindow("Default", 100);
                    return shown != 0 && person.sizable(shown) == unlocking;
                },
                20000))
                << (unlocking ? "unlocked" : "locked") << " round " << round << ": not framed for the mode";
            settled = settleWindows({main, shown});
            ASSERT_TRUE(settled.empty()) << settled;
            if (unlocking) {
                EXPECT_TRUE(waitUntil([&] { return !coveredBy(shown, main); }, 5000))
                    << "round " << round << ": the unlocked main window covers the keyboard window";
            }
            std::pair<int, int> at;
            EXPECT_TRUE(waitUntil(
                [&] {
                    at = frameCorner(shown);
                    return at == place;
                },
                5000))
                << (unlocking ? "unlocked" : "locked") << " round " << round << ": " << at.first << "," << at.second
                << " instead of " << place.first << "," << place.second;
        }
    }
}

} // namespace
