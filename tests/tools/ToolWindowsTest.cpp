#include "tools/ToolWindows.h"

#include "app/MainControls.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/ScriptedDialogs.h"

#include <QScreen>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

namespace corvane {
namespace {

// Each window is loaded at its first use and unloaded by its close box; a later use loads it
// afresh.
class ToolWindowsTest : public ::testing::Test {
protected:
    ToolWindowsTest() {
        ToolWindowsDeps deps;
        deps.main = &controls;
        deps.state = &state;
        deps.log = &log;
        deps.dialogs = &dialogs;
        deps.config = &config;
        deps.help.main = &controls;
        deps.help.mainFrameTwips = [] { return QRect(1500, 1500, 11520, 2000); };
        deps.mainWindow = &mainWindow;
        deps.lock.unlocked = [this] { return unlocked; };
        tools = std::make_unique<ToolWindows>(std::move(deps));
    }
    static void closeAndSettle(QWidget* w) {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MainControls controls;
    ProgramState state;
    test::FakeClock clock;
    DebugLog log{controls, state, clock};
    test::ScriptedDialogs dialogs;
    test::FakeConfigServices config;
    QWidget mainWindow;
    bool unlocked = true;
    std::unique_ptr<ToolWindows> tools;
};

TEST_F(ToolWindowsTest, TheDetachedPanelsLoadOnUseAndUnloadOnClose) {
    EXPECT_EQ(tools->debugger(), nullptr);
    tools->debuggerMirror().showOnTop();
    ASSERT_NE(tools->debugger(), nullptr);
    EXPECT_EQ(state.BIG_DEBUGGER, -1);
    tools->debugger()->B_MAX_DEBUGGER_Click();
    closeAndSettle(tools->debugger());
    EXPECT_EQ(tools->debugger(), nullptr);
    EXPECT_EQ(state.BIG_DEBUGGER, 0);
    tools->debuggerMirror().showOnTop();
    EXPECT_EQ(tools->debugger()->controls().get("B_MAX_DEBUGGER").tag(), "0"); // afresh: on top

    tools->filteringMirror().showOnTop();
    EXPECT_EQ(state.BIG_DATA_FILTERING, -1);
    closeAndSettle(tools->filtering());
    EXPECT_EQ(state.BIG_DATA_FILTERING, 0);
    EXPECT_EQ(config.calls, std::vector<std::string>{"B_SAVE_Click"});
}

// The lock closes both detached panels as their close boxes do, and while it holds they do not
// open: nothing can be added to the rules or sent from the test box.
TEST_F(ToolWindowsTest, TheLockClosesTheDetachedPanelsAndKeepsThemClosed) {
    tools->debuggerMirror().showOnTop();
    tools->filteringMirror().showOnTop();
    QPointer<QWidget> debugger = tools->debugger();
    QPointer<QWidget> filtering = tools->filtering();
    ASSERT_TRUE(debugger && filtering);
    unlocked = false;
    tools->closeDetachedPanels();
    EXPECT_EQ(tools->debugger(), nullptr);
    EXPECT_EQ(tools->filtering(), nullptr);
    EXPECT_FALSE(debugger->isVisible());
    EXPECT_EQ(state.BIG_DEBUGGER, 0);
    EXPECT_EQ(state.BIG_DATA_FILTERING, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(debugger.isNull());
    EXPECT_TRUE(filtering.isNull());
    tools->debuggerMirror().showOnTop();
    tools->filteringMirror().showOnTop();
    EXPECT_EQ(tools->debugger(), nullptr);
    EXPECT_EQ(tools->filtering(), nullptr);
    EXPECT_EQ(state.BIG_DEBUGGER, 0);
    unlocked = true;
    tools->debuggerMirror().showOnTop();
    EXPECT_NE(tools->debugger(), nullptr);
}

TEST_F(ToolWindowsTest, TheConverterKeepsItsContentsWhileLoaded) {
    tools->B_CNV_HEX_DEC_BIN_Click();
    ASSERT_NE(tools->converter(), nullptr);
    tools->converter()->controls().setText("INP_FROM", "41");
    tools->B_CNV_HEX_DEC_BIN_Click();
    EXPECT_EQ(tools->converter()->controls().text("INP_FROM"), "41");
    EXPECT_TRUE(tools->converter()->topmost());
    closeAndSettle(tools->converter());
    tools->B_CNV_HEX_DEC_BIN_Click();
    EXPECT_EQ(tools->converter()->controls().text("INP_FROM"), "00,44,FF 0xFF [FF] FF");
}

TEST_F(ToolWindowsTest, TheTrayShowsHelpRightBelowTheMainWindowAndUnloadsIt) {
    // (The offscreen screen is 800 x 600: the places below keep the help window whole on it.)
    tools->showHelpBelow(QRect(10, 20, 768, 50));
    ASSERT_NE(tools->help(), nullptr);
    EXPECT_EQ(tools->help()->leftTwips(), 150);
    EXPECT_EQ(tools->help()->topTwips(), (20 + 50) * 15);
    // The window manager places the main window a moment later: the help window follows.
    mainWindow.setGeometry(15, 40, 768, 60);
    mainWindow.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(tools->help()->leftTwips(), mainWindow.frameGeometry().left() * 15);
    EXPECT_EQ(tools->help()->topTwips(), (mainWindow.frameGeometry().top() + mainWindow.frameGeometry().height()) * 15);
    tools->unloadHelp();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tools->help(), nullptr);
}

// The tray shows a help window that is still open: it names the words in force at that moment.
TEST_F(ToolWindowsTest, HelpShownAgainWhileOpenNamesTheWordsInForce) {
    std::optional<std::string> password = std::string("zqx.movrantellisen.kpt");
    tools = nullptr;
    ToolWindowsDeps deps;
    deps.main = &controls;
    deps.state = &state;
    deps.log = &log;
    deps.dialogs = &dialogs;
    deps.config = &config;
    deps.help.main = &controls;
    deps.help.defaultPasswordInUse = [&password] { return password; };
    deps.mainWindow = &mainWindow;
    tools = std::make_unique<ToolWindows>(std::move(deps));
    tools->showHelpBelow(QRect(10, 20, 768, 50));
    ASSERT_NE(tools->help(), nullptr);
    EXPECT_NE(tools->help()->controls().text("AFF_HLP").find("zqx.movrantellisen.kpt"), std::string::npos);
    password.reset(); // the configuration password changed meanwhile
    tools->showHelpBelow(QRect(10, 20, 768, 50));
    EXPECT_EQ(tools->help()->controls().text("AFF_HLP").find("zqx.movrantellisen.kpt"), std::string::npos);
    tools->unloadHelp();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Below a main window low on the screen, the help window would run off the screen's bottom: it
// moves up to stay whole.
TEST_F(ToolWindowsTest, TheHelpBelowTheMainWindowStaysWholeOnTheScreen) {
    tools->showHelpBelow(QRect(10, 400, 768, 150));
    ASSERT_NE(tools->help(), nullptr);
    QWidget* help = tools->help();
    const QRect screen = help->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(help->frameGeometry())) << help->frameGeometry().top() << " " << help->height();
}

TEST_F(ToolWindowsTest, TheDebugDumpSaysSoWhenTheStoreHasNone) {
    tools->B_SAVE_DEBUG_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, ToolWindows::kNoDebugDump);
}

} // namespace
} // namespace corvane
