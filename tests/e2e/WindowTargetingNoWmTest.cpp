// Window targeting on a bare X server, where no window manager keeps the EWMH properties: the
// input focus and a walk of the window tree stand in for them.
#include <gtest/gtest.h>

#include "platform/x11/X11WindowSystem.h"
#include "tests/support/TargetProcess.h"

using namespace corvane;
using namespace corvane::test;

TEST(WindowTargetingWithoutWindowManager, ActivatesByTitleAndFindsTheFocus) {
    const QString program = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");
    TargetProcess orders(program, QStringLiteral("Order entry"));
    ASSERT_NE(orders.waitReady(), 0u);
    TargetProcess invoices(program, QStringLiteral("Invoices"));
    ASSERT_NE(invoices.waitReady(), 0u);

    X11WindowSystem windows;
    ASSERT_TRUE(windows.connected());
    const auto list = windows.topLevelWindows();
    std::vector<std::string> titles;
    for (const auto& w : list)
        titles.push_back(w.title);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Order entry"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Invoices"), titles.end());

    struct Case {
        const char* title;
        unsigned long expected;
    } cases[] = {{"order entry", orders.window()}, {"Invoices", invoices.window()}, {"Order", orders.window()}};
    for (const Case& c : cases) {
        EXPECT_TRUE(windows.activateByTitle(c.title)) << c.title;
        EXPECT_EQ(windows.foregroundWindow(), c.expected) << c.title;
    }
    EXPECT_FALSE(windows.activateByTitle("No such window"));
    EXPECT_EQ(windows.foregroundWindow(), orders.window());
    const auto rect = windows.windowRect(orders.window());
    ASSERT_TRUE(rect.has_value());
    EXPECT_GT(rect->width, 0);
}
