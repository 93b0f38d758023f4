// The batch of keys of the key synthesis on a real X server, without a window manager: keys named
// for a window go into it under a server grab held until the batch ends; where the focus leads
// elsewhere, no batch begins and nothing is held; keys named for no window go where the focus is.
#include "platform/x11/X11KeyBatch.h"
#include "platform/EventLoop.h"
#include "tests/support/TargetProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace corvane;
using namespace corvane::test;

namespace {

void focus(Display* d, unsigned long w) {
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
}

void tap(X11KeyBatch& batch, int keycode) {
    batch.key(keycode, true);
    batch.key(keycode, false);
}

// Two target windows, A and B, and a connection of the test's own.
class X11KeyBatchTest : public testing::Test {
protected:
    void SetUp() override {
        windowA = a.waitReady();
        windowB = b.waitReady();
        ASSERT_NE(windowA, 0u);
        ASSERT_NE(windowB, 0u);
        d = XOpenDisplay(nullptr);
        ASSERT_TRUE(d);
    }
    void TearDown() override {
        if (d)
            XCloseDisplay(d);
    }
    TargetProcess a{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"), QStringLiteral("Window A")};
    TargetProcess b{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"), QStringLiteral("Window B")};
    unsigned long windowA = 0, windowB = 0;
    Display* d = nullptr;
};

} // namespace

TEST_F(X11KeyBatchTest, KeysGoOnlyIntoTheNamedWindowUnderAGrabThatEndsWithTheBatch) {
    const int keyA = XKeysymToKeycode(d, XK_a), keyB = XKeysymToKeycode(d, XK_b);
    X11KeyBatch batch(d);

    focus(d, windowA);
    batch.onlyInto(windowA);
    EXPECT_EQ(batch.window(), windowA);
    ASSERT_TRUE(batch.focusChecked());
    EXPECT_TRUE(serverGrabHeld()) << "the batch holds the server from the check to its end";
    tap(batch, keyA);
    ASSERT_TRUE(batch.focusChecked()) << "a batch under way is not checked again";
    tap(batch, keyA);
    batch.end();
    EXPECT_FALSE(serverGrabHeld());
    EXPECT_EQ(a.waitForText(QStringLiteral("aa")), QStringLiteral("aa"));

    focus(d, windowB);
    EXPECT_FALSE(batch.focusChecked()) << "the focus leads to another window";
    EXPECT_FALSE(serverGrabHeld()) << "nothing held where no batch began";
    batch.end();

    // Named for no window: no check, no grab, the keys go where the focus is.
    batch.onlyInto(0);
    ASSERT_TRUE(batch.focusChecked());
    EXPECT_FALSE(serverGrabHeld());
    tap(batch, keyB);
    XSync(d, False);
    EXPECT_EQ(b.waitForText(QStringLiteral("b")), QStringLiteral("b"));
    a.poll(100);
    EXPECT_EQ(a.text(), QStringLiteral("aa")) << "nothing more went into the window named before";
}

// A call out of the synthesis while a batch holds the server (a fault road: checkNoServerGrab tells
// it and lets the grab go) ends the batch: another client moves the focus meanwhile, and the next
// key down begins a new batch whose check finds the focus elsewhere, so no key goes there.
TEST_F(X11KeyBatchTest, AGrabLetGoByTheLoopsCheckEndsTheBatch) {
    unsetenv("CORVANE_NESTED_LOOP_ABORT");
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const int keyA = XKeysymToKeycode(d, XK_a);
    X11KeyBatch batch(d);

    focus(d, windowA);
    batch.onlyInto(windowA);
    ASSERT_TRUE(batch.focusChecked());
    tap(batch, keyA);
    testing::internal::CaptureStderr();
    checkNoServerGrab("the clipboard was read");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(serverGrabHeld());
    EXPECT_FALSE(batch.underWay()) << "the batch counts itself under way with no grab";
    // Another client moves the focus, as it can once the server is free.
    focus(other, windowB);
    EXPECT_FALSE(batch.focusChecked()) << "the next key would go into the window the focus moved to";
    EXPECT_FALSE(serverGrabHeld());
    batch.end();
    EXPECT_EQ(a.waitForText(QStringLiteral("a")), QStringLiteral("a"));
    b.poll(100);
    EXPECT_EQ(b.text(), QString()) << "a key went into the other window";
    XCloseDisplay(other);
}
