// The key editor end to end: the real program, started locked with "in a window" on, is
// unlocked, so the keyboard window turns to configuration mode; a click on its key brings up the
// key editor. A person adds a key in the editor, types its command, saves the layout under a new name and sets it as
// the default (the name typed into the real input box, the message box closed with Enter). After a restart without
// "/CFG" the keyboard window opens in use mode with that layout, and a click on the new key types its command into the
// focused target window. The editor's controls are found through the accessibility bus and clicked with the real
// pointer.
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/Atspi.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QPoint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"
#include <X11/Xutil.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kEditorCaption = "Virtual Keyboard in a window Configuration";
const std::string kPassword = "e2e";

class KeyEditorRoad : public testing::Test {
protected:
    KeyEditorRoad() {
        ConfigFiles files;
        files.controls.setValue("SW_OUTPUT", 1, 3); // keyboard output on
        files.controls.setValue("SW_KB_PAGE", 1);   // the keyboard window on
        files.controls.setText("INP_PASS_CH", kPassword);
        files.writeTo(drive);
        drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
        atspi_init();
    }
    ~KeyEditorRoad() override {
        program.stop();
        if (display)
            XCloseDisplay(display);
    }
    void start(const QStringList& arguments) {
        ASSERT_TRUE(program.launch(arguments));
        ASSERT_NE(waitForWindow(kCaption, 30000), 0u);
    }
    // Finds a control of the key editor and clicks its middle with the pointer, once the program
    // has handled what came before (a click that changed the editor's page).
    bool clickEditor(AtspiRole role, const std::string& label) {
        const unsigned long editor = waitForWindow(kEditorCaption, 30000);
        if (editor == 0 || !allCaughtUp(editor))
            return false;
        QPoint p(-1, -1);
        if (!waitUntil(
                [&] {
                    p = centreOf(program.processId(), kEditorCaption, role, label);
                    return p.x() >= 0;
                },
                30000))
            return false;
        person.click(rootWindow(), p.x() * XPerson::kTwipsPerPixel, p.y() * XPerson::kTwipsPerPixel);
        return true;
    }
    unsigned long rootWindow() { return DefaultRootWindow(display); }
    // Waits until the windows are shown and managed and the program and the window manager are
    // through with what came before (settleWindows).
    void settle(const std::vector<unsigned long>& shown) {
        const std::string fault = settleWindows(shown);
        ASSERT_TRUE(fault.empty()) << fault;
    }
    // Whether the window takes the input focus (its WM_HINTS input field); a window without the
    // hint does.
    bool acceptsFocus(unsigned long window) {
        XWMHints* hints = XGetWMHints(display, static_cast<Window>(window));
        const bool accepts = !hints || !(hints->flags & InputHint) || hints->input;
        if (hints)
            XFree(hints);
        return accepts;
    }
    // The screen position of a point of a window's inside.
    QPoint onScreen(unsigned long window, int x, int y) {
        int sx = 0, sy = 0;
        Window child = 0;
        XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), x, y, &sx, &sy, &child);
        return {sx, sy};
    }

    TempDrive drive;
    TargetProcess target{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window")};
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
    X11WindowSystem windows;
    XPerson person;
    Display* display = XOpenDisplay(nullptr);
};

// Keys made in the editor and never saved there are kept: the lock saves the changed layout, and
// so does the program's end (SIGTERM here).
TEST_F(KeyEditorRoad, KeysMadeInTheEditorAreKeptByTheLockAndAtTheEnd) {
    ASSERT_TRUE(person.ok());
    ASSERT_NE(display, nullptr);
    const QString keysFile = QStringLiteral("CorvaneProduction.CFG/KB_B_Default.CFG");
    for (const char* end : {"lock", "SIGTERM"}) {
        SCOPED_TRACE(end);
        const std::string command = std::string("kept by ") + end;
        start({});
        const unsigned long main = waitForWindow(kCaption, 30000);
        const unsigned long keyboard = waitForWindow("Default", 30000);
        ASSERT_NE(keyboard, 0u);
        ASSERT_TRUE(windowViewable(keyboard, 30000));
        ASSERT_TRUE(windowViewable(main, 30000));
        ASSERT_NO_FATAL_FAILURE(settle({main, keyboard}));
        const int lockedHeight = person.unlock(main, kPassword);
        ASSERT_NE(lockedHeight, 0);
        ASSERT_TRUE(waitUntil([&] { return acceptsFocus(keyboard) && windowViewable(keyboard); }, 30000));
        ASSERT_NO_FATAL_FAILURE(settle({main, keyboard}));
        person.click(keyboard, (151 + 50) * XPerson::kTwipsPerPixel, (65 + 50) * XPerson::kTwipsPerPixel);
        const unsigned long editor = waitForWindow(kEditorCaption, 30000);
        ASSERT_NE(editor, 0u);
        ASSERT_TRUE(windowViewable(editor, 30000));
        ASSERT_NO_FATAL_FAILURE(settle({main, editor}));
        ASSERT_TRUE(clickEditor(ATSPI_ROLE_PAGE_TAB, "Virtual Keyboard Buttons Editor"));
        ASSERT_TRUE(clickEditor(ATSPI_ROLE_PUSH_BUTTON, "Add Button"));
        ASSERT_TRUE(clickEditor(ATSPI_ROLE_TEXT, "String to send if this button is push"));
        ASSERT_TRUE(person.waitFocused(editor));
        ASSERT_TRUE(person.type(command));
        // Looked at once the program has handled the typing.
        ASSERT_TRUE(allCaughtUp(main));
        EXPECT_EQ(drive.read(keysFile).find(command), std::string::npos) << "nothing saved before";
        if (std::string(end) == "lock")
            ASSERT_TRUE(person.lock(main, lockedHeight));
        else
            program.stop();
        EXPECT_TRUE(waitUntil([&] { return drive.read(keysFile).find(command) != std::string::npos; }, 30000))
            << drive.read(keysFile);
        program.stop();
    }
}

