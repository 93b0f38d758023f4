#pragma once
// The search-and-replace panel of F_MAIN (FR_CFG_FILTERING): the rule table LST_TOUCHES(0)
// (search texts) and LST_TOUCHES(1) (replacements), kept on the same selected row, the list of
// character codes to remove LST_REMOVE_CAR, the prefix and the suffix. Adding, editing,
// deleting and moving change the main window's lists (the ones saved) and, while the
// data-filtering window is open (BIG_DATA_FILTERING -1), the same lists of that window.
#include <QObject>
#include <functional>

namespace corvane {

class ConfigServices;
class Dialogs;
class FMain;
class MainControls;
class PanelMirror;
struct ProgramState;

class SearchReplacePanel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSearchPrompt = "Enter the text that you want to search for";
    static constexpr const char* kReplacePrompt = "Enter the replacement text and or command(s)";
    static constexpr const char* kRemovePrompt =
        "Computers use ASCII code to represent letters and numbers.  For instance the capital letter A is "
        "represented by 65. The capital letter B is 66 ...  Enter the ASCII number to REMOVE (0 to 255):";

    SearchReplacePanel(MainControls& controls, ProgramState& state, Dialogs& dialogs, ConfigServices* config,
                       QObject* parent = nullptr);

    static void applyDesignPlaces(MainControls& controls);
    // Puts the controls into the panel's widget and wires the buttons, arrows and double clicks.
    void attach(FMain& window);
    // The data-filtering window registers while it exists (null when it goes).
    void setMirror(PanelMirror* window) { m_mirror = window; }
    // The help pictures of the panel (B_HELP_PREF_SUF, B_HELP_VSP) open links.
    void setHelp(std::function<void()> manual, std::function<void()> vsp);

    // Public handlers, also run by the data-filtering window's buttons.
    void B_ADD_Click();
    void B_EDIT_Click();
    void B_DEL_Click();
    void B_SEARCH_MOVE_Click(int index);
    void B_ADD_REMOVE_CAR_Click();
    void B_DEL_REMOVE_CAR_Click();
    // Private handlers.
    void LST_TOUCHES_Click(int index);
    void LST_TOUCHES_DblClick(int) { B_EDIT_Click(); }
    void B_MAX_CFG_FILTERING_Click();
    void B_ZOOM_SRCH_REP_Click() { B_MAX_CFG_FILTERING_Click(); }
    void INP_OUTPUT_Change();
    // The character a key gives in INP_REMOVE_CAR: a digit stays, any other key becomes "0".
    static int INP_REMOVE_CAR_KeyPress(int keyAscii);

    // -1 while the selection routine moves the lists' selections.
    int LST_TOUCHE_AEXIT = 0;

private:
    bool mirrorOpen() const;
    int mainWidthTwips() const;
    std::string askSearch(const std::string& title, const std::string& current);
    std::string askReplace(const std::string& title, const std::string& current);

    MainControls& m_controls;
    ProgramState& m_state;
    Dialogs& m_dialogs;
    ConfigServices* m_config;
    PanelMirror* m_mirror = nullptr;
    FMain* m_window = nullptr;
    std::function<void()> m_manual;
    std::function<void()> m_vsp;
};

} // namespace corvane
