// The real program under an X server with a window manager and a tray: the tray icon toggles
// the main window, a second unnamed copy ends, a named instance runs beside the first with its
// own folder, and SIGTERM runs the shut-down.
#include "tests/support/TempDrive.h"
#include "tests/support/XWindows.h"

#include <QDir>
#include <QProcess>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
// X11 last: its macros (None, Bool...) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace corvane::test;

namespace {
const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";

// Small viewable windows owned by the process: its tray icons.
void collectIcons(Display* d, Window w, long pid, std::vector<Window>& out) {
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data) {
        const long owner = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        XWindowAttributes a{};
        if (owner == pid && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width <= 64 &&
            a.height <= 64)
            out.push_back(w);
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        collectIcons(d, children[i], pid, out);
    if (children)
        XFree(children);
}

std::vector<Window> trayIcons(long pid) {
    std::vector<Window> out;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return out;
    collectIcons(d, DefaultRootWindow(d), pid, out);
    XCloseDisplay(d);
    return out;
}

// Deadlines are generous for a loaded machine; each wait ends as soon as its state holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The centre of a window in root coordinates.
std::pair<int, int> centreOf(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
    return {x, y};
}

// The tray lays a new icon out after it shows it (the panel grows and, aligned right, moves):
// the icon is clicked once its place has held for a while.
bool waitUntilSettled(Window w) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    std::pair<int, int> last = centreOf(d, w);
    int steady = 0;
    const bool settled = waitUntil([&] {
        const std::pair<int, int> now = centreOf(d, w);
        steady = now == last ? steady + 1 : 0;
        last = now;
        return steady >= 6; // 300 ms
    });
    XCloseDisplay(d);
    return settled;
}

// A click on the icon closer to the one before than the double-click interval (Qt's, 400 ms)
// would make the two one double click: a click comes no sooner than that after the one before.
// That is the interval's own time, not a guess that something has happened.
void clickCentre(Window w) {
    static std::chrono::steady_clock::time_point last;
    std::this_thread::sleep_until(last + std::chrono::milliseconds(400 + 100));
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto [x, y] = centreOf(d, w);
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 30);
    XSync(d, False);
    XCloseDisplay(d);
    last = std::chrono::steady_clock::now();
}

class Selvarin {
public:
    explicit Selvarin(QStringList arguments = {}) {
        m_process.setProgram(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
    }
    ~Selvarin() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_process; }
    long pid() const { return static_cast<long>(m_process.processId()); }

private:
    QProcess m_process;
};
} // namespace

TEST(StartupTray, IconTogglesWindowSingleCopyNamedInstanceAndTerminate) {
    TempDrive drive;
    drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");

    // The program looks for the tray once, at its start.
    ASSERT_TRUE(waitForTray()) << "the tray never started";
    Selvarin first;
    ASSERT_TRUE(first.process().waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return trayIcons(first.pid()).size() == 1; })) << "no tray icon";
    ASSERT_TRUE(waitUntilSettled(trayIcons(first.pid()).front()));
    // A usual start waits in the tray: the main window was never shown.
    EXPECT_EQ(waitForWindow(kCaption, 300), 0u);

    // The tray icon toggles the main window.
    clickCentre(trayIcons(first.pid()).front());
    const unsigned long window = waitForWindow(kCaption, 30000);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitUntil([&] { return windowViewable(window); }));
    EXPECT_TRUE(waitUntil([&] { return hasNetWmState(window, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(waitUntil([&] { return hasNetWmState(window, "_NET_WM_STATE_SKIP_TASKBAR"); })) << "task-bar entry";
    clickCentre(trayIcons(first.pid()).front());
    EXPECT_TRUE(waitUntil([&] { return !windowViewable(window); }));
    // Shown again, it again keeps out of the task bar (the state goes when the window is withdrawn).
    clickCentre(trayIcons(first.pid()).front());
    ASSERT_TRUE(waitUntil([&] { return windowViewable(window); }));
    EXPECT_TRUE(waitUntil([&] { return hasNetWmState(window, "_NET_WM_STATE_SKIP_TASKBAR"); })) << "task-bar entry";
    clickCentre(trayIcons(first.pid()).front());
    EXPECT_TRUE(waitUntil([&] { return !windowViewable(window); }));

    // A second copy without a name ends at once.
    Selvarin second;
    ASSERT_TRUE(second.process().waitForFinished(30000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_EQ(first.process().state(), QProcess::Running);

    // A named instance runs beside it with its own folder and icon.
    Selvarin named({QStringLiteral("/#Line2#")});
    ASSERT_TRUE(named.process().waitForStarted(5000));
    EXPECT_NE(waitForWindow(kCaption + "_Line2", 30000), 0u);
    EXPECT_TRUE(waitUntil([&] { return trayIcons(named.pid()).size() == 1; }));
    EXPECT_TRUE(QDir(drive.root() + QStringLiteral("/CorvaneProduction.CFG_Line2")).exists());
    EXPECT_EQ(first.process().state(), QProcess::Running);

    // SIGTERM runs the shut-down: the icon goes and the program ends normally.
    named.process().terminate();
    ASSERT_TRUE(named.process().waitForFinished(30000));
    EXPECT_EQ(named.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(named.process().exitCode(), 0);
    EXPECT_EQ(trayIcons(first.pid()).size(), 1u);
    first.process().terminate();
    ASSERT_TRUE(first.process().waitForFinished(30000));
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
}
