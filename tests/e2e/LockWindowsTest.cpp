// The lock closes the windows that change the configuration or run commands: the real program,
// a TCP server with the questionnaire on, is unlocked; a person opens the questionnaire window
// from the TCP panel, and the data-filtering and debugger windows with their panels' maximise
// buttons; a click into the password box locks, and the three windows go, so nothing can be
// added to the rules, no prompt edited and no test command sent until the next unlock. Unlocked
// again, the debugger window opens as before.
#include "channels/TelnetQuestionnaire.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <QPasswordDigestor>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The configuration: the password, a TCP server with the questionnaire switched on, and the
// record of an earlier unlock (no first-unlock notice).
void writeConfiguration(const TempDrive& drive, const std::string& password, const std::string& exitWord = {}) {
    ConfigFiles files;
    files.controls.setText("INP_PASS_CH", password);
    if (!exitWord.empty())
        files.controls.setText("INP_PASS_CH_END", exitWord);
    files.controls.setText("INP_IP_TCP", "127.0.0.1");
    files.controls.setText("INP_IP_PORT", std::to_string(freePort()));
    files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
    MainControls main;
    main.setValue("SW_Telnet_Qst", 1);
    FakeClock clock;
    files.otherFiles.emplace_back("TELNET_QUESTIONS.CFG",
                                  TelnetQuestionnaire(main, clock, nullptr, nullptr).fileText());
    files.writeTo(drive);
    drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
}

// A stored hash of the word at the most rounds the program accepts (a check of it takes seconds
// on a busy machine), as a newer version would write it.
std::string slowHash(const std::string& word) {
    const QByteArray salt = QByteArray::fromBase64("AQIDBAUGBwgJCgsMDQ4PEA==");
    const int rounds = 1000000;
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                              QByteArray::fromStdString(word), salt, rounds, 32);
    return "$pbkdf2-sha256$" + std::to_string(rounds) + "$" + salt.toBase64().toStdString() + "$" +
           key.toBase64().toStdString();
}

} // namespace

// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kDebugCaption = "Debugger (Corvane Dozedezo)";
const std::string kFilteringCaption = "Data Filtering Configuration";
const std::string kQuestionsCaption = TelnetQuestionnaire::kCaption;
const std::string kPassword = "e2e";

// Moves a window out of the main window's way (above it or below it, where the screen has room),
// then gives the main window the focus again with a click on its title bar.
void moveAside(XPerson& person, Window main, Window w, int x) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const auto [mainX, mainY] = person.onScreen(main, 0, 0);
    (void)mainX;
    XMoveWindow(display, w, x, mainY > 400 ? 0 : 640);
    XSync(display, False);
    XCloseDisplay(display);
    // The window manager has moved it, and the program has handled the move.
    EXPECT_TRUE(allCaughtUp(main));
    person.click(main, 6000, -150);
    EXPECT_TRUE(allCaughtUp(main));
}

class LockWindows : public testing::Test {
protected:
    LockWindows() { writeConfiguration(drive, kPassword); }
    // Opens a window with a click, once the program has handled the clicks before (the one that
    // opened the panel the button lies on), and waits until it shows; 0 when it does not.
    Window open(XPerson& person, Window main, int xTwips, int yTwips, const std::string& title) {
        if (!allCaughtUp(main))
            return 0;
        person.click(main, xTwips, yTwips);
        return waitForViewableWindow(title, 30000);
    }
    TempDrive drive;
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
};

