#pragma once
// The sections diagram of F_MAIN: the six sections with their Enable switches and covers, the
// direction switches SW_OUTPUT(0..3) with their faces, the file channel's modes, the six
// configuration panels, and the gear animation. The pictures are drawn by the program.
#include <QObject>
#include <functional>
#include <map>
#include <string>

class QTimer;
class QWidget;

namespace corvane {

class ConfigServices;
class ControlSet;
class Dialogs;
class FMain;
class MainControls;
struct ProgramState;

// What the sections run of other windows. An empty entry is skipped.
struct SectionsHooks {
    // The button-set editor F_BUTTONS_CTRL: LST_BUTTONS.ListCount, select all, delete the
    // selected buttons, save the set (an empty set deletes the file), hide the editor.
    std::function<int()> buttonCount;
    std::function<void(int index)> B_VIEW_ALL_Click;
    std::function<void()> B_DELETE_Click;
    std::function<void()> B_SAVE_CFG_Click;
    std::function<void()> hideButtonEditor;
    // Whether F_MAIN is shown (the gear runs only then).
    std::function<bool()> mainWindowVisible;
};

class Sections : public QObject {
    Q_OBJECT
public:
    Sections(MainControls& controls, ProgramState& state, Dialogs& dialogs, ConfigServices* config, SectionsHooks hooks,
             QObject* parent = nullptr);

    // Design places (twips) of the window's bands, the covers and the panels.
    static void applyDesignPlaces(ControlSet& controls);

    // Lays the diagram out on the main window's widgets, wires their clicks and starts the gear.
    void attach(FMain& window);

    void REFRESH_SECTIONS();
    void SW_ENABLE_SERIAL_Click();
    void SW_ENABLE_PLUGIN_MouseUp();
    void SW_OUTPUT_Click(int index);
    void SW_OUTPUT_PIC_Click(int index);
    void HIDE_CFG_PANELS();
    void B_CFG_SERIAL_Click() { openPanel("FR_CFG_SERIAL"); }
    void B_CFG_TCPIP_Click() { openPanel("FR_CFG_TCPIP"); }
    void B_CFG_DEBUGGER_Click() { openPanel("FR_CFG_DEBUGGER"); }
    void B_CFG_FILE_Click() { openPanel("FR_CFG_FILE"); }
    void B_CFG_KB_Click() { openPanel("FR_CFG_KB"); }
    void B_CFG_DATA_FILTERING_Click() { openPanel("FR_CFG_FILTERING"); }
    void B_OK_DIALOG_Click(int index);
    void TIM_GEAR_Timer();
    void Picture1_MouseMove();
    // The plugin output switch VSP_IN_STATUS takes the picture of PIC_PLUGIN_SW(0) (on) or (1).
    void showPluginSwitch(bool on);

    // Asked before a click of the user unticks the on-screen buttons section, since that deletes
    // the whole button set. True = go on.
    bool confirmDisableButtons();

    // The picture a picture control shows ("switch_on", "gear1", "logo2" ...), empty for none.
    std::string picture(const std::string& name, int index = -1) const;

private:
    // attach's parts.
    void placeOnDiagram(FMain& window);
    void wireClicks(FMain& window);
    void dressFaces(FMain& window);
    void startGear(FMain& window);
    // REFRESH_SECTIONS's parts, one a section (app/SectionsRefresh.cpp).
    void refreshButtonsSection();
    void refreshSerialSection();
    void refreshTcpSection();
    void refreshKeyboardSection();
    void refreshFileSection();
    void refreshPluginSection();
    void openPanel(const char* panel);
    void setPicture(const std::string& name, int index, const std::string& picture);
    void showCover(int index);
    void hideCover(int index);

    MainControls& m_controls;
    ProgramState& m_state;
    Dialogs& m_dialogs;
    ConfigServices* m_config;
    SectionsHooks m_hooks;
    FMain* m_window = nullptr;
    QTimer* m_gear = nullptr;
    std::map<std::string, std::string> m_pictures;
};

} // namespace corvane
