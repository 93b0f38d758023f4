// Fuzz target of the main window's skin files: the input becomes the skin's text files and
// picture files in the instance folder; the skin is applied to a real main window (offscreen) as
// the configuration load applies it, through the same window hooks as the program: places,
// sizes, colours, captions, tooltips, visibility, link targets, pictures and the window's icon,
// then the window is shown and painted. The skin is then stored back and applied once more.
//
// Input: split at the byte 0x1E: the text files of the kinds in MainSkin's order (Picture, Label,
// TextBox, Frame, ListBox, Button, CheckBox, OptionButton, URLLink, SystemTrayIcon), then pairs of
// a picture file's name (a plain name such as "Skin_Picture_Picture1_0.BMP") and its bytes.
#include "app/FMain.h"
#include "app/HelpLinks.h"
#include "app/MainControls.h"
#include "app/MainSkinWindow.h"
#include "config/MainSkin.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/OffscreenWidgets.h"
#include "pipeline/ProgramState.h"
#include "platform/Drive.h"
#include "tests/support/ScriptedDialogs.h"

using namespace corvane;

namespace {

using K = MainSkin::Kind;
const K kTextKinds[] = {K::Picture, K::Label,    K::TextBox,      K::Frame,   K::ListBox,
                        K::Button,  K::CheckBox, K::OptionButton, K::URLLink, K::SystemTrayIcon};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startOffscreenApplication(argc, argv);
    fuzz::startFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = fuzz::splitInput(data, size);
    fuzz::fuzzDrive().reset();
    const size_t kinds = std::size(kTextKinds);
    for (size_t k = 0; k < kinds && k < pieces.size(); ++k)
        fuzz::fuzzDrive().writeCfg(MainSkin::textFileName(kTextKinds[k]), pieces[k]);
    fuzz::fuzzDrive().writeNamedCfgFiles(pieces, kinds);

    MainControls main;
    ProgramState state;
    test::ScriptedDialogs dialogs;
    const Drive drive(fuzz::fuzzDrive().root(), fuzz::fuzzDrive().sandbox());
    main.setText("AFF_CFG_DIR", "C:\\CorvaneProduction.CFG");
    main.setText("AFF_INSTANCE", "");
    FMain window(main);
    HelpLinks help(main, state, nullptr, dialogs, HelpLinksHooks{});
    MainSkinColours colours;
    MainSkin skin(main, state, drive, &dialogs, [] { return std::string("C:\\CorvaneProduction.CFG"); });
    wireMainSkinWindow(
        skin.hooks(), window, [&help]() -> HelpLinks& { return help; }, colours);
    window.show();
    skin.applySkinFiles();
    QCoreApplication::processEvents();
    skin.STORE_SKIN();
    skin.applySkinFiles();
    QCoreApplication::processEvents();
    window.hide();
    return 0;
}
