// A scan while no window of another program has the X input focus, end to end: the real program
// (in the tray, its main window hidden), a device on a pseudo-terminal, the real target window.
// Keys sent then would reach no window: the scan waits and arrives whole in the next target. Once
// the only target has closed (the window manager's fallback has the focus), and once the focused
// target was killed while the window manager was stopped (its active-window property still names
// the dead window's id, which the X server may hand to the next window).
#include "platform/x11/X11FocusedTarget.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kTargetProgram = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");
const QString kScan = QStringLiteral("4006381330123\n");

// Not a first start: the program goes to the tray with its main window hidden.
void notAFirstStart(ConfigFiles& files) {
    files.otherFiles.push_back({"PASSWORD.TAG", "01-02-2024 10:00:00\r\n"});
}

// The window manager stopped for the life of the guard, or until resume().
class WindowManagerStopped {
public:
    WindowManagerStopped() {
        const char* pid = std::getenv("CORVANE_XHARNESS_WM_PID");
        m_pid = pid ? static_cast<pid_t>(std::atoi(pid)) : 0;
        m_ok = m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0;
    }
    ~WindowManagerStopped() { resume(); }
    WindowManagerStopped(const WindowManagerStopped&) = delete;
    WindowManagerStopped& operator=(const WindowManagerStopped&) = delete;
    bool ok() const { return m_ok; }
    void resume() {
        if (m_ok)
            ::kill(m_pid, SIGCONT);
        m_ok = false;
    }

private:
    pid_t m_pid = 0;
    bool m_ok = false;
};

// Reads the target for a while (the scenario's own pause), returning its text then.
QString readFor(TargetProcess& target, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        target.poll(50);
    return target.text();
}

// The program in the tray with the first scan typed into the target.
std::unique_ptr<SerialRoad> startedRoad() {
    auto road = std::make_unique<SerialRoad>(QStringLiteral(CORVANE_BUILD_DIR), "9600", notAFirstStart);
    road->setMainWindowHidden();
    if (!waitForTray() || !road->start() || !road->device().write("first\r") ||
        road->target().waitForText(QStringLiteral("first\n"), 30000) != QStringLiteral("first\n"))
        return nullptr;
    return road;
}

TEST(KeysTargetRoad, AScanAfterTheOnlyTargetClosedWaitsForTheNextTargetAndArrivesWhole) {
    const std::unique_ptr<SerialRoad> road = startedRoad();
    ASSERT_TRUE(road) << "the program did not start and type into the target";
    closeWindow(road->target().window());
    ASSERT_TRUE(waitUntil([&] { return !windowViewable(road->target().window()); }, 30000));
    X11FocusedTarget focused;
    ASSERT_TRUE(waitUntil([&] { return focused.focusedClient() == 0; }, 10000))
        << "a client window has the focus: " << focused.focusedClient();
    ASSERT_TRUE(road->device().write("4006381330123\r"));
    // Three seconds later a new target shows and takes the focus: the scan arrives there, whole.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    TargetProcess next(kTargetProgram, QStringLiteral("Next Target"));
    ASSERT_NE(next.waitReady(), 0u);
    EXPECT_EQ(next.waitForText(kScan, 30000).toStdString(), kScan.toStdString());
    EXPECT_EQ(readFor(next, 1000).toStdString(), kScan.toStdString()) << "typed more than once";
}

TEST(KeysTargetRoad, AScanWhileTheWindowManagerIsStoppedWaitsForTheNewTargetItShows) {
    const std::unique_ptr<SerialRoad> road = startedRoad();
    ASSERT_TRUE(road) << "the program did not start and type into the target";
    WindowManagerStopped stopped;
    ASSERT_TRUE(stopped.ok());
    // The cashier ends the hung till; its replacement asks to be active (the window manager,
    // stopped, holds its mapping), and a scan comes.
    ASSERT_EQ(::kill(static_cast<pid_t>(road->target().pid()), SIGKILL), 0);
    X11FocusedTarget focused;
    ASSERT_TRUE(waitUntil([&] { return focused.focusedClient() == 0; }, 10000))
        << "a client window has the focus: " << focused.focusedClient();
    TargetProcess next(kTargetProgram, QStringLiteral("New Target"));
    ASSERT_NE(waitForWindow("New Target", 30000), 0u) << "the new target made no window";
    ASSERT_TRUE(road->device().write("4006381330123\r"));
    EXPECT_EQ(readFor(next, 3000), QString()) << "typed while no window could take it";
    // The window manager goes on: it maps the new target and gives it the focus.
    stopped.resume();
    ASSERT_NE(next.waitReady(), 0u);
    EXPECT_EQ(next.waitForText(kScan, 30000).toStdString(), kScan.toStdString());
    EXPECT_EQ(readFor(next, 1000).toStdString(), kScan.toStdString()) << "typed more than once";
}

} // namespace
