// Windows hidden and shown again in one breath, under a real window manager (the keeper the
// program runs with watching): a window the program holds shown ends up mapped and managed
// whatever moment the window manager takes the map, the withdrawal and the map again at (a
// stopped window manager takes all three at once when it goes on; a running one may be half way
// through the first map when the withdrawal comes), and a window the program holds hidden stays
// unmapped.
#include "platform/x11/X11ShownWindowKeeper.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QThread>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

class ShownWindows : public testing::Test {
protected:
    static std::unique_ptr<QWidget> window(const char* title) {
        auto w = std::make_unique<QWidget>();
        w->setWindowTitle(QString::fromLatin1(title));
        w->resize(240, 120);
        return w;
    }
    // Mapped and framed by the window manager (it has told the frame's extents).
    static bool shownAndFramed(const QWidget& w, int timeoutMs) {
        return waitUntil([&] { return windowViewable(w.winId()) && framePlace(w.winId()).has_value(); }, timeoutMs);
    }

    X11ShownWindowKeeper keeper;
    const pid_t manager = static_cast<pid_t>(qEnvironmentVariableIntValue("CORVANE_XHARNESS_WM_PID"));
};

TEST_F(ShownWindows, AWindowShownHiddenAndShownAgainEndsUpShown) {
    ASSERT_GT(manager, 0) << "the window manager's process id (scripts/xharness --wm)";
    // Whatever happens, the window manager goes on: a stopped one would hold the harness.
    struct GoOn {
        pid_t pid;
        ~GoOn() { ::kill(pid, SIGCONT); }
    } goOn{manager};
    struct Case {
        const char* name;
        bool managerStopped; // the window manager takes the three requests at once
        bool framedFirst;    // the window was shown and framed before
    };
    for (const Case& c : {Case{"new, manager stopped", true, false}, Case{"new, manager running", false, false},
                          Case{"framed, manager stopped", true, true}, Case{"framed, manager running", false, true}}) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> w = window(c.name);
        if (c.framedFirst) {
            w->show();
            ASSERT_TRUE(shownAndFramed(*w, 15000));
            w->hide();
            ASSERT_TRUE(waitUntil([&] { return !windowViewable(w->winId()); }, 15000));
        }
        if (c.managerStopped) {
            ASSERT_TRUE(stopWindowManager(manager)) << "the window manager would not stop without holding the display";
        }
        // Qt's show waits for the X server to have taken every request so far.
        w->show();
        w->hide();
        w->show();
        ::kill(manager, SIGCONT);
        EXPECT_TRUE(shownAndFramed(*w, 15000)) << "the window stayed unmapped";
    }
}

// A window the program shows without taking the focus (the main window at a later start where no
// tray takes it, the keyboard window) and hides and shows again in one breath, however the window
// manager takes the requests, is mapped (by the window manager, or again by the keeper) without
// taking the focus from the window of another program that has it.
TEST_F(ShownWindows, AWindowShownAgainWithoutActivationLeavesTheFocusInAnotherProgram) {
    ASSERT_GT(manager, 0) << "the window manager's process id (scripts/xharness --wm)";
    struct GoOn {
        pid_t pid;
        ~GoOn() { ::kill(pid, SIGCONT); }
    } goOn{manager};
    TargetProcess target(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"));
    ASSERT_NE(target.waitReady(), 0u);
    for (const bool framedFirst : {false, true}) {
        SCOPED_TRACE(framedFirst ? "framed before" : "new");
        ASSERT_TRUE(focusOn(target.window()));
        const std::unique_ptr<QWidget> w = window(framedFirst ? "Framed before" : "New");
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        if (framedFirst) {
            w->show();
            ASSERT_TRUE(shownAndFramed(*w, 15000));
            w->hide();
            ASSERT_TRUE(waitUntil([&] { return !windowViewable(w->winId()); }, 15000));
        }
        ASSERT_TRUE(stopWindowManager(manager)) << "the window manager would not stop without holding the display";
        w->show();
        w->hide();
        w->show();
        ::kill(manager, SIGCONT);
        EXPECT_TRUE(shownAndFramed(*w, 15000)) << "the window stayed unmapped";
        // Mapped and framed, by the window manager or by the keeper (in the wait above, as this
        // process took in the window manager's withdrawal): once the window manager has handled
        // the map and then what it was told of the focus it gave, the focus is where it stays.
        ASSERT_TRUE(syncWithWindowManager());
        ASSERT_TRUE(syncWithWindowManager());
        EXPECT_EQ(focusedTopLevel(), target.window()) << "the focus is in " << describeWindow(focusedTopLevel());
    }
}

// The hide coming while the window manager is still taking the window's first map (the start's
// show from the skin, its hide for the tray and its show where no tray takes it, a few
// milliseconds apart): windows hidden and shown again at every moment of the first 40 ms after
// their first showing, without the program turning to its events in between, all end up shown.
// (Only some of these moments lose the second map where nothing maps the window again.)
TEST_F(ShownWindows, AWindowHiddenWhileTheManagerTakesItsFirstMapEndsUpShown) {
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 120; ++i) {
            windows.push_back(window(("Window " + std::to_string(round) + "." + std::to_string(i)).c_str()));
            windows.back()->show();
            QThread::usleep(i * 333);
            windows.back()->hide();
            windows.back()->show();
        }
    for (const auto& w : windows)
        EXPECT_TRUE(shownAndFramed(*w, 15000)) << w->windowTitle().toStdString() << " stayed unmapped";
}

// Shown and hidden again at once: the window manager's withdrawal leaves it unmapped, as the
// program holds it. A window shown after it is framed once the window manager has taken both.
TEST_F(ShownWindows, AWindowShownAndHiddenAtOnceStaysHidden) {
    ASSERT_GT(manager, 0) << "the window manager's process id (scripts/xharness --wm)";
    struct GoOn {
        pid_t pid;
        ~GoOn() { ::kill(pid, SIGCONT); }
    } goOn{manager};
    for (const bool managerStopped : {true, false}) {
        SCOPED_TRACE(managerStopped ? "manager stopped" : "manager running");
        const std::unique_ptr<QWidget> hidden = window("Hidden");
        const std::unique_ptr<QWidget> later = window("Later");
        if (managerStopped) {
            ASSERT_TRUE(stopWindowManager(manager)) << "the window manager would not stop without holding the display";
        }
        hidden->show();
        hidden->hide();
        later->show();
        ::kill(manager, SIGCONT);
        // The window manager takes the requests in order: the hidden window's are behind it then.
        ASSERT_TRUE(shownAndFramed(*later, 15000));
        // A window mapped by mistake would show within the second.
        EXPECT_FALSE(waitUntil([&] { return windowViewable(hidden->winId()); }, 1000))
            << "the hidden window was mapped";
    }
}

} // namespace