// Closing the keyboard window never loses a key edit: a key added in the editor, then "in a
// window" unticked: the layout file holds it at once; ticked again, the window shows the key
// (a click on it, locked, types its command into the target).
TEST_F(KeyEditorRoad, AKeyAddedThenTheWindowClosedIsSavedAndThereWhenTheWindowIsBack) {
    const WindowId targetWindow = target.waitReady();
    ASSERT_NE(targetWindow, 0u);
    ASSERT_TRUE(person.ok());
    ASSERT_NE(display, nullptr);
    const QString keysFile = QStringLiteral("CorvaneProduction.CFG/KB_B_Default.CFG");
    const std::string command = "kept by closing";
    start({});
    const unsigned long main = waitForWindow(kCaption, 30000);
    const unsigned long keyboard = waitForWindow("Default", 30000);
    ASSERT_NE(keyboard, 0u);
    ASSERT_TRUE(windowViewable(keyboard, 30000));
    ASSERT_TRUE(windowViewable(main, 30000));
    ASSERT_NO_FATAL_FAILURE(settle({main, keyboard}));
    const int lockedHeight = person.unlock(main, kPassword);
    ASSERT_NE(lockedHeight, 0);
    ASSERT_TRUE(waitUntil([&] { return acceptsFocus(keyboard) && windowViewable(keyboard); }, 30000));
    ASSERT_NO_FATAL_FAILURE(settle({main, keyboard}));
    person.click(keyboard, (151 + 50) * XPerson::kTwipsPerPixel, (65 + 50) * XPerson::kTwipsPerPixel);
    const unsigned long editor = waitForWindow(kEditorCaption, 30000);
    ASSERT_NE(editor, 0u);
    ASSERT_TRUE(windowViewable(editor, 30000));
    ASSERT_NO_FATAL_FAILURE(settle({main, editor}));
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_PAGE_TAB, "Virtual Keyboard Buttons Editor"));
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_PUSH_BUTTON, "Add Button"));
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_TEXT, "String to send if this button is push"));
    ASSERT_TRUE(person.type(command));
    // Looked at once the program has handled the typing.
    ASSERT_TRUE(allCaughtUp(main));
    ASSERT_EQ(drive.read(keysFile).find(command), std::string::npos) << "nothing saved before";

    // "in a window" unticked: the window goes, its layout saved first.
    auto clickInAWindow = [&] {
        QPoint p(-1, -1);
        if (!waitUntil(
                [&] {
                    p = centreOf(program.processId(), kCaption, ATSPI_ROLE_CHECK_BOX, "in a window");
                    return p.x() >= 0;
                },
                30000))
            return false;
        person.click(rootWindow(), p.x() * XPerson::kTwipsPerPixel, p.y() * XPerson::kTwipsPerPixel);
        return true;
    };
    // The editor is closed first (its close box hides it): it may lie over the diagram's box.
    closeWindow(editor);
    ASSERT_TRUE(waitUntil([&] { return !windowViewable(editor); }, 30000));
    ASSERT_TRUE(clickInAWindow());
    EXPECT_TRUE(waitUntil([&] { return drive.read(keysFile).find(command) != std::string::npos; }, 30000))
        << drive.read(keysFile);
    EXPECT_TRUE(waitUntil([&] { return waitForWindow("Default", 100) == 0; }, 30000));

    // Ticked again: the window is back with the key, which types its command once locked.
    ASSERT_TRUE(clickInAWindow());
    const unsigned long back = waitForWindow("Default", 30000);
    ASSERT_NE(back, 0u);
    ASSERT_TRUE(windowViewable(back, 30000));
    ASSERT_TRUE(person.lock(main, lockedHeight));
    ASSERT_TRUE(waitUntil([&] { return !acceptsFocus(back) && windowViewable(back); }, 30000));
    ASSERT_NO_FATAL_FAILURE(settle({main, back}));
    // The target takes the focus and the program's tracker takes it as the last one.
    ASSERT_TRUE(windows.activate(targetWindow));
    ASSERT_TRUE(focusSettledOn(targetWindow, main)) << "the focus is in " << describeWindow(focusedTopLevel());
    const QPoint key = onScreen(back, 20, 20);
    XTestFakeMotionEvent(display, -1, key.x(), key.y(), 0);
    XSync(display, False);
    ASSERT_TRUE(allCaughtUp(main)); // the program has seen the pointer come onto the key
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 50);
    XSync(display, False);
    EXPECT_EQ(target.waitForText(QString::fromStdString(command), 30000), QString::fromStdString(command));
}

