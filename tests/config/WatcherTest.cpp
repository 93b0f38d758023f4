// TIM_CHK_LOADCFG_Timer: reloads after an outside change, once, and never after the program's
// own save; follows HIDEPRG.TXT. Ticks are run directly; file times are set explicitly.
#include "tests/config/ConfigFixture.h"

namespace corvane::test {
namespace {

class Watcher : public ConfigFixture {
protected:
    Watcher() {
        copyReference();
        // An empty buttons file exists from the start, so a later outside edit of it counts as a
        // change to an existing file, not a newly created one.
        writeCfg("DEFAULT_BUTTONS.CFG", "");
        main.get("B_SAVE").setTag("LOAD");
        store.LOAD_MAIN_CFG();
        allowSave();
        // Clearing here means reloads() and the call checks see only what each test itself causes.
        calls.clear();
    }
    int reloads() const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [](const std::string& c) { return c.starts_with("reloadButtons"); }));
    }
    // An edit by another program: new content and a later modification time.
    void editOutside(const QString& name, const std::string& bytes) {
        const QDateTime before = QFileInfo(cfgPath(name)).lastModified();
        writeCfg(name, bytes);
        // The new time is 7 s past the old one, so it is later even when the write lands in the
        // same second. A file that did not exist has an invalid time and gets now plus 7 s.
        touch(name, (before.isValid() ? before : QDateTime::currentDateTime()).addSecs(7));
    }
};

TEST_F(Watcher, OwnSaveCausesNoReload) {
    main.setText("INP_PREFIX", "mine");
    store.B_SAVE_Click();
    calls.clear();
    // The save updated the watcher's record of the file, so this tick sees nothing new and leaves
    // "mine" in place.
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(reloads(), 0);
    EXPECT_EQ(main.text("INP_PREFIX"), "mine");
}

TEST_F(Watcher, OutsideEditReloadsOnceAndNotAgain) {
    std::vector<std::string> lines = splitCfgLines(referenceFile("GENERAL.CFG"));
    lines[3] = "from outside";
    editOutside("GENERAL.CFG", joinCfgLines(lines));
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(main.text("INP_PREFIX"), "from outside");
    EXPECT_EQ(reloads(), 1);
    // The reload runs with saving blocked, rebuilds the buttons, and allows saving again.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "REFRESH_SECTIONS [LOAD]"), calls.end());
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "reloadButtons C:\\CorvaneProduction.CFG\\Default_Buttons.CFG [LOAD]"),
        calls.end());
    EXPECT_EQ(main.get("B_SAVE").tag(), "OK");
    // A handler that saves during the reload does nothing, so the next tick finds no change.
    calls.clear();
    store.TIM_CHK_LOADCFG_Timer();
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(reloads(), 0);
}

TEST_F(Watcher, HandlerSavingDuringTheReloadWritesNothing) {
    main.get("INP_PREFIX").setHandler([this] { store.B_SAVE_Click(); });
    std::vector<std::string> lines = splitCfgLines(referenceFile("GENERAL.CFG"));
    lines[3] = "from outside";
    const std::string outside = joinCfgLines(lines);
    editOutside("GENERAL.CFG", outside);
    store.TIM_CHK_LOADCFG_Timer();
    // The handler fires when the reload sets INP_PREFIX. Saving is blocked at that moment, so the
    // file keeps the outside bytes.
    EXPECT_EQ(readCfg("GENERAL.CFG"), outside);
    calls.clear();
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(reloads(), 0);
}

TEST_F(Watcher, SeveralChangedFilesReloadOnceInATick) {
    editOutside("TOUCHE_INP.CFG", "X\r\n");
    editOutside("TOUCHE_OUT.CFG", "x\r\n");
    editOutside("DEFAULT_BUTTONS.CFG", "b\r\n");
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(reloads(), 1);
    // Only TOUCHE_INP.CFG's content reaches LST_TOUCHES index 0, and all three changes share one
    // reload.
    EXPECT_EQ(main.get("LST_TOUCHES", 0).items(), std::vector<std::string>{"X"});
}

TEST_F(Watcher, DeletedFileCausesNoReloadButOneCreatedDoes) {
    QFile::remove(cfgPath("TOUCHE_REM.CFG"));
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(reloads(), 0);
    editOutside("TELNET_QUESTIONS.CFG", "Q\r\n");
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(reloads(), 1);
}

TEST_F(Watcher, EveryTickLeavesTheWatcherRunningEveryFiveSeconds) {
    EXPECT_EQ(store.watcherInterval(), 0); // off until started
    store.startConfigWatcher(500);
    EXPECT_EQ(store.watcherInterval(), 500);
    store.CONFIG_WATCHER();
    // A tick puts the interval back to 5000 whatever the start value was.
    EXPECT_EQ(store.watcherInterval(), 5000);
}

TEST_F(Watcher, HiddenModeMarkerFollowsTheTray) {
    std::vector<int> trayStates;
    store.hooks().SET_TRAY_ICON = [&](int s) {
        trayStates.push_back(s);
        // The hook stores the state the way a real tray change would. So a second tick with the
        // marker still present calls nothing, and the sequence is 0 on appearing and -1 on
        // removal.
        state.LST_ID_VISIBLE = s;
    };
    state.LST_ID_VISIBLE = -1;
    store.TIM_CHK_LOADCFG_Timer();
    writeCfg("HIDEPRG.TXT", "");
    store.TIM_CHK_LOADCFG_Timer();
    store.TIM_CHK_LOADCFG_Timer();
    QFile::remove(cfgPath("HIDEPRG.TXT"));
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(trayStates, (std::vector<int>{0, -1}));
}

TEST_F(Watcher, SetComboRefreshedOnlyWhileTheWindowIsShown) {
    bool shown = false;
    int refreshes = 0;
    store.hooks().mainWindowVisible = [&] { return shown; };
    store.hooks().SHOW_MULTI_CFG = [&] { ++refreshes; };
    // While the window is hidden, the tick skips SHOW_MULTI_CFG, so only the second tick counts.
    store.TIM_CHK_LOADCFG_Timer();
    shown = true;
    store.TIM_CHK_LOADCFG_Timer();
    EXPECT_EQ(refreshes, 1);
}

} // namespace
} // namespace corvane::test
