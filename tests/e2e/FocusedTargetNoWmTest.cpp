// The one focus the keys follow without a window manager: the focused window's top-level window
// (the root's child), PointerRoot standing for the top-level window under the pointer.
#include "platform/x11/X11FocusedTarget.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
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
    }
    XCloseDisplay(d);
}
