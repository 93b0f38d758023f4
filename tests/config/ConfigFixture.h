#pragma once
// A configuration store on F_MAIN's design controls, with a temporary drive "C:\" whose default
// instance folder exists, and hooks that record the order of the calls the store makes.
#include "app/MainControls.h"
#include "config/CfgText.h"
#include "config/ConfigStore.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"

#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::test {

class ConfigFixture : public ::testing::Test {
protected:
    ConfigFixture() {
        main.setText("AFF_INSTANCE", "");
        QDir(temp.root()).mkdir(QStringLiteral("CorvaneProduction.CFG"));
        ConfigHooks& h = store.hooks();
        h.SW_OUTPUT_Click = [this](int i) { record("SW_OUTPUT_Click(" + std::to_string(i) + ")"); };
        h.SW_OUTPUTKB_Click = [this] { record("SW_OUTPUTKB_Click"); };
        h.LST_HANDSHAKING_Click = [this] { record("LST_HANDSHAKING_Click"); };
        h.REFRESH_SECTIONS = [this] { record("REFRESH_SECTIONS"); };
        h.ARM_CTS_DSR = [this] { record("ARM_CTS_DSR"); };
        h.B_SAVE_CFG_Click = [this] { record("B_SAVE_CFG_Click"); };
        h.reloadButtons = [this](const std::string& p) { record("reloadButtons " + p); };
    }

    // Whether file permissions bind this process: a file in a read-only folder cannot be made and
    // a file without read permission cannot be read (the superuser with its rights does both).
    bool permissionsHold() const {
        const QString folder = temp.sandbox() + QStringLiteral("/permission-probe");
        QDir().mkpath(folder);
        QFile unreadable(folder + QStringLiteral("/unreadable"));
        unreadable.open(QIODevice::WriteOnly);
        unreadable.close();
        unreadable.setPermissions(QFileDevice::WriteOwner);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile made(folder + QStringLiteral("/made"));
        const bool refused = !made.open(QIODevice::WriteOnly) && !unreadable.open(QIODevice::ReadOnly);
        made.close();
        unreadable.close();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(folder).removeRecursively();
        return refused;
    }

    // The call with the load-in-progress flag and B_SAVE.Tag at that moment.
    void record(const std::string& call) {
        calls.push_back(call + (state.LOADING_CFG == -1 ? " [loading]" : "") +
                        (main.get("B_SAVE").tag() == "LOAD" ? " [LOAD]" : ""));
    }

    static QString cfg(const QString& name) { return QStringLiteral("CorvaneProduction.CFG/") + name; }
    void writeCfg(const QString& name, const std::string& bytes) { temp.write(cfg(name), bytes); }
    std::string readCfg(const QString& name) const { return temp.read(cfg(name)); }
    QString cfgPath(const QString& name) const { return temp.root() + "/" + cfg(name); }

    static std::string referenceFile(const QString& name) {
        QFile f(QStringLiteral(CONFIG_TEST_DATA "/") + name);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll().toStdString();
    }
    void copyReference() {
        for (const char* n : {"GENERAL.CFG", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"})
            writeCfg(n, referenceFile(n));
    }

    // Sets a file's modification time, as an edit at that moment would.
    void touch(const QString& name, const QDateTime& when) {
        QFile f(cfgPath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

    void allowSave() { main.get("B_SAVE").setTag("OK"); }

    TempDrive temp;
    Drive drive = temp.drive();
    MainControls main;
    ProgramState state;
    FakeClock clock;
    DebugLog debug{main, state, clock};
    ScriptedDialogs dialogs;
    ConfigStore store{main, state, drive, &debug, &dialogs};
    std::vector<std::string> calls;
};

} // namespace corvane::test
