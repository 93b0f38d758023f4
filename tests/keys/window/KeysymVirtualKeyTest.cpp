// The virtual-key codes the key state gives X keys: letters by their capital, digits, keypad,
// function keys, modifiers left and right, and the punctuation keys of a US keyboard.
#include "platform/x11/X11KeyState.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

using corvane::X11KeyState;

TEST(KeysymVirtualKey, KeysOfTheKeyboardGiveTheirCodes) {
    struct Case {
        unsigned long keysym;
        int vk;
    } cases[] = {
        {XK_a, 'A'},
        {XK_z, 'Z'},
        {XK_Q, 'Q'},
        {XK_0, '0'},
        {XK_9, '9'},
        {XK_KP_0, 96},
        {XK_KP_9, 105},
        {XK_KP_Multiply, 106},
        {XK_KP_Add, 107},
        {XK_KP_Separator, 108},
        {XK_KP_Subtract, 109},
        {XK_KP_Decimal, 110},
        {XK_KP_Divide, 111},
        {XK_KP_Enter, 13},
        {XK_KP_Home, 36},
        {XK_F1, 112},
        {XK_F12, 123},
        {XK_F13, 124},
        {XK_F24, 135},
        {XK_BackSpace, 8},
        {XK_Tab, 9},
        {XK_Return, 13},
        {XK_Pause, 19},
        {XK_Caps_Lock, 20},
        {XK_Escape, 27},
        {XK_space, 32},
        {XK_Prior, 33},
        {XK_Next, 34},
        {XK_End, 35},
        {XK_Home, 36},
        {XK_Left, 37},
        {XK_Up, 38},
        {XK_Right, 39},
        {XK_Down, 40},
        {XK_Print, 44},
        {XK_Insert, 45},
        {XK_Delete, 46},
        {XK_Super_L, 91},
        {XK_Super_R, 92},
        {XK_Num_Lock, 144},
        {XK_Scroll_Lock, 145},
        {XK_Shift_L, 160},
        {XK_Shift_R, 161},
        {XK_Control_L, 162},
        {XK_Control_R, 163},
        {XK_Alt_L, 164},
        {XK_Alt_R, 165},
        {XK_semicolon, 186},
        {XK_equal, 187},
        {XK_comma, 188},
        {XK_minus, 189},
        {XK_period, 190},
        {XK_slash, 191},
        {XK_grave, 192},
        {XK_bracketleft, 219},
        {XK_backslash, 220},
        {XK_bracketright, 221},
        {XK_apostrophe, 222},
        {XK_less, 226},
        {XK_eacute, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11KeyState::virtualKeyOfKeysym(c.keysym), c.vk) << std::hex << c.keysym;
}
