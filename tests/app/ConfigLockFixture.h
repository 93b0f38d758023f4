#pragma once
// The configuration lock's test fixture: a lock on the main window's controls with hooks that
// record what it runs, scripted dialogs, a fake configuration store and a temporary drive.
#include "app/ConfigLock.h"
#include "app/MainControls.h"
#include "app/PasswordHint.h"
#include "app/PasswordWorker.h"
#include "app/Sections.h"
#include "config/CfgText.h"
#include "config/ConfigRestore.h"
#include "config/ConfigStore.h"
#include "config/ReadOnlyMark.h"
#include "pipeline/ProgramState.h"
#include "platform/Colour.h"
#include "platform/PasswordHash.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPasswordDigestor>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvane {

using test::FakeClock;
using test::FakeConfigServices;
using test::ScriptedDialogs;
using test::TempDrive;

// Clicks the password editor and lets the event loop run until its questions and checks are done.
inline void runPasswordEditor(ConfigLock& lock) {
    lock.B_PASSWORD_EDIT_Click();
    ASSERT_TRUE(test::waitUntil([&] { return !lock.passwordEditorBusy(); }, 60000)) << "the editor never ended";
}

// Lets the event loop run until the password worker has answered every job given.
inline void settlePasswordWorker() {
    ASSERT_TRUE(test::waitUntil([] { return !PasswordWorker::shared().busy(); }, 120000))
        << "the password worker never answered";
}

class ConfigLockTest : public ::testing::Test {
protected:
    ConfigLockTest() {
        // Controls of the start-up, the keyboard window and the field finder that the lock reads.
        controls.add("AFF_CFG_DIR", Control::Kind::Label).setText("C:\\CorvaneProduction.CFG");
        controls.add("AFF_INSTANCE", Control::Kind::Label).setText("");
        controls.add("SW_KB_PAGE", Control::Kind::CheckBox);
        controls.add("TIM_INPUT_KB", Control::Kind::Timer);
        controls.add("SW_FIELD_BUTTON", Control::Kind::CheckBox);
        Sections::applyDesignPlaces(controls);
        QDir(tmp.root()).mkpath("CorvaneProduction.CFG");
    }

    ConfigLock& lock(std::string master = ConfigLock::DefaultMasterWord) {
        ConfigLockHooks h;
        h.setWindowHeight = [this](int t) { height = t; };
        h.setWindowVisible = [this](bool v) { record(v ? "showWindow" : "hideWindow"); };
        h.showFirstUnlockNotice = [this] { record("notice"); };
        h.endProgram = [this] { record("end"); };
        h.STORE_SKIN = [this] { record("STORE_SKIN"); };
        h.showLogDecoder = [this] { record("logDecoder"); };
        h.setLogDecoderText = [this](const std::string& t) { decoderText = t; };
        h.restorePackage = [this](const std::string& text) {
            record("restore " + text);
            return restoreSucceeds;
        };
        h.unloadHelp = [this] { record("unloadHelp"); };
        h.showMousePosition = [this] { record("mouseWindow"); };
        h.unloadFieldFinder = [this] { record("unloadFinder"); };
        h.showFieldFinder = [this] { record("finder" + std::to_string(controls.value("SW_FIELD_BUTTON"))); };
        h.hideButtonEditor = [this] { record("hideButtonEditor"); };
        h.BUTTONS_REFRESH = [this] { record("BUTTONS_REFRESH"); };
        h.HIDE_START_HIDE_BUTTONS = [this] { record("HIDE_START_HIDE_BUTTONS"); };
        h.hideKeyboardEditor = [this] { record("hideKeyboardEditor"); };
        h.closeConfigWindows = [this] { record("closeConfigWindows"); };
        h.setKeyboardConfigMode = [this](int v) { record("SW_CFG=" + std::to_string(v)); };
        m_lock = std::make_unique<ConfigLock>(controls, state, clock, drive, dialogs, &config, h, std::move(master));
        // The design values are hashed on the password worker.
        settle();
        return *m_lock;
    }
    static void settle() { settlePasswordWorker(); }
    // Whether the lock finds the text to be the configuration password (asked of the worker).
    bool isConfigPassword(const std::string& typed) {
        std::optional<bool> answer;
        m_lock->checkConfigPassword(typed, "test", [&answer](bool right) { answer = right; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 120000)) << "no answer from the worker";
        return answer.value_or(false);
    }
    // The check of the pause, waited for until its answer is back from the worker, and what it
    // asked of the worker besides (the package word's password) until that is back too.
    void paused() {
        m_lock->typingPaused();
        ASSERT_TRUE(test::waitUntil([this] { return !m_lock->checkPending(); }, 120000)) << "no answer from the worker";
        settle();
    }
    void record(std::string s) { events.push_back(std::move(s)); }
    bool has(const std::string& s) const { return std::find(events.begin(), events.end(), s) != events.end(); }
    // Types the text key by key, then pauses: the words are checked once typing pauses.
    void type(const std::string& text) {
        std::string sofar = controls.text("INP_PASS");
        for (char c : text) {
            sofar += c;
            controls.setText("INP_PASS", sofar);
        }
        paused();
    }
    // The password editor run to its end: its checks are posted back from its worker.
    void editPasswords() { runPasswordEditor(*m_lock); }
    // The box's text set (as a paste or a quick typist would), then a pause.
    void enter(const std::string& text) {
        controls.setText("INP_PASS", text);
        paused();
    }
    bool unlocked() const { return controls.get("INP_PASS").backColor() == Colours::UnlockedGreen; }
    std::string tag() const { return tmp.read("CorvaneProduction.CFG/PASSWORD.TAG"); }
    bool restoreSucceeds = true;

    TempDrive tmp;
    Drive drive = tmp.drive();
    MainControls controls;
    ProgramState state;
    FakeClock clock;
    ScriptedDialogs dialogs;
    FakeConfigServices config;
    std::vector<std::string> events;
    std::string decoderText;
    int height = 0;
    std::unique_ptr<ConfigLock> m_lock;
};

} // namespace corvane
