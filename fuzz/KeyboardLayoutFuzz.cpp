// Fuzz target of the keyboard layout files: the input becomes KB_DEFAULT.CFG and the layout it
// names (KB_B_<name>.CFG, KB_G_<name>.CFG, KB_P_<name>.BMP) in the instance folder; the main
// window's switch opens the keyboard window (offscreen), which loads the layout as the program
// does: every key a real button with its caption, font, colours, place and size, the window
// placed and sized, its background picture drawn. The layout is then saved back and loaded
// again, and the window is switched off.
//
// Input: byte 0: bit 0 unlocked (configuration mode, the key editor shown too); the rest split
// at the byte 0x1E into KB_DEFAULT.CFG, the keys file, the window file and the picture. The
// layout's name is the first line of KB_DEFAULT.CFG (a name that is not plain names no file).
#include "fuzz/FuzzButtonContext.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/OffscreenWidgets.h"
#include "kbwindow/KeyboardLayout.h"
#include "kbwindow/KeyboardWidget.h"
#include "kbwindow/KeyboardWindow.h"
#include "kbwindow/KeyboardWindows.h"

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startOffscreenApplication(argc, argv);
    fuzz::startFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool unlocked = data[0] & 1;
    std::vector<std::string> pieces = fuzz::splitInput(data + 1, size - 1, 4);
    pieces.resize(4);
    const std::vector<std::string> defaultLines = splitLines(pieces[0]);
    const std::string name = defaultLines.empty() ? std::string() : defaultLines.front();
    const fuzz::FuzzDrive& drive = fuzz::fuzzDrive();
    drive.reset();
    drive.writeCfg(kDefaultLayoutFile, pieces[0]);
    if (isPlainLayoutName(name)) {
        drive.writeCfg(keysFileName(name), pieces[1]);
        drive.writeCfg(windowFileName(name), pieces[2]);
        if (!pieces[3].empty())
            drive.writeCfg(pictureFileName(name), pieces[3]);
    }

    fuzz::FuzzButtonContext f;
    f.setUnlocked(unlocked);
    ControlSet& main = f.main;
    KeyboardWindows keyboard(f.context, [](const std::string&) {});
    main.get("SW_KB_PAGE").setHandler([&keyboard] { keyboard.SW_KB_PAGE_Click(); });
    main.setValue("SW_ENABLE_VKB", 1);
    main.setValue("SW_KB_PAGE", 1);
    QCoreApplication::processEvents();
    if (KeyboardWindow* window = keyboard.window(); window && isPlainLayoutName(name)) {
        window->SAVE_KB_CFG(name);
        keyboard.B_LOAD_CFG(name);
        QCoreApplication::processEvents();
    }
    main.setValue("SW_KB_PAGE", 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
