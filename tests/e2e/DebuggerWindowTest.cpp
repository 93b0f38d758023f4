// The debugger window end to end: the real program, its serial port on a pseudo-terminal, is
// unlocked; a person opens the debugger panel and its large window with the panel's maximise
// button; a line the device sends shows in both debug lists (read through the accessibility
// bus), and a test command typed into the large window's box and sent with Enter arrives typed
// in the target window.
#include "tests/support/Atspi.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kDebugCaption = "Debugger (Corvane Dozedezo)";
const std::string kPassword = "e2e";

bool holds(const std::vector<std::string>& items, const std::string& text) {
    for (const std::string& item : items)
        if (item.find(text) != std::string::npos)
            return true;
    return false;
}

class DebuggerWindowRoad : public testing::Test {
protected:
    DebuggerWindowRoad() {
        ConfigFiles files;
        files.port = "1";
        files.controls.setText("INP_COMMPORT", "1");
        files.controls.setText("INP_COM_CFG_ETX", "13");
        files.controls.setValue("SW_OUTPUT", 1, 3);
        files.controls.setText("INP_TARGET_WIN", "Corvane Target");
        files.controls.setText("INP_PASS_CH", kPassword);
        files.writeTo(drive);
        // Not a first use: no first-unlock notice.
        drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
        QFile::link(QString::fromStdString(pty.slavePath()), link);
        atspi_init();
    }
    TempDrive drive;
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("com1"));
    PtyPair pty;
    TargetProcess target{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window")};
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
};

TEST_F(DebuggerWindowRoad, DeviceLinesShowInBothListsAndTheLargeBoxSends) {
    ASSERT_NE(target.waitReady(), 0u);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_COM1"), link);
    ASSERT_TRUE(program.launch({}, env));
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown(kCaption);
    ASSERT_NE(main, 0u);

    // Unlock: the window grows to show the diagram.
    ASSERT_NE(person.unlock(main, kPassword), 0);
    ASSERT_TRUE(allCaughtUp(main)); // the diagram is laid out

    // The debugger panel's maximise button is at 5400, 75 (255 x 210), clicked once the program
    // has opened the panel.
    person.openDebuggerPanel(main);
    ASSERT_TRUE(allCaughtUp(main));
    person.clickInPanel(main, 5400 + 127, 75 + 105);
    const Window big = waitForWindow(kDebugCaption, 30000);
    ASSERT_NE(big, 0u);
    // Managed, and the program through with its showing (its list among what it set up).
    const std::string settled = settleWindows({big});
    ASSERT_TRUE(settled.empty()) << settled;

    // A line from the device: in the main list and in the large window's list.
    pty.write("LINE42\r");
    ASSERT_TRUE(waitUntil(
        [&] {
            return holds(listItemsOf(program.processId(), kCaption), "LINE42") &&
                   holds(listItemsOf(program.processId(), kDebugCaption), "LINE42");
        },
        30000));
    // The line's end character arrives as Enter.
    ASSERT_EQ(target.waitForText(QStringLiteral("LINE42\n"), 30000), QStringLiteral("LINE42\n"));

    // The large window's test box sits in its bottom panel (1230 high) at 1275, 60.
    const int heightTwips = person.windowHeight(big) * XPerson::kTwipsPerPixel;
    person.clickAndType(big, 1275 + 1500, heightTwips - 1230 + 60 + 150, "BIG {ASCII:66}\r");
    EXPECT_EQ(target.waitForText(QStringLiteral("LINE42\nBIG B"), 30000), QStringLiteral("LINE42\nBIG B"));
}

} // namespace
