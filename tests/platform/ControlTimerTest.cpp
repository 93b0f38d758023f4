// A timer control with a work test: it sleeps while there is no work, a wake starts it, and it
// stops by itself after the tick that finished the work.
#include "platform/controls/ControlTimer.h"
#include "platform/controls/ControlSet.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;

TEST(ControlTimer, WithAWorkTestItTicksOnlyWhileThereIsWork) {
    ControlSet set;
    Control& control = set.add("TIM_X", Control::Kind::Timer);
    control.setInterval(1);
    int work = 0, ticks = 0;
    ControlTimer timer(control, [&] {
        ++ticks;
        if (work > 0)
            --work;
    });
    timer.setWorkTest([&] { return work > 0; });
    EXPECT_FALSE(timer.running());

    work = 3;
    timer.wake();
    EXPECT_TRUE(timer.running());
    ASSERT_TRUE(test::waitUntil([&] { return !timer.running(); }, 2000));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(work, 0);

    // Work waits while the control is stopped and runs once it starts again.
    control.setInterval(0);
    work = 1;
    timer.wake();
    EXPECT_FALSE(timer.running());
    control.setInterval(1);
    ASSERT_TRUE(test::waitUntil([&] { return work == 0; }, 2000));
    EXPECT_EQ(ticks, 4);
}

// A tick that yields to the event loop: Qt never fires the same timer inside it, unless the timer
// is stopped and started meanwhile (its owner's handler then guards itself).
TEST(ControlTimer, ATickInsideAYieldingTickComesOnlyOnceTheTimerIsStartedAfresh) {
    for (const bool afresh : {false, true}) {
        ControlSet set;
        Control& control = set.add("TIM_X", Control::Kind::Timer);
        control.setInterval(1);
        int depth = 0, deepest = 0, ticks = 0;
        ControlTimer timer(control, [&] {
            ++ticks;
            deepest = std::max(deepest, ++depth);
            if (depth == 1) {
                if (afresh) {
                    control.setEnabled(false);
                    control.setEnabled(true);
                }
                test::waitUntil([&] { return deepest > 1; }, 300); // the tick yields
            }
            --depth;
        });
        ASSERT_TRUE(test::waitUntil([&] { return ticks >= 3; }, 5000));
        EXPECT_EQ(deepest, afresh ? 2 : 1) << afresh;
    }
}
