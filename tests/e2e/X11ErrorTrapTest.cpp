// The one X error trap on a real X server: a request on a window that does not exist fails with
// BadWindow, and the trap that stands on the request's connection takes the error. Nested traps,
// a trap ignoring what it expects, a connection no trap stands for, the handler put back.
#include "platform/x11/X11ErrorTrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>

using namespace corvane;

namespace {

// A window id no client holds: requests on it fail with BadWindow.
constexpr Window kNoWindow = 0x1fffffe;

// Errors that reach the handler in place before any trap.
int beforeErrors = 0;
int countBefore(Display*, XErrorEvent*) {
    ++beforeErrors;
    return 0;
}

struct X11ErrorTrapTest : testing::Test {
    X11ErrorTrapTest() {
        beforeErrors = 0;
        previous = XSetErrorHandler(countBefore);
    }
    ~X11ErrorTrapTest() override {
        for (Display* c : {d, other})
            if (c)
                XCloseDisplay(c);
        XSetErrorHandler(previous);
    }
    // A one-way request that fails: its error comes with the next reply or sync.
    void fail(Display* c) { XSelectInput(c, kNoWindow, StructureNotifyMask); }
    Display* d = XOpenDisplay(nullptr);
    Display* other = XOpenDisplay(nullptr);
    XErrorHandler previous = nullptr;
};

} // namespace

TEST_F(X11ErrorTrapTest, ATrapTakesItsConnectionsErrorsAndPutsTheHandlerBefore) {
    ASSERT_TRUE(d && other);
    {
        X11ErrorTrap trap(d);
        EXPECT_FALSE(trap.failed());
        fail(d);
        EXPECT_FALSE(trap.failedSoFar()) << "a one-way request's error comes only with a reply";
        EXPECT_TRUE(trap.failed());
        EXPECT_EQ(trap.takeBadWindows(), std::set<unsigned long>{kNoWindow});
        EXPECT_TRUE(trap.takeBadWindows().empty()) << "taken once";
        // Another connection's errors go to the handler there was.
        fail(other);
        XSync(other, False);
        EXPECT_EQ(beforeErrors, 1);
    }
    EXPECT_EQ(XSetErrorHandler(countBefore), &countBefore) << "the handler before is back";
    fail(d);
    XSync(d, False);
    EXPECT_EQ(beforeErrors, 2);
}

TEST_F(X11ErrorTrapTest, NestedTrapsTheInnermostTakesTheErrorAndHandsItOutUnlessItIgnoresIt) {
    ASSERT_TRUE(d && other);
    X11ErrorTrap life(d);
    {
        X11ErrorTrap lookedAt(d);
        fail(d);
        EXPECT_TRUE(lookedAt.failed());
        EXPECT_FALSE(life.failedSoFar()) << "the inner trap took it";
    }
    EXPECT_TRUE(life.failedSoFar()) << "handed out as the inner trap went";
    EXPECT_EQ(life.takeBadWindows(), std::set<unsigned long>{kNoWindow});
    X11ErrorTrap second(other);
    {
        const X11ErrorTrap ignored(d, X11ErrorTrap::Errors::Ignored, X11ErrorTrap::Sync::AtBothEnds);
        fail(d);
        fail(other);
    }
    EXPECT_TRUE(life.takeBadWindows().empty()) << "an ignored error is news to nobody";
    EXPECT_TRUE(second.failed()) << "each connection's errors go to its own trap";
    EXPECT_EQ(beforeErrors, 0);
}

TEST_F(X11ErrorTrapTest, ATrapSyncedAsItBeginsLeavesEarlierErrorsToTheTrapOutside) {
    ASSERT_TRUE(d);
    auto life = std::make_unique<X11ErrorTrap>(d);
    fail(d);
    { const X11ErrorTrap ignored(d, X11ErrorTrap::Errors::Ignored, X11ErrorTrap::Sync::AtBothEnds); }
    EXPECT_TRUE(life->failedSoFar()) << "the earlier request's error was the outer trap's";
    // Traps of different lives may end out of order: the one left still takes the errors.
    auto scoped = std::make_unique<X11ErrorTrap>(d);
    life.reset();
    fail(d);
    EXPECT_TRUE(scoped->failed());
    scoped.reset();
    EXPECT_EQ(beforeErrors, 0);
    EXPECT_EQ(XSetErrorHandler(countBefore), &countBefore);
}
