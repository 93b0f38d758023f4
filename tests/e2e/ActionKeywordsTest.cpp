// "{APP[" and "{MOUSE_ACTION[" through the real pipeline on a real X server with a window
// manager: a real window comes to the front by its title, the pointer moves in twips and a
// click lands in the target window.
#include "pipeline/keywords/ActionKeywords.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineServices.h"
#include "platform/x11/X11Mouse.h"
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/PipelineFixture.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kTarget = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");

struct ActionKeywordsOnX : PipelineFixture {
    X11WindowSystem realWindows;
    X11Mouse realMouse;
    ActionKeywordsOnX() {
        registerActionKeywords(keywords);
        services.windows = &realWindows;
        services.mouse = &realMouse;
        controls.get("SW_OUTPUT", 3).setValue(0);
    }
};

TEST_F(ActionKeywordsOnX, AppBringsTheNamedWindowToTheFront) {
    // One after the other: a target window asks for the focus until it has it, so two started
    // together can still trade the focus after both said they were ready.
    TargetProcess orders(kTarget, QStringLiteral("Order entry"));
    ASSERT_NE(orders.waitReady(), 0u);
    TargetProcess invoices(kTarget, QStringLiteral("Invoices"));
    ASSERT_NE(invoices.waitReady(), 0u);
    ASSERT_TRUE(realWindows.connected());
    for (TargetProcess* t : {&orders, &invoices, &orders}) {
        const std::string title = t == &orders ? "Order entry" : "Invoices";
        EXPECT_EQ(runConfig("{APP[" + title + "]}abc", "BUT"), "abc");
        EXPECT_EQ(realWindows.foregroundWindow(), t->window()) << title;
    }
}

TEST_F(ActionKeywordsOnX, MouseActionMovesThePointerInTwipsFromTheScreenOrWhereItIs) {
    runConfig("{MOUSE_ACTION[150,300,SCREEN,]}", "BUT");
    CursorPoint at = realMouse.GetCursorPos();
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 20);
    runConfig("{MOUSE_ACTION[150,-150,current,]}", "BUT");
    at = realMouse.GetCursorPos();
    EXPECT_EQ(at.x, 20);
    EXPECT_EQ(at.y, 10);
}

TEST_F(ActionKeywordsOnX, AClickRelativeToTheTargetWindowGivesItTheFocus) {
    TargetProcess orders(kTarget, QStringLiteral("Click target"));
    ASSERT_NE(orders.waitReady(), 0u);
    TargetProcess other(kTarget, QStringLiteral("Other window"));
    ASSERT_NE(other.waitReady(), 0u);
    ASSERT_TRUE(realWindows.activateByTitle("Other window"));
    const auto rect = realWindows.windowRect(orders.window());
    ASSERT_TRUE(rect.has_value());
    state.TARGET_WIN_X = rect->left * 15;
    state.TARGET_WIN_Y = rect->top * 15;
    // The middle of the window, from its top left corner.
    const std::string dx = std::to_string(rect->width / 2 * 15), dy = std::to_string(rect->height / 2 * 15);
    runConfig("{MOUSE_ACTION[" + dx + "," + dy + ",,LEFT_CLICK]}", "BUT");
    const CursorPoint at = realMouse.GetCursorPos();
    EXPECT_EQ(at.x, rect->left + rect->width / 2);
    EXPECT_EQ(at.y, rect->top + rect->height / 2);
    EXPECT_TRUE(waitUntil([&] { return realWindows.foregroundWindow() == orders.window(); }));
}

} // namespace
