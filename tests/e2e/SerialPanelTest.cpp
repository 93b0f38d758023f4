// The serial panel end to end, as a new user sets a scanner up: the real program starts with
// no port chosen; the user unlocks, opens the serial panel, types the port number and the speed,
// presses OK (which saves) and locks; the device behind the port (a pseudo-terminal that
// CORVANE_COM7 names) runs at that speed, and a scan it sends is typed into the target window.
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

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kPassword = "e2e";

// Places in the serial panel (twips): the port box at 1650, 390 and, in the serial frame
// (30, 795), the speed box at 90, 315 and OK at 4380, 1920.
constexpr int kPortX = 1650 + 600, kPortY = 390 + 165;
constexpr int kSpeedX = 30 + 90 + 400, kSpeedY = 795 + 315 + 165;
constexpr int kOkX = 30 + 4380 + 630, kOkY = 795 + 1920 + 195;

// The line speed the program set on the port (the pseudo-terminal's settings, read from the
// device side).
speed_t deviceSpeed(const PtyPair& pty) {
    termios t{};
    if (tcgetattr(pty.masterFd(), &t) != 0)
        return 0;
    return cfgetospeed(&t);
}

class SerialPanel : public testing::Test {
protected:
    SerialPanel() {
        ConfigFiles files;
        files.port = "0"; // no port chosen yet
        files.controls.setText("INP_COMMPORT", "0");
        files.controls.setText("INP_COM_CFG_ETX", "13");
        files.controls.setValue("SW_OUTPUT", 1, 3);
        files.controls.setText("INP_TARGET_WIN", "Corvane Target");
        files.controls.setText("INP_PASS_CH", kPassword);
        files.writeTo(drive);
        drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
        QFile::link(QString::fromStdString(pty.slavePath()), link);
    }
    TempDrive drive;
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("com7"));
    PtyPair pty;
    TargetProcess target{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window")};
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};

    // Starts the program (a yield inside a click or a key stops it, as in every test that starts
    // it), unlocks, opens the serial panel and sets port 7 at 19200 there as a user does; the
    // speed box keeps the focus. The main window, 0 when a step failed.
    Window setPortAndSpeed(XPerson& person) {
        if (!pty.ok() || target.waitReady() == 0)
            return 0;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_COM7"), link);
        if (!program.launch({}, env) || !person.ok())
            return 0;
        const Window main = person.waitShown(kCaption);
        if (main == 0)
            return 0;
        lockedHeight = person.unlock(main, kPassword);
        if (lockedHeight == 0)
            return 0;
        person.openSerialPanel(main);
        // The port box holds "0": the user replaces it by 7, then the speed 9600 by 19200.
        if (!person.retypeInPanel(main, kPortX, kPortY, 1, "7"))
            return 0;
        EXPECT_TRUE(waitUntil([&] { return deviceSpeed(pty) == B9600; }, 30000)) << "port 7 opens at 9600";
        if (!person.retypeInPanel(main, kSpeedX, kSpeedY, 4, "19200"))
            return 0;
        EXPECT_TRUE(waitUntil([&] { return deviceSpeed(pty) == B19200; }, 30000))
            << "the port runs at 19200, not at speed code " << deviceSpeed(pty);
        return main;
    }
    // What OK saves: the port line of TOUCHE_REM.CFG and the speed in GENERAL.CFG.
    bool saved() const {
        return drive.read(kRemFile).substr(0, 3) == "7\r\n" &&
               drive.read(kGeneralFile).find("19200") != std::string::npos;
    }
    const QString kRemFile = QStringLiteral("CorvaneProduction.CFG/TOUCHE_REM.CFG");
    const QString kGeneralFile = QStringLiteral("CorvaneProduction.CFG/GENERAL.CFG");
    int lockedHeight = 0;
};

TEST_F(SerialPanel, APortAndSpeedPickedInThePanelReceiveAScanTypedIntoTheTarget) {
    XPerson person;
    const Window main = setPortAndSpeed(person);
    ASSERT_NE(main, 0u);

    // OK closes the panel and saves; a click into the password box locks (and saves again). The
    // files are waited for: the program writes them as it takes the click, which on a busy
    // machine may come after the window has already changed.
    auto saved = [&] { return this->saved(); };
    person.clickInPanel(main, kOkX, kOkY);
    EXPECT_TRUE(waitUntil(saved, 30000)) << "OK did not save: port line " << drive.read(kRemFile).substr(0, 3);
    EXPECT_TRUE(person.lock(main, lockedHeight));
    EXPECT_TRUE(waitUntil(saved, 30000)) << "port line " << drive.read(kRemFile).substr(0, 3);

    // A scan from the device reaches the target window (named in the settings).
    ASSERT_TRUE(pty.write("4006381333931\r"));
    EXPECT_EQ(target.waitForText(QStringLiteral("4006381333931\n"), 30000), QStringLiteral("4006381333931\n"));
}

// A machine so busy that the program takes the click on OK only once both its press and its
// release have come (the program is stopped around the click): the press takes the focus from
// the speed box, which takes its item and reopens the port, and OK still sees its click and
// saves. The saved files are checked before anything else could save them (no lock).
TEST_F(SerialPanel, OkSavesWhenItsPressAndReleaseArriveTogether) {
    XPerson person;
    const Window main = setPortAndSpeed(person);
    ASSERT_NE(main, 0u);
    const pid_t pid = static_cast<pid_t>(program.processId());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    person.click(main, XPerson::kPanelX + kOkX, XPerson::kPanelY + kOkY); // press, release, a person's pause
    pauseMs(50);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(waitUntil([&] { return saved(); }, 30000))
        << "OK did not save: port line " << drive.read(kRemFile).substr(0, 3);
    EXPECT_EQ(program.state(), QProcess::Running) << "the program stopped";
    EXPECT_EQ(deviceSpeed(pty), B19200);
}

} // namespace
