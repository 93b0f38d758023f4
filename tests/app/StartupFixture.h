/*
 * Builds the real start-up objects for tests: the main window, tray controller and start-up run
 * against a temporary drive, a fake tray icon, a fake clock, scripted dialogs and fake
 * configuration services. The constructor replaces each start-up and tray hook with a recorder
 * that appends a step name to steps. Tests can then check which hooks ran and in what order. The
 * members are declared in dependency order, because C++ builds them top to bottom and later
 * members take references to earlier ones.
 */
#pragma once
// The start-up and the tray icon on the real main window (offscreen), a temporary drive "C:\",
// a fake tray, recorded configuration calls and hooks.
#include "app/FMain.h"
#include "app/Instance.h"
#include "app/MainControls.h"
#include "app/Startup.h"
#include "app/TrayController.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/FakeTrayIcon.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvane::test {

class StartupFixture : public ::testing::Test {
protected:
    StartupFixture() {
        // The fake configuration services reach the start-up by address rather than through its
        // constructor; tests read config.calls to see the skin and configuration loads.
        startup.setConfig(&config);
        StartupHooks h;
        // record is a factory: each call yields a no-argument lambda holding the fixture and a
        // string literal, so each hook assigned from it pushes its own name into steps when
        // invoked.
        auto record = [this](const char* name) { return [this, name] { steps.push_back(name); }; };
        h.INIT_SERIAL_LISTS = record("INIT_SERIAL_LISTS");
        h.REFRESH_SECTIONS = record("REFRESH_SECTIONS");
        h.INP_PASS_Change = record("INP_PASS_Change");
        h.HIDE_START_HIDE_BUTTONS = record("HIDE_START_HIDE_BUTTONS");
        // The button-configuration hook also logs its path, so a test can check which file was
        // loaded, such as Default_Buttons.CFG under the instance folder.
        h.LOAD_BUTTON_CFG = [this](const std::string& path) { steps.push_back("LOAD_BUTTON_CFG " + path); };
        h.flushFileOutput = record("flushFileOutput");
        h.closeTcpip = record("closeTcpip");
        h.closeTcpListen = record("closeTcpListen");
        h.closeComm = record("closeComm");
        h.endProcess = record("endProcess");
        // Reads dpi when the hook fires, so a test that sets dpi before Form_Load decides whether
        // the display notice appears; the default of 96 shows none.
        h.displayDpi = [this] { return dpi; };
        h.showDisplayNotice = record("showDisplayNotice");
        startup.setHooks(std::move(h));
        TrayController::Hooks th;
        // The rectangle is ignored and only showHelp is recorded, so tests can count how often the
        // help window would open.
        th.showHelpBelow = [this](const QRect&) { steps.push_back("showHelp"); };
        th.unloadHelp = record("unloadHelp");
        tray.setHooks(std::move(th));
    }

    // Marks the configuration as unlocked once (no first-run window).
    void unlockedBefore(const QString& instanceDir = QStringLiteral("CorvaneProduction.CFG")) {
        // The tag in the instance folder is what makes the start-up skip the first-run window; a
        // named instance needs the tag in its own folder.
        drive.write(instanceDir + QStringLiteral("/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
    }
    bool has(const std::string& step) const { return std::find(steps.begin(), steps.end(), step) != steps.end(); }
    // Matches a substring against each LST_DEBUG item, so a test can check a logged reason without
    // knowing the whole line.
    bool logged(const std::string& part) const {
        for (const std::string& line : main.get("LST_DEBUG").items())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    TempDrive drive;
    Drive localDrive = drive.drive();
    // Gives the instance lock a private folder, so a second InstanceLock on the same path can
    // stand for another running copy.
    QTemporaryDir lockDir;
    MainControls main;
    ProgramState state;
    FakeClock clock;
    ScriptedDialogs dialogs;
    DebugLog log{main, state, clock};
    FMain window{main};
    FakeTrayIcon trayIcon;
    TrayController tray{trayIcon, window, main, state, localDrive, log};
    InstanceLock lock{lockDir.path()};
    FakeConfigServices config;
    Startup startup{window, main, state, clock, localDrive, dialogs, log, tray, lock};
    std::vector<std::string> steps;
    int dpi = 96;
};

} // namespace corvane::test
