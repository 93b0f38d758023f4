// The tray icon's clicks, tip, re-add timer and hidden mode.
#include "StartupFixture.h"

#include <QAbstractButton>

using namespace corvane;
using namespace corvane::test;

namespace {
// Each test starts after a normal, already unlocked start-up, so the window is hidden behind the
// icon and steps holds only what the test itself triggers.
class TrayFixture : public StartupFixture {
protected:
    void SetUp() override {
        unlockedBefore();
        startup.Form_Load(CommandLine(""));
        ASSERT_FALSE(window.isVisible());
        steps.clear();
    }
};
} // namespace

TEST_F(TrayFixture, LeftClickTogglesTheWindowAndOtherButtonsDoNothing) {
    // A left button down toggles the window, and the listed messages leave it as it is. The second
    // left down then hides it and unloads the help.
    trayIcon.click(TrayIcon::LeftButtonDown);
    EXPECT_TRUE(window.isVisible());
    for (int message :
         {TrayIcon::MouseMove, TrayIcon::LeftButtonUp, TrayIcon::RightButtonDown, TrayIcon::MiddleButtonDown})
        trayIcon.click(message);
    EXPECT_TRUE(window.isVisible());
    trayIcon.click(TrayIcon::LeftButtonDown);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(has("unloadHelp"));
    EXPECT_EQ(tray.TRAY_MSG(), TrayIcon::LeftButtonDown);
}

// A double click follows a button down and each one toggles, so the pair leaves the window hidden
// as before.
TEST_F(TrayFixture, DoubleClickTogglesTwiceAndEndsAsBefore) {
    trayIcon.click(TrayIcon::LeftButtonDown);
    trayIcon.click(TrayIcon::LeftButtonDoubleClick);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TrayFixture, ClickOnAMinimisedWindowShowsIt) {
    trayIcon.click(TrayIcon::LeftButtonDown);
    tray.Form_DblClick(); // minimises the shown window
    ASSERT_TRUE(window.isMinimized());
    // A left click on a minimised window restores and shows it instead of hiding it.
    trayIcon.click(TrayIcon::LeftButtonDown);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(TrayFixture, ClickDuringAToggleIsDropped) {
    // A set IN_TRAY_CLICK means a toggle is already running, so the click is dropped and the flag
    // is left for that toggle to clear.
    state.IN_TRAY_CLICK = true; // the keyboard window's toggle is running
    trayIcon.click(TrayIcon::LeftButtonDown);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(state.IN_TRAY_CLICK);
}

TEST_F(TrayFixture, HelpComesBackOnEveryShowUntilTheFirstUnlock) {
    // Without the tag each show brings the help back: three clicks show, hide and show again,
    // giving two showHelp steps, and HLP_MODE stays 0.
    QFile::remove(drive.root() + "/CorvaneProduction.CFG/PASSWORD.TAG");
    trayIcon.click(TrayIcon::LeftButtonDown);
    trayIcon.click(TrayIcon::LeftButtonDown);
    trayIcon.click(TrayIcon::LeftButtonDown);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "showHelp"), 2);
    EXPECT_EQ(state.HLP_MODE, 0);
}

TEST_F(TrayFixture, MinimiseButtonLocksAndHides) {
    bool passChanged = false;
    // The handler records that clearing the box fires its change, which is how the minimise button
    // locks.
    main.get("INP_PASS").setHandler([&] { passChanged = true; });
    trayIcon.click(TrayIcon::LeftButtonDown);
    main.setText("INP_PASS", "abc");
    passChanged = false;
    // Clears the password box, which fires its change handler, and then hides the window.
    tray.B_MIN_Click();
    EXPECT_EQ(main.text("INP_PASS"), "");
    EXPECT_TRUE(passChanged);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TrayFixture, MinimiseButtonOfTheTopBandIsShownAndClickable) {
    trayIcon.click(TrayIcon::LeftButtonDown);
    auto* button = qobject_cast<QAbstractButton*>(window.widget("B_MIN"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->geometry(), QRect(676, 2, 91, 41));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Minimize to Tray Icon"));
    main.setText("INP_PASS", "abc");
    button->click();
    EXPECT_EQ(main.text("INP_PASS"), "");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TrayFixture, ClosingFromTheWindowManagerHidesLikeTheMinimiseButton) {
    // closeRequested is wired to the minimise handler here, so a window-manager close hides the
    // window without running the shut-down.
    QObject::connect(&window, &FMain::closeRequested, [this] { tray.B_MIN_Click(); });
    trayIcon.click(TrayIcon::LeftButtonDown);
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(startup.unloaded());
}

TEST_F(TrayFixture, WithoutATrayTheWindowIsNeverHiddenToIt) {
    trayIcon.click(TrayIcon::LeftButtonDown);
    // With no tray, neither the minimise button, a tray click nor a double click on the band may
    // hide or minimise the window.
    trayIcon.available = false;
    trayIcon.remove();
    tray.B_MIN_Click();
    EXPECT_TRUE(window.isVisible());
    trayIcon.click(TrayIcon::LeftButtonDown);
    EXPECT_TRUE(window.isVisible());
    tray.Form_DblClick(); // a double click on the band
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(TrayFixture, RefreshReAddsTheIconOnlyWhileItIsWanted) {
    trayIcon.remove(); // the tray restarted
    // The timer re-adds the icon only while it is wanted. SET_TRAY_ICON(0) removes it and the
    // timer leaves it off, while -1 shows it again without showing the window; the timer interval
    // is 5000 ms.
    tray.TIM_REFRESH_TRAYICON_Timer();
    EXPECT_TRUE(trayIcon.isShown);
    tray.SET_TRAY_ICON(0);
    EXPECT_FALSE(trayIcon.isShown);
    tray.TIM_REFRESH_TRAYICON_Timer();
    EXPECT_FALSE(trayIcon.isShown);
    tray.SET_TRAY_ICON(-1); // the marker has gone
    EXPECT_TRUE(trayIcon.isShown);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(tray.refreshTimer().interval(), 5000);
}

TEST_F(TrayFixture, TipFromTheSkinStaysAndTheDefaultIsCutAt64) {
    // A skin tip ends at its terminating zero and is used as given. A tip of only spaces is
    // treated as empty, so the default text plus the instance name is used, cut to 64 characters.
    state.TRAY_TIP = std::string("Skin tip") + '\0';
    tray.addIcon();
    EXPECT_EQ(trayIcon.tip, "Skin tip");
    state.TRAY_TIP = std::string(10, ' ') + '\0';
    main.setText("AFF_INSTANCE", "_" + std::string(60, 'N'));
    tray.addIcon();
    EXPECT_EQ(trayIcon.tip.size(), 64u);
    EXPECT_EQ(trayIcon.tip.rfind("Corvane Dozedezo ", 0), 0u);
}