TEST_F(KeyEditorRoad, AKeyAddedAndSavedAsTheDefaultLayoutTypesItsCommandAfterARestart) {
    const WindowId targetWindow = target.waitReady();
    ASSERT_NE(targetWindow, 0u);
    ASSERT_TRUE(person.ok());
    ASSERT_NE(display, nullptr);

    // Unlocked: the keyboard window in configuration mode; a click on its key 0 (117 x 104 pixels
    // at 151, 65) brings up the editor with that key selected.
    start({});
    const unsigned long main = waitForWindow(kCaption, 30000);
    const unsigned long first = waitForWindow("Default", 30000);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(windowViewable(first, 30000));
    ASSERT_TRUE(windowViewable(main, 30000));
    ASSERT_NO_FATAL_FAILURE(settle({main, first}));
    EXPECT_FALSE(acceptsFocus(first)); // in use mode a click leaves the focus where it is
    ASSERT_NE(person.unlock(main, kPassword), 0);
    // The keyboard window turns to configuration mode: withdrawn and shown again, now taking the
    // focus. A click before it is back would land on what lies below.
    ASSERT_TRUE(waitUntil([&] { return acceptsFocus(first) && windowViewable(first); }, 30000));
    ASSERT_NO_FATAL_FAILURE(settle({main, first}));
    person.click(first, (151 + 50) * XPerson::kTwipsPerPixel, (65 + 50) * XPerson::kTwipsPerPixel);
    const unsigned long editor = waitForWindow(kEditorCaption, 30000);
    ASSERT_NE(editor, 0u);
    ASSERT_TRUE(windowViewable(editor, 30000));
    ASSERT_NO_FATAL_FAILURE(settle({main, editor}));

    // A new key (a copy of key 0, at the window's top left corner) with a command of its own.
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_PAGE_TAB, "Virtual Keyboard Buttons Editor"));
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_PUSH_BUTTON, "Add Button"));
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_TEXT, "String to send if this button is push"));
    ASSERT_TRUE(person.waitFocused(editor));
    ASSERT_TRUE(person.type("hello"));

    // Saved under a new name, then made the default layout.
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_PAGE_TAB, "General Configuration"));
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_PUSH_BUTTON, "Save Configuration As ..."));
    const unsigned long nameBox = waitForWindow("Enter configuration file name", 30000);
    ASSERT_NE(nameBox, 0u);
    ASSERT_TRUE(windowViewable(nameBox, 30000));
    ASSERT_TRUE(person.waitFocused(nameBox));
    ASSERT_TRUE(person.type("mykeys\r"));
    const unsigned long saved = waitForWindow("Configuration successfully saved !", 30000);
    ASSERT_NE(saved, 0u);
    ASSERT_TRUE(windowViewable(saved, 30000));
    ASSERT_TRUE(person.waitFocused(saved));
    ASSERT_TRUE(person.key("Return"));
    ASSERT_NE(waitForWindow("MYKEYS", 30000), 0u); // the keyboard window's caption follows the name
    ASSERT_TRUE(clickEditor(ATSPI_ROLE_PUSH_BUTTON, "Set as default"));
    ASSERT_TRUE(waitUntil(
        [&] { return drive.read(QStringLiteral("CorvaneProduction.CFG/KB_DEFAULT.CFG")) == "MYKEYS\r\n"; }, 30000));
    EXPECT_NE(drive.read(QStringLiteral("CorvaneProduction.CFG/KB_B_MYKEYS.CFG")).find("hello"), std::string::npos);

    // Restarted locked: the keyboard window opens in use mode with the default layout.
    program.stop();
    start({});
    const unsigned long restarted = waitForWindow(kCaption, 30000);
    const unsigned long keyboard = waitForWindow("MYKEYS", 30000);
    ASSERT_NE(keyboard, 0u);
    ASSERT_TRUE(windowViewable(keyboard, 30000));
    // The start-up ends: nothing of the program takes the focus afterwards.
    ASSERT_NO_FATAL_FAILURE(settle({restarted, keyboard}));
    // The target takes the focus and the program's tracker takes it as the last one.
    ASSERT_TRUE(windows.activate(targetWindow));
    ASSERT_TRUE(focusSettledOn(targetWindow, restarted)) << "the focus is in " << describeWindow(focusedTopLevel());

    // The new key lies at the window's top left corner.
    const QPoint key = onScreen(keyboard, 20, 20);
    XTestFakeMotionEvent(display, -1, key.x(), key.y(), 0);
    XSync(display, False);
    ASSERT_TRUE(allCaughtUp(restarted)); // the program has seen the pointer come onto the key
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 50);
    XSync(display, False);
    EXPECT_EQ(target.waitForText(QStringLiteral("hello"), 30000), QStringLiteral("hello"));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);
}

} // namespace
