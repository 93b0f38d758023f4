#pragma once
// The operations of other subsystems that loading, saving and watching the configuration run.
// Each subsystem fills its entries when the program wires it (app/Program.cpp); an empty entry
// is skipped, as the runtime skips a failing step.
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    // DEFAULT_BUTTONS.CFG, and the reload from the button file at the given Windows path: when
    // the file can be read (or is missing), LST_BUTTONS is cleared, every F_BUTTON window
    // unloaded and the file loaded; a file that cannot be read whole leaves the buttons as they
    // are (and is kept).
    std::function<ControlSet*()> buttonEditorControls;
    std::function<void()> B_SAVE_CFG_Click;
    std::function<void(const std::string& path)> reloadButtons;

    // Questionnaire window F_TELNET_QST: takes the lines of TELNET_QUESTIONS.CFG (read by the
    // store), and gives the text of that file to save (nothing leaves the file as it is).
    std::function<void(const std::vector<std::string>& lines)> loadQuestions;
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
