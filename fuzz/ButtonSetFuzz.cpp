// Fuzz target of the button-set file: the input becomes DEFAULT_BUTTONS.CFG and picture files of
// the instance folder; the set loads it as the configuration load does, each record a real
// button window (offscreen) with its text, command, place, size, colours, fonts and picture;
// then every button is refreshed in configuration mode and in use mode, the set is saved back,
// and every window is unloaded.
//
// Input: split at the byte 0x1E: the set file, then pairs of a picture file's name (a plain
// name, "PICB_....BMP" for the buttons to find it) and its bytes.
#include "buttons/ButtonSet.h"
#include "buttons/ButtonWindow.h"
#include "fuzz/FuzzButtonContext.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/OffscreenWidgets.h"

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startOffscreenApplication(argc, argv);
    fuzz::startFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = fuzz::splitInput(data, size);
    const fuzz::FuzzDrive& drive = fuzz::fuzzDrive();
    drive.reset();
    drive.writeCfg("DEFAULT_BUTTONS.CFG", pieces[0]);
    drive.writeNamedCfgFiles(pieces, 1);

    fuzz::FuzzButtonContext f;
    {
        ButtonSet set(f.context);
        // Unlocked: every button shows in configuration mode, its face drawn.
        f.setUnlocked(true);
        set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\Default_Buttons.CFG");
        QCoreApplication::processEvents();
        // Locked: use mode, the title conditions and the transparency applied.
        f.setUnlocked(false);
        set.BUTTONS_REFRESH();
        QCoreApplication::processEvents();
        set.B_SAVE_CFG_Click();
        set.TIM_SAVE_Timer();
        set.unloadAllButtons();
    }
    // The windows unloaded above are destroyed by the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
