// Scans and the program's own windows, end to end: the real program (on a desktop without a
// tray, so its main window stays shown), a device on a pseudo-terminal and the real target
// window. The main window shows at the start without taking the focus from the target, so the
// first scans arrive; while the main window has the focus, scans wait (the top band's mark says
// so) and are typed, in order, once the person clicks back into the target window.
#include "tests/support/Atspi.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    person.click(road.target().window(), 3750, 4200);
    EXPECT_EQ(road.target().waitForText(QStringLiteral("one\ntwo\nthree\n"), 30000),
              QStringLiteral("one\ntwo\nthree\n"));
    EXPECT_TRUE(waitUntil([&] { return !markShown(road.programPid()); }, 30000)) << "the mark stayed";
}

} // namespace
