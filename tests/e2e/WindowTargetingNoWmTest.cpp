// Window targeting on a bare X server, where no window manager keeps the EWMH properties: the
// input focus (followed by its events) and a walk of the window tree stand in for them.
#include <gtest/gtest.h>

#include "platform/x11/X11WindowSystem.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"

#include <functional>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

namespace {

// A connection of the test's own, moving the focus as a till program or a person would.
class FocusMover {
public:
    FocusMover() : m_d(XOpenDisplay(nullptr)) {}
    ~FocusMover() {
        if (m_d)
            XCloseDisplay(m_d);
    }
    FocusMover(const FocusMover&) = delete;
    FocusMover& operator=(const FocusMover&) = delete;
    Display* display() const { return m_d; }
    Window root() const { return DefaultRootWindow(m_d); }
    void focus(Window w, int revertTo = RevertToPointerRoot) {
        XSetInputFocus(m_d, w, revertTo, CurrentTime);
        XSync(m_d, False);
    }
    // The pointer moved as a person moves it (XTest), into the window or to a corner of the screen
    // that no window covers.
    void pointerInto(Window w) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_d, w, root(), 10, 10, &x, &y, &child);
        pointerTo(x, y);
    }
    void pointerOverTheRoot() {
        pointerTo(DisplayWidth(m_d, DefaultScreen(m_d)) - 2, DisplayHeight(m_d, DefaultScreen(m_d)) - 2);
    }
    void pointerTo(int x, int y) {
        XTestFakeMotionEvent(m_d, -1, x, y, CurrentTime);
        XSync(m_d, False);
    }
    // A window of this connection's own, mapped (without a window manager at once).
    Window newWindow(Window parent) {
        const Window w = XCreateSimpleWindow(m_d, parent, 5, 5, 40, 40, 0, 0, 0);
        XMapRaised(m_d, w);
        XSync(m_d, False);
        return w;
    }
    // Without a window manager windows open where they ask to, often on top of each other: B is
    // put below A, apart.
    void placeApart(Window a, Window b) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_d, a, &attributes);
        XMoveWindow(m_d, a, 0, 0);
        XMoveWindow(m_d, b, 0, attributes.height + 20);
        XSync(m_d, False);
    }
    void destroy(Window w) {
        XDestroyWindow(m_d, w);
        XSync(m_d, False);
    }

private:
    Display* m_d;
};

} // namespace

// Without a window manager the focus is followed by the server's focus events, and on PointerRoot
// (the keys follow the pointer) by the pointer's crossing events: each move is reported (so the
// window tracker rests between them) and the answer follows it.
TEST(WindowTargetingWithoutWindowManager, TheFocusAndOnPointerRootThePointerAreFollowedByTheirEvents) {
    const QString program = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");
    TargetProcess a(program, QStringLiteral("Window A"));
    const unsigned long windowA = a.waitReady();
    ASSERT_NE(windowA, 0u);
    TargetProcess b(program, QStringLiteral("Window B"));
    const unsigned long windowB = b.waitReady();
    ASSERT_NE(windowB, 0u);
    FocusMover desk;
    ASSERT_TRUE(desk.display());
    desk.placeApart(windowA, windowB);
    X11WindowSystem windows;
    ASSERT_TRUE(windows.connected());
    int reports = 0;
    windows.addChangeHandler([&] { ++reports; });
    desk.focus(windowA);
    ASSERT_TRUE(waitUntil([&] { return windows.foregroundWindow() == windowA; }, 10000));
    EXPECT_TRUE(windows.reportsChanges());
    const Window insideB = desk.newWindow(windowB);
    Window own = 0;
    struct Case {
        const char* name;
        std::function<void()> move;
        std::function<unsigned long()> expected;
    } cases[] = {
        {"another top-level window", [&] { desk.focus(windowB); }, [&] { return windowB; }},
        {"a window inside it", [&] { desk.focus(insideB); }, [&] { return windowB; }},
        {"the root", [&] { desk.focus(desk.root()); }, [] { return 0ul; }},
        {"no window", [&] { desk.focus(None); }, [] { return 0ul; }},
        {"a window again", [&] { desk.focus(windowA); }, [&] { return windowA; }},
        {"PointerRoot, the pointer over B",
         [&] {
             desk.pointerInto(windowB);
             desk.focus(PointerRoot);
         },
         [&] { return windowB; }},
        {"PointerRoot, the pointer moved over A", [&] { desk.pointerInto(windowA); }, [&] { return windowA; }},
        {"PointerRoot, the pointer over the bare root", [&] { desk.pointerOverTheRoot(); }, [] { return 0ul; }},
        {"PointerRoot, the pointer back over B", [&] { desk.pointerInto(windowB); }, [&] { return windowB; }},
        {"a window after PointerRoot", [&] { desk.focus(windowA); }, [&] { return windowA; }},
        {"a new window",
         [&] {
             own = desk.newWindow(desk.root());
             desk.focus(own, RevertToParent);
         },
         [&] { return own; }},
        {"that window destroyed (the focus goes back to the root)", [&] { desk.destroy(own); }, [] { return 0ul; }},
    };
    for (const Case& c : cases) {
        const int before = reports;
        c.move();
        const unsigned long expected = c.expected();
        EXPECT_TRUE(waitUntil([&] { return reports > before && windows.foregroundWindow() == expected; }, 10000))
            << c.name << ": reported " << reports - before << ", foreground " << windows.foregroundWindow();
        EXPECT_TRUE(windows.reportsChanges()) << c.name;
    }
}
