// Fuzz target of the configuration readers: the input becomes the main configuration files
// and the folder redirect of a drive folder of its own; the store loads them into the main
// window's controls and saves them back. Nothing outside that folder is read or written.
//
// Input: split at the byte 0x1E into GENERAL.CFG, TOUCHE_INP.CFG, TOUCHE_OUT.CFG,
// TOUCHE_REM.CFG and CVCFGDIR.TXT, in that order (missing pieces: no file).
#include "app/MainControls.h"
#include "config/ConfigFolderRedirect.h"
#include "config/ConfigStore.h"
#include "fuzz/FuzzInput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Drive.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace corvane;

namespace {

const char* const kFiles[] = {"CorvaneProduction.CFG/GENERAL.CFG", "CorvaneProduction.CFG/TOUCHE_INP.CFG",
                              "CorvaneProduction.CFG/TOUCHE_OUT.CFG", "CorvaneProduction.CFG/TOUCHE_REM.CFG",
                              "CVCFGDIR.TXT"};

} // namespace

// Every input makes and drops a whole set of controls: a small quarantine of freed memory keeps
// the address checker's memory flat (its default holds 256 MB of freed blocks) and the runs fast.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    fuzz::startFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = fuzz::splitInput(data, size, std::size(kFiles));
    fuzz::fuzzDrive().reset();
    for (size_t k = 0; k < pieces.size(); ++k)
        fuzz::fuzzDrive().write(QLatin1String(kFiles[k]), pieces[k]);

    MainControls controls;
    ProgramState state;
    test::FakeClock clock;
    DebugLog debug(controls, state, clock);
    test::ScriptedDialogs dialogs;
    Drive drive(fuzz::fuzzDrive().root(), fuzz::fuzzDrive().sandbox());
    ConfigFolderRedirect::read(drive, controls);
    // A redirect may name any folder: the store is kept in the drive folder.
    controls.setText("AFF_CFG_DIR", ConfigFolderRedirect::kDefaultRoot);
    ConfigStore store(controls, state, drive, &debug, &dialogs);
    store.LOAD_MAIN_CFG();
    controls.get("B_SAVE").setTag("OK");
    store.B_SAVE_Click();
    return 0;
}
