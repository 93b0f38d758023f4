// A window the program places stays whole on a 1280 x 1024 screen.
#include "platform/ScreenFit.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(ScreenFit, AFrameIsMovedBackWholeOntoTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    struct Case {
        const char* name;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {"fits", QRect(100, 100, 400, 300), QPoint(100, 100)},
        {"past the bottom (help below the main window)", QRect(10, 700, 600, 500), QPoint(10, 524)},
        {"past the right", QRect(1000, 50, 400, 300), QPoint(880, 50)},
        {"above and left of the screen", QRect(-30, -20, 400, 300), QPoint(0, 0)},
        {"taller than the screen keeps its top on it", QRect(50, 200, 400, 1200), QPoint(50, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedPosition(c.frame, screen), c.expected) << c.name;
}
