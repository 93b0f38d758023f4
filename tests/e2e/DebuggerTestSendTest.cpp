// The debugger panel's test box end to end: the real program, configured with the keyboard
// output on and INP_TARGET_WIN naming the target window, is unlocked with its password; a person
// opens the debugger panel, types a command line into the test box and presses "Send:"; the
// line runs through the pipeline and its result arrives in the target window as keystrokes.
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <gtest/gtest.h>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kPassword = "e2e";

class DebuggerTestSend : public testing::Test {
protected:
    DebuggerTestSend() {
        ConfigFiles files;
        files.controls.setValue("SW_OUTPUT", 1, 3);
        files.controls.setText("INP_TARGET_WIN", "Corvane Target");
        files.controls.setText("INP_PASS_CH", kPassword);
        files.rules = {{"TEST", "pass"}};
        files.writeTo(drive);
        // Not a first use: no first-unlock notice.
        drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
    }
    TempDrive drive;
    TargetProcess target{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window")};
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
};

TEST_F(DebuggerTestSend, TheTestBoxLineIsTypedIntoTheTargetWindow) {
    ASSERT_NE(target.waitReady(), 0u);
    ASSERT_TRUE(program.launch());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown(kCaption);
    ASSERT_NE(main, 0u);

    // Unlock: the window grows to show the diagram.
    ASSERT_NE(person.unlock(main, kPassword), 0);

    // The debugger panel's test box is at 630, 2880 and "Send:" at 15, 2895.
    person.openDebuggerPanel(main);
    person.typeInPanel(main, 630 + 1500, 2880 + 150, "TEST {STRING_LEN[abcd]}-{ASCII:65}");
    person.clickInPanel(main, 15 + 300, 2895 + 140);

    // The rule replaces TEST; the commands run; the line goes to the window the settings name.
    EXPECT_EQ(target.waitForText(QStringLiteral("pass 4-A"), 30000), QStringLiteral("pass 4-A"));
}

} // namespace
