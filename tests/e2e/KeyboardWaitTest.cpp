// Scans and the program's own windows, end to end: the real program (on a desktop without a
// tray, so its main window stays shown), a device on a pseudo-terminal and the real target
// window. The main window shows at the start without taking the focus from the target, so the
// first scans arrive; while the main window has the focus, scans wait (the top band's mark says
// so) and are typed, in order, once the person clicks back into the target window. The same
// holds for the program's dialogs: a scan while the password editor asks its question waits, and
// neither its digits nor its Enter reach the question.
#include "tests/support/Atspi.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kWaiting = "Keys waiting: click the target window";

// Not a first start: the main window is shown only for want of a tray.
void notAFirstStart(ConfigFiles& files) {
    files.otherFiles.push_back({"PASSWORD.TAG", "01-02-2024 10:00:00\r\n"});
}

// The configuration password's line in GENERAL.CFG.
std::string passwordLine(const SerialRoad& road) {
    const std::string file = road.drive().read(QStringLiteral("CorvaneProduction.CFG/GENERAL.CFG"));
    size_t at = 0;
    for (int line = 1; line < 20; ++line) {
        at = file.find("\r\n", at);
        if (at == std::string::npos)
            return {};
        at += 2;
    }
    return file.substr(at, file.find("\r\n", at) - at);
}

// A window's frame on the screen, for failure messages.
std::string placeText(unsigned long window) {
    const std::optional<FramePlace> f = framePlace(window);
    return f ? std::to_string(f->left) + "," + std::to_string(f->top) + " - " + std::to_string(f->right) + "," +
                   std::to_string(f->bottom)
             : std::string("no frame");
}

bool markShown(qint64 pid) {
    const std::vector<std::string> labels = labelsOf(pid);
    return std::find(labels.begin(), labels.end(), kWaiting) != labels.end();
}

TEST(KeyboardWait, TheFirstScanAfterTheStartReachesTheWindowThatHadTheFocus) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", notAFirstStart);
    const unsigned long main = road.launch();
    ASSERT_NE(main, 0u) << "the main window was not shown";
    ASSERT_TRUE(road.device().write("first\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("first\n"), 30000), QStringLiteral("first\n"));
    EXPECT_EQ(activeWindow(), road.target().window()) << "the program took the focus at its start";
}

TEST(KeyboardWait, ScansWaitWhileTheMainWindowHasTheFocusAndAreTypedInOrderOnceTheTargetHasIt) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", notAFirstStart);
    ASSERT_TRUE(road.start());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown("Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(road.device().write("one\r"));
    ASSERT_EQ(road.target().waitForText(QStringLiteral("one\n"), 30000), QStringLiteral("one\n"));

    // The person clicks into the main window's top band (left of the password box).
    person.click(main, 450, 150);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == main; }, 10000)) << "the main window did not get the focus";
    ASSERT_TRUE(road.device().write("two\r"));
    ASSERT_TRUE(road.device().write("three\r"));
    EXPECT_TRUE(waitUntil([&] { return markShown(road.programPid()); }, 30000)) << "no mark in the top band";
    // Both lines have had time to pass the pipeline; neither was typed into the main window
    // nor anywhere else.
    road.target().poll(1500);
    EXPECT_EQ(road.target().text(), QStringLiteral("one\n"));

    // Back into the target window (below its text, so that the caret stays at the end): the
    // waiting lines arrive, in order, and the mark goes.
    const Window target = road.target().window();
    person.click(target, 3750, 4200);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == target; }, 10000))
        << "the click did not give the target the focus: " << placeText(target) << ", main window " << placeText(main);
    EXPECT_EQ(road.target().waitForText(QStringLiteral("one\ntwo\nthree\n"), 30000),
              QStringLiteral("one\ntwo\nthree\n"))
        << "active window " << activeWindow() << ", target " << target << ", main " << main;
    EXPECT_TRUE(waitUntil([&] { return !markShown(road.programPid()); }, 30000)) << "the mark stayed";
}

