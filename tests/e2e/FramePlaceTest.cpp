// A place the program gives a window's frame waits for the window manager's frame; the window
// manager's word on that frame (the window's _NET_FRAME_EXTENTS) puts the window's inside where
// the frame leaves the place, even where Qt knows no frame: Qt reads a frame again only when the
// window moves, and one it read before the window was framed stays read as none. No window
// manager runs here: the test tells the extents as one would, from a connection of its own.
#include "platform/qt/ScreenFit.h"
#include "platform/x11/X11ShownWindowKeeper.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QWidget>
#include <gtest/gtest.h>

// After gtest: Xlib's macros would rename its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Sets the window's frame extents (left, right, top, bottom) as a window manager does.
bool tellExtents(unsigned long window, long left, long right, long top, long bottom) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const long extents[] = {left, right, top, bottom};
    XChangeProperty(d, window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
    XCloseDisplay(d);
    return true;
}

} // namespace

TEST(FramePlace, TheFramesExtentsPutTheInsideWhereTheFrameLeavesThePlace) {
    const X11ShownWindowKeeper keeper;
    QWidget w;
    w.setWindowTitle(QStringLiteral("placed"));
    w.resize(200, 100);
    w.winId();
    const QPoint at(300, 400);
    placeFrame(w, at, QMargins(1, 22, 1, 1));
    w.show();
    ASSERT_TRUE(windowViewable(w.winId(), 30000));
    // No frame comes: the inside stands where the expected frame would leave the place, and the
    // place still waits.
    ASSERT_TRUE(waitUntil([&] { return frameCorner(w.winId()) == std::make_pair(301, 422); }));
    EXPECT_TRUE(pendingFramePlace(w).has_value());

    ASSERT_TRUE(tellExtents(w.winId(), 1, 1, 20, 4));
    EXPECT_TRUE(waitUntil([&] { return frameCorner(w.winId()) == std::make_pair(301, 420); }))
        << frameCorner(w.winId()).first << "," << frameCorner(w.winId()).second;
    EXPECT_TRUE(waitUntil([&] { return !pendingFramePlace(w).has_value(); })) << "a move afterwards is the user's";
}
