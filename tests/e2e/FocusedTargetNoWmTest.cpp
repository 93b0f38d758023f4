// The one focus the keys follow without a window manager: the focused window's top-level window
// (the root's child), PointerRoot standing for the top-level window under the pointer; the key
// synthesis's check that the focus still leads to a window named before asks the same rule.
#include "platform/x11/X11FocusedTarget.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace corvane;
using namespace corvane::test;

TEST(FocusedTargetNoWm, TheFocusIsTakenToTheTopLevelWindowAndPointerRootToTheOneUnderThePointer) {
    TargetProcess a(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"), QStringLiteral("Window A"));
    const unsigned long windowA = a.waitReady();
    ASSERT_NE(windowA, 0u);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const Window root = DefaultRootWindow(d);
    const Window inner = XCreateSimpleWindow(d, windowA, 5, 5, 30, 30, 0, 0, 0);
    XMapWindow(d, inner);
    XSync(d, False);
    int ax = 0, ay = 0;
    Window child = 0;
    XTranslateCoordinates(d, windowA, root, 20, 20, &ax, &ay, &child);
    const int rx = DisplayWidth(d, DefaultScreen(d)) - 2, ry = DisplayHeight(d, DefaultScreen(d)) - 2;
    auto focus = [&](Window w) {
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
    };
    auto pointerTo = [&](int x, int y) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSync(d, False);
    };
    X11FocusedTarget focused;
    ASSERT_TRUE(focused.connected());
    struct Case {
        const char* name;
        std::function<void()> set;
        unsigned long client;
    } cases[] = {
        {"the top-level window", [&] { focus(windowA); }, windowA},
        {"a window inside it", [&] { focus(inner); }, windowA},
        {"the root", [&] { focus(root); }, 0},
        {"no window", [&] { focus(None); }, 0},
        {"PointerRoot, the pointer over the window",
         [&] {
             pointerTo(ax, ay);
             focus(PointerRoot);
         },
         windowA},
        {"PointerRoot, the pointer over the root",
         [&] {
             pointerTo(rx, ry);
             focus(PointerRoot);
         },
         0},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(focused.focusedClient(), c.client) << c.name;
        // The key synthesis's check before a batch for window A (on its own connection, here the
        // test's): the same answer, and one request where the focus is on A itself.
        const unsigned long requestsBefore = XNextRequest(d);
        EXPECT_EQ(x11FocusLeadsTo(d, windowA), c.client == windowA) << c.name;
        if (std::string(c.name) == "the top-level window") {
            EXPECT_EQ(XNextRequest(d) - requestsBefore, 1u) << c.name;
        }
    }
    EXPECT_FALSE(x11FocusLeadsTo(d, 0)) << "no window named";
    XCloseDisplay(d);
}
