// Fuzz target of the configuration readers: the input becomes the main configuration files
// and the folder redirect of a drive folder of its own; the store loads them into the main
// window's controls and saves them back. Nothing outside that folder is read or written.
//
// Input: split at the byte 0x1E into GENERAL.CFG, TOUCHE_INP.CFG, TOUCHE_OUT.CFG,
// TOUCHE_REM.CFG and CVCFGDIR.TXT, in that order (missing pieces: no file).
#include "app/MainControls.h"
#include "pipeline/ProgramState.h"
#include "config/ConfigFolderRedirect.h"
#include "config/ConfigStore.h"
#include "pipeline/DebugLog.h"
#include "platform/Drive.h"
#include "platform/EventLoop.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace corvane;

namespace {

QTemporaryDir* g_driveDir = nullptr;

const char* const kFiles[] = {"CorvaneProduction.CFG/GENERAL.CFG", "CorvaneProduction.CFG/TOUCHE_INP.CFG",
                              "CorvaneProduction.CFG/TOUCHE_OUT.CFG", "CorvaneProduction.CFG/TOUCHE_REM.CFG",
                              "CVCFGDIR.TXT"};

void writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_driveDir = new QTemporaryDir();
    qputenv("CORVANE_DRIVE_C", g_driveDir->path().toLocal8Bit());
    // The current folder's redirect file must not be read from wherever the fuzzer runs.
    QDir::setCurrent(g_driveDir->path());
    setYieldHook([] {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at = input.find('\x1e'); at != std::string::npos && pieces.size() < 4; at = input.find('\x1e', from)) {
        pieces.push_back(input.substr(from, at - from));
        from = at + 1;
    }
    pieces.push_back(input.substr(from));

    const QString root = g_driveDir->path();
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/CorvaneProduction.CFG"));
    for (size_t k = 0; k < pieces.size(); ++k)
        writeFile(root + QLatin1Char('/') + QLatin1String(kFiles[k]), pieces[k]);

    MainControls controls;
    ProgramState state;
    test::FakeClock clock;
    DebugLog debug(controls, state, clock);
    test::ScriptedDialogs dialogs;
    Drive drive(root);
    ConfigFolderRedirect::read(drive, controls);
    // A redirect may name any folder: the store is kept in the drive folder.
    controls.setText("AFF_CFG_DIR", ConfigFolderRedirect::kDefaultRoot);
    ConfigStore store(controls, state, drive, &debug, &dialogs);
    store.LOAD_MAIN_CFG();
    controls.get("B_SAVE").setTag("OK");
    store.B_SAVE_Click();
    return 0;
}
