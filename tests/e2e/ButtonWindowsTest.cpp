// On-screen buttons end to end: the real program, started locked with a button set of its
// instance folder, floats its buttons over a real target window under openbox; a person clicks
// them with the real pointer (XTest) while the target has the focus. The commands arrive typed
// in the target, which keeps the focus; a button with press and release sections types both.
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";

// A record of the button-set file: text, command, left and top in pixels, 100 x 66 pixels.
std::string record(int number, const std::string& text, const std::string& command, int xPx, int yPx) {
    const std::string s(1, static_cast<char>(251));
    char no[8];
    std::snprintf(no, sizeof no, "%03d", number);
    return std::string(no) + s + text + s + command + s + std::to_string(xPx * 15) + s + std::to_string(yPx * 15) + s +
           "1500" + s + "1000" + s + "" + s + "16777215" + s + "Sans" + s + "1" + s + "0" + s + "Sans" + s + "10" + s +
           "0" + s + "0" + s + "" + s + "0" + s + "" + "\r\n";
}

class ButtonWindows : public testing::Test {
protected:
    ButtonWindows() {
        ConfigFiles files;
        files.controls.setValue("SW_OUTPUT", 1, 3); // keyboard output on
        files.writeTo(drive);
        drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
        drive.write(QStringLiteral("CorvaneProduction.CFG/DEFAULT_BUTTONS.CFG"),
                    record(0, "Type", "abc", 300, 300) + record(1, "Hold", "{*P}x{*P}{*R}y{*R}", 500, 300) +
                        record(2, "Release", "{*R}z{*R}", 700, 300));
    }
    TempDrive drive;
    TargetProcess target{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window")};
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
    X11WindowSystem windows;
};

TEST_F(ButtonWindows, ClicksOnTheButtonsTypeTheirCommandsIntoTheFocusedTarget) {
    const WindowId targetWindow = target.waitReady();
    ASSERT_NE(targetWindow, 0u);
    ASSERT_TRUE(program.launch());
    const unsigned long mainWindow = waitForViewableWindow(kCaption, 30000);
    ASSERT_NE(mainWindow, 0u);
    // The buttons are laid out for run mode: three windows titled "RUN".
    std::vector<unsigned long> shown{mainWindow};
    ASSERT_TRUE(waitUntil(
        [&] {
            shown.resize(1);
            for (const TopLevelWindow& w : windows.topLevelWindows())
                if (w.title == "RUN" && windowViewable(w.id))
                    shown.push_back(w.id);
            return shown.size() == 4;
        },
        30000));
    // The program and the window manager are done with its start, however slow the machine: no
    // window of its start takes the focus from the target later.
    const std::string settled = settleWindows(shown);
    ASSERT_TRUE(settled.empty()) << settled;
    ASSERT_TRUE(windows.activate(targetWindow));
    // The program's tracker has taken the target as the last one.
    ASSERT_TRUE(focusSettledOn(targetWindow, mainWindow)) << "the focus is in " << describeWindow(focusedTopLevel());
    XPerson person;
    ASSERT_TRUE(person.ok());
    // A click types the command; the target keeps the focus (looked at once the window manager
    // and the program have handled the press).
    person.moveTo(300 + 50, 300 + 33);
    person.button(true);
    ASSERT_TRUE(allCaughtUp(mainWindow));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);
    person.button(false);
    EXPECT_EQ(target.waitForText(QStringLiteral("abc"), 30000), QStringLiteral("abc"));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);

    // Held down: the press section; let go: the release section.
    person.moveTo(500 + 50, 300 + 33);
    person.button(true);
    EXPECT_EQ(target.waitForText(QStringLiteral("abcx"), 30000), QStringLiteral("abcx"));
    // Let go once the program is through with the press.
    ASSERT_TRUE(allCaughtUp(mainWindow));
    person.button(false);
    EXPECT_EQ(target.waitForText(QStringLiteral("abcxy"), 30000), QStringLiteral("abcxy"));

    // A button that only runs on the release: while it is held the target still has the focus.
    person.moveTo(700 + 50, 300 + 33);
    person.button(true);
    ASSERT_TRUE(allCaughtUp(mainWindow));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);
    person.button(false);
    EXPECT_EQ(target.waitForText(QStringLiteral("abcxyz"), 30000), QStringLiteral("abcxyz"));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);
}

} // namespace
