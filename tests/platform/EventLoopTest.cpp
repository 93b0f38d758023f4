// The loop's own rules: a closed wait (the clipboard's, while a pasted character is read) keeps the
// program's posted continuations out and runs them after it, in their order; a wait on another X
// connection while a connection of the program holds the server lets the grab go and is told once
// (on stderr and in the fault log), or stops the program under the tests' variable; a yield inside
// the user's input is told once in the fault log too.
#include "platform/EventLoop.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// The fault log and the grab probe of one test, put back as they were (none) at its end.
struct LoopFaults : testing::Test {
    LoopFaults() {
        unsetenv("CORVANE_NESTED_LOOP_ABORT");
        setLoopFaultLog([this](const std::string& text) { told.push_back(text); });
    }
    ~LoopFaults() override {
        setLoopFaultLog({});
        setServerGrabs({}, {});
        setYieldHook({});
    }
    std::vector<std::string> told;
};

} // namespace

TEST(ClosedWait, ContinuationsThatComeDueInsideRunAfterItInTheOrderPosted) {
    std::vector<std::string> ran;
    runFromLoop(nullptr, [&] { ran.push_back("posted before"); });
    auto context = std::make_unique<QObject>();
    runFromLoop(context.get(), [&] { ran.push_back("its context gone"); });
    {
        const ClosedWait wait;
        QCoreApplication::processEvents();
        runFromLoop(nullptr, [&] { ran.push_back("posted inside"); });
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran.empty()) << "ran inside the wait: " << ran.front();
        context.reset();
    }
    EXPECT_TRUE(ran.empty()) << "ran as the wait ended, before the loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"posted before", "posted inside"}));
}

TEST(ClosedWait, NestedWaitsHoldTheContinuationsUntilTheOutermostEnds) {
    std::vector<std::string> ran;
    {
        const ClosedWait outer;
        {
            const ClosedWait inner;
            runFromLoop(nullptr, [&] { ran.push_back("first"); });
            QCoreApplication::processEvents();
        }
        runFromLoop(nullptr, [&] { ran.push_back("second"); });
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran.empty());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST_F(LoopFaults, AWaitOnAnotherConnectionWhileTheServerIsHeldLetsTheGrabGoAndIsToldOnce) {
    bool held = false;
    int letGo = 0;
    setServerGrabs([&] { return held; }, [&] { held = false, ++letGo; });
    testing::internal::CaptureStderr();
    checkNoServerGrab("the clipboard was read");
    EXPECT_EQ(letGo, 0) << "no grab held: nothing to let go";
    held = true;
    checkNoServerGrab("the clipboard was read");
    EXPECT_FALSE(held);
    held = true;
    yieldToEventLoop();
    EXPECT_FALSE(held);
    EXPECT_EQ(letGo, 2);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "the clipboard was read while a connection of the program held the X server: the grab "
                             "was let go, the display would have frozen";
    EXPECT_EQ(told, std::vector<std::string>{said});
    EXPECT_EQ(err, "selvarin: " + said + "\n");
}

TEST(LoopFaultsDeathTest, UnderTheTestsVariableAWaitOnAnotherConnectionWhileTheServerIsHeldStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setenv("CORVANE_NESTED_LOOP_ABORT", "1", 1);
            setServerGrabs([] { return true; }, [] {});
            yieldToEventLoop();
        },
        "the event loop was run while a connection of the program held the X server");
}

TEST_F(LoopFaults, AYieldInsideTheUserInputIsToldOnceInTheFaultLogToo) {
    setYieldHook([] {});
    const long before = yieldsInsideInputEvents();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QSpontaneKeyEvent::setSpontaneous(&key);
    testing::internal::CaptureStderr();
    {
        const InputEventScope input(&key);
        yieldToEventLoop();
        yieldToEventLoop();
    }
    yieldToEventLoop(); // outside the input: no fault
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(yieldsInsideInputEvents(), before + 2);
    // Told at the first of the program's life only.
    const std::string said = "the event loop was run inside the handling of a click or a key: input may be lost";
    const std::vector<std::string> expected = before == 0 ? std::vector<std::string>{said} : std::vector<std::string>{};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(err, before == 0 ? "selvarin: " + said + "\n" : "");
}
