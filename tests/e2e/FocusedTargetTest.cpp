// The one focus the keys follow, on a real X server with a window manager: the X input focus taken
// to its top-level client window (the window carrying WM_STATE), none for the root, no window, a
// frame of the window manager, PointerRoot over the root; and the keyboard queue with the real
// key synthesis typing a long line into window A while the focus moves to window B between two
// batches of keys (the window manager stopped, so its active-window property still names A): B
// receives nothing of A's line, and A gets the rest once it has the focus again.
#include "app/MainControls.h"
#include "keys/KeystrokeOutput.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "platform/Clock.h"
#include "platform/controls/ControlTimer.h"
#include "platform/x11/X11FocusedTarget.h"
#include "platform/x11/X11KeySynth.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kTarget = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");

// The window manager stopped for the life of the guard (the harness names its process).
class WindowManagerStopped {
public:
    WindowManagerStopped() {
        const char* pid = std::getenv("CORVANE_XHARNESS_WM_PID");
        m_pid = pid ? static_cast<pid_t>(std::atoi(pid)) : 0;
        m_ok = m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0;
    }
    ~WindowManagerStopped() {
        if (m_ok)
            ::kill(m_pid, SIGCONT);
    }
    WindowManagerStopped(const WindowManagerStopped&) = delete;
    WindowManagerStopped& operator=(const WindowManagerStopped&) = delete;
    bool ok() const { return m_ok; }

private:
    pid_t m_pid = 0;
    bool m_ok = false;
};

// A connection of the test's own, to move the focus and the pointer as a person or a window
// manager would.
class Desk {
public:
    Desk() : m_d(XOpenDisplay(nullptr)) {}
    ~Desk() {
        if (m_d)
            XCloseDisplay(m_d);
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;
    Display* display() const { return m_d; }
    Window root() const { return DefaultRootWindow(m_d); }
    void focus(Window w) {
        XSetInputFocus(m_d, w, RevertToPointerRoot, CurrentTime);
        XSync(m_d, False);
    }
    void pointerTo(int x, int y) {
        XTestFakeMotionEvent(m_d, -1, x, y, CurrentTime);
        XSync(m_d, False);
    }
    // A point inside the window, on the screen.
    std::pair<int, int> inside(Window w) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_d, w, root(), 20, 20, &x, &y, &child);
        return {x, y};
    }
    Window parentOf(Window w) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(m_d, w, &r, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        return parent;
    }
    // A child window inside w (a client's inner window), mapped.
    Window childOf(Window w) {
        const Window c = XCreateSimpleWindow(m_d, w, 5, 5, 30, 30, 0, 0, 0);
        XMapWindow(m_d, c);
        XSync(m_d, False);
        return c;
    }
    // A point of the screen that no window covers (its bottom right corner).
    std::pair<int, int> bareRoot() {
        return {DisplayWidth(m_d, DefaultScreen(m_d)) - 2, DisplayHeight(m_d, DefaultScreen(m_d)) - 2};
    }

private:
    Display* m_d;
};

TEST(FocusedTarget, TheFocusIsTakenToItsClientWindowAndNoClientIsNoTarget) {
    TargetProcess a(kTarget, QStringLiteral("Window A"));
    const unsigned long windowA = a.waitReady();
    ASSERT_NE(windowA, 0u);
    Desk desk;
    ASSERT_TRUE(desk.display());
    X11FocusedTarget focused;
    ASSERT_TRUE(focused.connected());
    ASSERT_TRUE(waitUntil([&] { return focused.focusedClient() == windowA; }, 30000));
    const Window frame = desk.parentOf(windowA);
    ASSERT_NE(frame, desk.root()) << "the window manager put no frame around the window";
    const Window inner = desk.childOf(windowA);
    // The window manager stopped: it does not move the focus back meanwhile.
    WindowManagerStopped stopped;
    ASSERT_TRUE(stopped.ok());
    const auto [ax, ay] = desk.inside(windowA);
    const auto [rx, ry] = desk.bareRoot();
    struct Case {
        const char* name;
        std::function<void()> set;
        unsigned long client;
    } cases[] = {
        {"the client window", [&] { desk.focus(windowA); }, windowA},
        {"a window inside the client", [&] { desk.focus(inner); }, windowA},
        {"the window manager's frame", [&] { desk.focus(frame); }, 0},
        {"the root", [&] { desk.focus(desk.root()); }, 0},
        {"no window", [&] { desk.focus(None); }, 0},
        {"PointerRoot, the pointer over the client",
         [&, x = ax, y = ay] {
             desk.pointerTo(x, y);
             desk.focus(PointerRoot);
         },
         windowA},
        {"PointerRoot, the pointer over the root",
         [&, x = rx, y = ry] {
             desk.pointerTo(x, y);
             desk.focus(PointerRoot);
         },
         0},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(focused.focusedClient(), c.client) << c.name;
        // The key synthesis's check before a batch for window A (on its own connection, here the
        // test's): the same answer, and one request where the focus is on A itself.
        const unsigned long requestsBefore = XNextRequest(desk.display());
        EXPECT_EQ(x11FocusLeadsTo(desk.display(), windowA), c.client == windowA) << c.name;
        if (std::string(c.name) == "the client window") {
            EXPECT_EQ(XNextRequest(desk.display()) - requestsBefore, 1u) << c.name;
        }
    }
    desk.focus(windowA);
}