TEST_F(LockWindows, LockingClosesTheDetachedWindowsAndTheQuestionnaire) {
    ASSERT_TRUE(program.launch());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown(kCaption);
    ASSERT_NE(main, 0u);
    const int lockedHeight = person.unlock(main, kPassword);
    ASSERT_NE(lockedHeight, 0);
    ASSERT_TRUE(allCaughtUp(main)); // the diagram is laid out

    // The TCP panel (its button on the diagram at 9450, 2600), then its "Question(s)" button at
    // 2400, 1620 (1300 x 390) of the panel.
    person.click(main, XPerson::kDiagramX + 9450, XPerson::kDiagramY + 2600);
    const Window questions =
        open(person, main, XPerson::kPanelX + 2400 + 650, XPerson::kPanelY + 1620 + 195, kQuestionsCaption);
    ASSERT_NE(questions, 0u);
    moveAside(person, main, questions, 0);

    // The filtering panel (its button at 750, 1350 of the diagram), then its maximise button at
    // 5400, 75 of the panel; the debugger panel and its maximise button at the same place.
    person.click(main, XPerson::kDiagramX + 750, XPerson::kDiagramY + 1350);
    const Window filtering =
        open(person, main, XPerson::kPanelX + 5400 + 127, XPerson::kPanelY + 75 + 105, kFilteringCaption);
    ASSERT_NE(filtering, 0u);
    moveAside(person, main, filtering, 520);
    person.openDebuggerPanel(main);
    const Window debugger =
        open(person, main, XPerson::kPanelX + 5400 + 127, XPerson::kPanelY + 75 + 105, kDebugCaption);
    ASSERT_NE(debugger, 0u);
    moveAside(person, main, debugger, 1000);

    // A click into the password box locks: the three windows go.
    ASSERT_TRUE(person.lock(main, lockedHeight));
    EXPECT_TRUE(waitUntil([&] { return !windowViewable(questions); }, 30000)) << "the questionnaire window stays";
    EXPECT_TRUE(waitUntil([&] { return !windowViewable(filtering); }, 30000)) << "the data-filtering window stays";
    EXPECT_TRUE(waitUntil([&] { return !windowViewable(debugger); }, 30000)) << "the debugger window stays";
    EXPECT_EQ(waitForViewableWindow(kDebugCaption, 1000), 0u);
    EXPECT_EQ(waitForViewableWindow(kFilteringCaption, 1000), 0u);
    EXPECT_EQ(waitForViewableWindow(kQuestionsCaption, 1000), 0u);

    // Unlocked again, the debugger window opens from its panel as before.
    ASSERT_NE(person.unlock(main, kPassword), 0);
    person.openDebuggerPanel(main);
    EXPECT_NE(open(person, main, XPerson::kPanelX + 5400 + 127, XPerson::kPanelY + 75 + 105, kDebugCaption), 0u);
}

// The exit word typed over the text that unlocked (selected, then typed in its place): the first
// key locks, and the program ends once the word is whole and the typing pauses, as it does
// typed into a locked box. A slow machine checks the words at the pause, never at each key.
TEST_F(LockWindows, TheExitWordTypedOverTheUnlockTextEndsTheProgram) {
    ASSERT_TRUE(program.launch());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown(kCaption);
    ASSERT_NE(main, 0u);
    const int lockedHeight = person.unlock(main, kPassword);
    ASSERT_NE(lockedHeight, 0);
    ASSERT_TRUE(person.waitFocused(main));
    ASSERT_TRUE(person.chord("Control_L", "a"));
    ASSERT_TRUE(person.type("qox"));
    EXPECT_TRUE(program.waitForFinished(30000)) << "the exit word did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// The stored words at the most rounds a hash may hold (the configuration, exit and master words):
// the start learns what two of them hold (a check each), and every pause in the box (here each
// ended with Enter, each text a new one) asks a check of three. With a check under way and others
// given, SIGTERM ends the program within its five seconds, cleanly: the checks not begun are
// dropped, the one under way is not waited for.
TEST_F(LockWindows, TheEndDoesNotWaitForThePasswordChecksGiven) {
    writeConfiguration(drive, slowHash("E2E"), slowHash("BYE"));
    drive.write(QStringLiteral("CVMASTERPWD.TXT"), slowHash("BOSS") + "\r\n");
    ASSERT_TRUE(program.launch());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown(kCaption);
    ASSERT_NE(main, 0u);
    person.click(main, XPerson::kPasswordBoxX, XPerson::kPasswordBoxY);
    ASSERT_TRUE(person.waitFocused(main));
    for (const char* letter : {"w", "x", "y", "z", "q", "j"}) {
        ASSERT_TRUE(person.type(letter));
        ASSERT_TRUE(person.key("Return"));
    }
    ASSERT_TRUE(allCaughtUp(main)); // every key handled: the checks are given
    QElapsedTimer sinceTerm;
    sinceTerm.start();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program never ended";
    const qint64 took = sinceTerm.elapsed();
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(took));
    EXPECT_LT(took, 5000) << "the end waited for the password checks";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
