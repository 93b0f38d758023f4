// The mouse position window: screen and window values in twips from a scripted pointer.
#include "keys/MousePositionWindow.h"
#include "pipeline/ProgramState.h"
#include "platform/qt/OwnWindows.h"
#include "tests/support/FakeMouse.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

TEST(MousePositionWindowTest, ShowsThePointerOnTheScreenAndRelativeToTheTarget) {
    FakeMouse mouse;
    ProgramState state;
    OwnWindows own;
    MousePositionWindow window(mouse, state, own);
    EXPECT_EQ(window.windowTitle(), "Mouse Position");
    window.showOnTop();
    EXPECT_TRUE(own.contains(window.winId()));
    state.TARGET_WIN_X = 1500; // target window at pixel 100, 200
    state.TARGET_WIN_Y = 3000;
    struct Case {
        CursorPoint pointer;
        const char *scrX, *scrY, *winX, *winY;
    } cases[] = {
        {{100, 200}, "1500", "3000", "0", "0"},
        {{90, 150}, "1350", "2250", "-150", "-750"},
        {{-20, 5}, "-300", "75", "-1800", "-2925"}, // a monitor left of the primary one
    };
    ControlSet& c = window.controls();
    for (const Case& k : cases) {
        mouse.position = k.pointer;
        window.TIM_MOUSE_POS_Timer();
        EXPECT_EQ(c.text("AFF_POS_SCR", 0), k.scrX);
        EXPECT_EQ(c.text("AFF_POS_SCR", 1), k.scrY);
        EXPECT_EQ(c.text("AFF_POS_WIN", 0), k.winX);
        EXPECT_EQ(c.text("AFF_POS_WIN", 1), k.winY);
    }
    // The target moves: the window values change, the screen values not.
    state.TARGET_WIN_X = 0;
    window.TIM_MOUSE_POS_Timer();
    EXPECT_EQ(c.text("AFF_POS_SCR", 0), "-300");
    EXPECT_EQ(c.text("AFF_POS_WIN", 0), "-300");
    // Hidden: nothing is updated.
    window.hide();
    mouse.position = {1, 1};
    window.TIM_MOUSE_POS_Timer();
    EXPECT_EQ(c.text("AFF_POS_SCR", 0), "-300");
}