// The keyboard queue as the program wires it, on the real key synthesis and the one focus.
struct RealKeyboard {
    RealKeyboard() {
        services.main = &controls;
        services.state = &state;
        services.clock = &clock;
        services.keyboard = &output;
        output.setFocusedTarget(&focused);
        output.holdKeysBack(true);
        services.keyboardQueue = &queue;
    }
    MainControls controls;
    ProgramState state;
    SystemClock clock;
    X11KeySynth synth;
    X11FocusedTarget focused;
    KeystrokeOutput output{synth, controls, clock};
    PipelineServices services;
    KeyboardQueue queue{services};
    ControlTimer timer{controls.get("TIM_KB_WAIT"), [this] { queue.TIM_KB_WAIT_Timer(); }};
};

// The windows keep their text unshown: a shown field lays its whole paragraph out again at each
// key, and a busy machine then takes minutes over the last thousand keys of a 3,000-character line.
TEST(FocusedTarget, TheFocusMovedBetweenTwoBatchesTakesNothingOfTheLineThatBeganElsewhere) {
    TargetProcess a(kTarget, QStringLiteral("Window A"), {QStringLiteral("--unshown")});
    ASSERT_NE(a.waitReady(), 0u);
    TargetProcess b(kTarget, QStringLiteral("Window B"), {QStringLiteral("--unshown")});
    const unsigned long windowB = b.waitReady();
    ASSERT_NE(windowB, 0u);
    Desk desk;
    X11FocusedTarget focusNow;
    // A is the active window, as the window manager says and as the X input focus is.
    activateWindow(a.window());
    ASSERT_TRUE(
        waitUntil([&] { return activeWindow() == a.window() && focusNow.focusedClient() == a.window(); }, 30000));
    WindowManagerStopped stopped;
    ASSERT_TRUE(stopped.ok());
    RealKeyboard keyboard;
    ASSERT_TRUE(keyboard.synth.connected());
    ASSERT_EQ(keyboard.focused.focusedClient(), a.window());

    std::string line;
    for (int k = 0; k < 3000; ++k)
        line += static_cast<char>('a' + k % 26);
    // The person clicks B once the line has begun in A, its first keys there (the window manager,
    // stopped, does not see it: its active window stays A); the request goes between two batches
    // of keys.
    std::atomic<bool> begun{false};
    std::atomic<bool> moved{false};
    std::thread person([&] {
        Desk own;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!begun.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        own.focus(windowB);
        moved = true;
    });
    KeyboardQueue::Text text;
    text.text = line;
    text.from = "COM";
    keyboard.queue.send(text);
    const bool focusMoved = waitUntil(
        [&] {
            a.poll();
            if (!a.text().isEmpty())
                begun = true;
            return moved.load();
        },
        60000);
    person.join();
    ASSERT_TRUE(focusMoved);
    ASSERT_TRUE(begun.load()) << "the line did not begin in A";
    ASSERT_EQ(activeWindow(), a.window()) << "the window manager's property should still name A";
    // What went into A before the move, and nothing into B, while the rest waits for A. (The
    // queue's timer runs in this test's event loop: every wait here runs it.)
    const auto readFor = [](TargetProcess& target, int ms) {
        QElapsedTimer t;
        t.start();
        waitUntil([&] {
            target.poll();
            return t.elapsed() > ms;
        });
    };
    readFor(a, 1500);
    const int before = static_cast<int>(a.text().size());
    EXPECT_LT(before, static_cast<int>(line.size())) << "the whole line was typed before the focus moved";
    EXPECT_TRUE(waitUntil([&] { return keyboard.queue.waitsForClick(); }, 10000)) << "the rest does not wait";
    readFor(b, 500);
    EXPECT_EQ(b.text(), QString()) << "window B received keys of A's line";
    EXPECT_EQ(a.text().toStdString(), line.substr(0, a.text().size())) << "A got a part that is not the beginning";
    // A has the focus again: the rest goes on there, and the line arrives whole.
    desk.focus(a.window());
    const QString whole = QString::fromStdString(line);
    EXPECT_TRUE(waitUntil(
        [&] {
            a.poll();
            return a.text() == whole;
        },
        120000))
        << a.text().size() << " of " << line.size() << " characters in A";
    readFor(b, 300);
    EXPECT_EQ(b.text(), QString());
    EXPECT_EQ(keyboard.queue.waiting(), 0u);
}

} // namespace