TEST(KeyboardWait, AScanWaitsWhileThePasswordEditorAsksAndNeverAnswersTheQuestion) {
    atspi_init();
    const std::string password = "e2e";
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        notAFirstStart(files);
        files.controls.setText("INP_PASS_CH", password);
    });
    ASSERT_TRUE(road.start());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown("Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S");
    ASSERT_NE(main, 0u);
    ASSERT_NE(person.unlock(main, password), 0) << "the configuration did not unlock";

    // The password editor (the diagram's top left button) asks for the configuration password.
    person.click(main, XPerson::kDiagramX + 1080, XPerson::kDiagramY + 200);
    const Window question = waitForViewableWindow("Password", 30000);
    ASSERT_NE(question, 0u) << "the password editor asked nothing";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == question; }, 10000)) << "the question has no focus";
    const std::string before = passwordLine(road);
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(road.device().write("4006381330123\r"));
    EXPECT_TRUE(waitUntil([&] { return markShown(road.programPid()); }, 30000)) << "no mark in the top band";
    road.target().poll(1500);
    // Its Enter would have answered the question (and the exit password's question followed).
    EXPECT_TRUE(windowViewable(question)) << "the scan answered the question";
    EXPECT_EQ(activeWindow(), question);
    EXPECT_EQ(road.target().text(), QString());

    // The person cancels both questions: the password is the one it was.
    ASSERT_TRUE(person.key("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !windowViewable(question); }, 10000));
    const Window exitQuestion = waitForViewableWindow("Password", 30000);
    ASSERT_NE(exitQuestion, 0u);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == exitQuestion; }, 10000));
    ASSERT_TRUE(person.key("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !windowViewable(exitQuestion); }, 10000));
    EXPECT_EQ(waitForViewableWindow("Password", 1000), 0u) << "another question followed";
    EXPECT_EQ(passwordLine(road), before) << "the scan became the configuration password";

    // In the target window the scan arrives once it has the focus. The unlocked main window stays
    // above every other window and may cover the whole target, so the person brings the target
    // forward through the window manager (as from a task bar) instead of clicking it.
    const Window target = road.target().window();
    activateWindow(target);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == target; }, 10000))
        << "the target did not get the focus: " << placeText(target) << ", main window " << placeText(main);
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381330123\n"), 30000), QStringLiteral("4006381330123\n"))
        << "active window " << activeWindow() << ", target " << target << ", main " << main;
}

// The person works in the main window, then clicks into the target while the program is busy
// for a moment (stopped here): a scan that asks a question and brings its answer with it comes
// before the program has heard of the click. When the question closes, the focus goes back to
// the target, where the person is, not to the main window the program still counted focused:
// the line and the next scan are typed there without a click.
TEST(KeyboardWait, AQuestionAskedRightAfterThePersonWentToTheTargetLeavesTheFocusThere) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [](ConfigFiles& files) {
        notAFirstStart(files);
        files.rules = {{"LOT", "LOT:{INPUT_BOX[Scan the lot number,Lot]}"}};
    });
    ASSERT_TRUE(road.start());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown("Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S");
    ASSERT_NE(main, 0u);
    // Into the main window's top band (left of the password box); the program has taken it in.
    person.click(main, 450, 150);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == main && inputFocusIn(main); }, 10000));
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    EXPECT_EQ(syncWithClient(d, main, std::chrono::seconds(30)), ClientSync::Answered);
    XCloseDisplay(d);

    const Window target = road.target().window();
    {
        const StoppedProcess busy(road.programPid());
        ASSERT_TRUE(busy.ok());
        ASSERT_TRUE(focusOn(target)) << "the target did not get the focus";
        ASSERT_TRUE(road.device().write("LOT\rL4711\rNEXT\r"));
    }
    EXPECT_EQ(road.target().waitForText(QStringLiteral("LOT:L4711\nNEXT\n"), 30000).toStdString(), "LOT:L4711\nNEXT\n");
    EXPECT_EQ(waitForViewableWindow("Lot", 0), 0u) << "the question is still open";
    EXPECT_TRUE(syncWithWindowManager());
    EXPECT_EQ(focusedTopLevel(), target) << "the focus is in " << describeWindow(focusedTopLevel());
}

