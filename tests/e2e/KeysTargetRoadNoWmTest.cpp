// A scan on a desktop without a window manager, the X input focus PointerRoot: the X server sends
// keys to the window under the pointer, so the scan is typed into the target the pointer is over.
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Moves the pointer to a point of the window that no other window covers; false when none is.
bool pointerOnto(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a))
        return false;
    const Window root = DefaultRootWindow(d);
    for (int y = 10; y < a.height; y += 20) {
        for (int x = 10; x < a.width; x += 20) {
            int sx = 0, sy = 0;
            Window child = 0;
            XTranslateCoordinates(d, w, root, x, y, &sx, &sy, &child);
            XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
            XSync(d, False);
            Window rootBack = 0, top = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            if (XQueryPointer(d, root, &rootBack, &top, &rx, &ry, &wx, &wy, &mask) && top == w)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(KeysTargetRoadNoWm, WithTheFocusPointerRootAScanIsTypedIntoTheWindowUnderThePointer) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [](ConfigFiles& files) {
        files.otherFiles.push_back({"PASSWORD.TAG", "01-02-2024 10:00:00\r\n"});
    });
    ASSERT_NE(road.launch(), 0u) << "the program's main window did not show";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const Window target = road.target().window();
    ASSERT_TRUE(pointerOnto(d, target)) << "the target is covered";
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    ASSERT_TRUE(road.device().write("4006381330123\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381330123\n"), 30000).toStdString(), "4006381330123\n");
}
