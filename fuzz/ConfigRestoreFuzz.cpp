// Fuzz target of the configuration restore: the input is a debug dump pasted into the maintenance
// window, or a configuration package (.CVC) opened through the password box's package word; the
// restore parses it and writes its sections into the default configuration folder as one commit.
// A section's name never makes a file anywhere else: after the restore, the drive folder holds
// the configuration folder and plain files in it only, else the run aborts.
//
// Input: byte 0: bit 0 set: a package file (read as the password box reads it); clear: the text
// as pasted. The rest is the dump.
#include "app/ConfigLock.h"
#include "app/MainControls.h"
#include "config/ConfigRestore.h"
#include "fuzz/FuzzInput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Drive.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using namespace corvane;

namespace {

// Aborts when anything but the configuration folder and plain files in it is in the drive folder,
// or anything but the drive folder and the package is in the sandbox.
void checkNothingElseWritten(const QString& package) {
    const QString cfg = fuzz::fuzzDrive().root() + QStringLiteral("/CorvaneProduction.CFG");
    QDirIterator it(fuzz::fuzzDrive().sandbox(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const bool allowed = path == fuzz::fuzzDrive().root() || path == cfg || path == package ||
                             (info.isFile() && !info.isSymLink() && info.path() == cfg);
        if (!allowed) {
            std::fprintf(stderr, "the restore left %s\n", qPrintable(path));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    fuzz::startFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool package = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::fuzzDrive().reset();
    const QString packagePath = fuzz::fuzzDrive().sandbox() + QStringLiteral("/PACKAGE.CVC");
    QFile::remove(packagePath);

    MainControls main;
    ProgramState state;
    test::FakeClock clock;
    test::ScriptedDialogs dialogs;
    test::FakeConfigServices config;
    DebugLog debug(main, state, clock);
    const Drive drive(fuzz::fuzzDrive().root(), fuzz::fuzzDrive().sandbox());
    main.setText("AFF_CFG_DIR", "C:\\CorvaneProduction.CFG");
    main.setText("AFF_INSTANCE", "");
    ConfigRestore restore(main, drive, clock, &dialogs, &debug);
    restore.hooks().unlocked = [] { return true; };
    restore.hooks().endProgram = [] {};
    if (!package) {
        restore.restore(text);
    } else {
        QFile f(packagePath);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.data(), static_cast<qint64>(text.size()));
        f.close();
        ConfigLockHooks hooks;
        hooks.restorePackage = [&restore](const std::string& t) {
            return restore.restore(t, true).status == ConfigRestore::Status::Restored;
        };
        ConfigLock lock(main, state, clock, drive, dialogs, &config, hooks, ConfigLock::DefaultMasterWord);
        dialogs.setNextText(ConfigLock::DefaultMasterWord);
        dialogs.setNextText(packagePath.toStdString());
        main.setText("INP_PASS", "GRAMBLE"); // the box's change handler reads the word
    }
    checkNothingElseWritten(packagePath);
    return 0;
}