// The exit password's question follows the configuration password's; as the first closes, the
// window manager passes the focus through the target, no window and the main window while the
// second is built. Here the test holds the X input focus on the target for 50 ms right after the
// first question goes: a scan written while the first question was open stays waiting through
// both (the second question still open with an empty field, the exit password unchanged), and
// is typed into the target once it has the focus. Ten times in one start.
TEST(KeyboardWait, AScanWaitsThroughBothQuestionsOfThePasswordEditorWhateverTheFocusDoesBetweenThem) {
    atspi_init();
    const std::string password = "e2e";
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        notAFirstStart(files);
        files.controls.setText("INP_PASS_CH", password);
    });
    ASSERT_TRUE(road.start());
    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = person.waitShown("Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S");
    ASSERT_NE(main, 0u);
    ASSERT_NE(person.unlock(main, password), 0) << "the configuration did not unlock";
    const Window target = road.target().window();
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    const auto generalCfg = [&] { return road.drive().read(QStringLiteral("CorvaneProduction.CFG/GENERAL.CFG")); };
    QString typed;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string scan = "40063813301" + std::to_string(10 + round);
        const std::string before = generalCfg();
        person.click(main, XPerson::kDiagramX + 1080, XPerson::kDiagramY + 200);
        const Window first = waitForViewableWindow("Password", 30000);
        ASSERT_NE(first, 0u) << "the password editor asked nothing";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == first; }, 10000)) << "the question has no focus";
        ASSERT_TRUE(road.device().write(scan + "\r"));
        ASSERT_TRUE(waitUntil([&] { return markShown(road.programPid()); }, 30000)) << "no mark in the top band";

        // Escape, and at once the focus on the target for 50 ms, as the window manager gives it.
        XTestFakeKeyEvent(d, escape, True, CurrentTime);
        XTestFakeKeyEvent(d, escape, False, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(waitUntil([&] { return !windowViewable(first); }, 10000));
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 50) {
            XSetInputFocus(d, target, RevertToPointerRoot, CurrentTime);
            XSync(d, False);
            pauseMs(5);
        }
        const Window second = waitForViewableWindow("Password", 30000);
        ASSERT_NE(second, 0u) << "the exit password's question did not follow";
        road.target().poll(1000);
        EXPECT_EQ(road.target().text().toStdString(), typed.toStdString())
            << "the scan was typed while the questions were asked";
        EXPECT_TRUE(windowViewable(second)) << "the scan answered the second question";
        // The question's window is listed on the accessibility bus a while after it shows.
        std::vector<int> fields;
        EXPECT_TRUE(waitUntil(
            [&] {
                fields = fieldLengthsOf(road.programPid(), "Password");
                return !fields.empty();
            },
            30000))
            << "the second question's field is not listed";
        EXPECT_EQ(fields, std::vector<int>{0}) << "the second question's field is not empty";
        // The person clicks the question (the window manager may have left the focus where the
        // test put it) and cancels it.
        activateWindow(second);
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == second; }, 10000));
        ASSERT_TRUE(person.key("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !windowViewable(second); }, 10000));
        EXPECT_EQ(generalCfg(), before) << "the scan became a password";

        // The target gets the focus (through the window manager: the unlocked main window may
        // cover it): the scan arrives there, once.
        activateWindow(target);
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == target; }, 10000));
        typed += QString::fromStdString(scan) + QLatin1Char('\n');
        EXPECT_EQ(road.target().waitForText(typed, 30000).toStdString(), typed.toStdString());
        if (HasFailure())
            break;
    }
    XCloseDisplay(d);
}

} // namespace
