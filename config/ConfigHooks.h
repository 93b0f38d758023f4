#pragma once
// The operations of other subsystems that loading, saving and watching the configuration run.
// Each subsystem fills its entries when the program wires it (app/Program.cpp); an empty entry
// is skipped, as the runtime skips a failing step.
#include <functional>
#include <optional>
#include <string>

namespace corvane {

class ControlSet;

struct ConfigHooks {
    // Main window: click handlers the load runs itself, and the section refresh.
    std::function<void(int index)> SW_OUTPUT_Click;
    std::function<void()> SW_OUTPUTKB_Click;
    std::function<void()> LST_HANDSHAKING_Click;
    std::function<void()> REFRESH_SECTIONS;
    // Serial line watch: arms the CTS and DSR actions after they are loaded.
    std::function<void()> ARM_CTS_DSR;
    // Plugin output switch: VSP_IN_STATUS takes the picture of PIC_PLUGIN_SW(0).
    std::function<void()> showPluginSwitchOn;

    // Button editor F_BUTTONS_CTRL: its controls (SW_BUTTONS_MOVE lives there), its save of
    // DEFAULT_BUTTONS.CFG, and the reload: clear LST_BUTTONS and unload every F_BUTTON window,
    // then load the button file at the given Windows path.
    std::function<ControlSet*()> buttonEditorControls;
    std::function<void()> B_SAVE_CFG_Click;
    std::function<void()> unloadAllButtons;
    std::function<void(const std::string& path)> LOAD_BUTTON_CFG;

    // Questionnaire window F_TELNET_QST: reads TELNET_QUESTIONS.CFG, and gives the text of that
    // file to save (nothing leaves the file as it is).
    std::function<void()> B_LOAD_CFG_Click;
    std::function<std::optional<std::string>()> B_CFG_SAVE_Click;

    // Configuration sets: refreshes the set combo.
    std::function<void()> SHOW_MULTI_CFG;
    // Tray and window: whether F_MAIN is shown, SET_TRAY_ICON(state).
    std::function<bool()> mainWindowVisible;
    std::function<void(int state)> SET_TRAY_ICON;

    // Skins: applies the skin of the instance folder (the rest of APPLY_SKIN after the redirect).
    std::function<void()> applySkin;
};

} // namespace corvane
