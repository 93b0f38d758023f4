#pragma once
// F_CTRL, the key editor, as a model: its controls by the program's names (the window options
// SW_WIN_FIX "Fixed position", SW_FULL_SCREEN "Full Screen", SW_WIN_TOP "Always on the top";
// B_BACK_COLOR whose back colour is the pressed-key colour; the layout buttons B_SAVENOW_CFG,
// B_SAVE_CFG_B, B_CONFIG_DEFAULT and the chooser LST_IMPORT_CFG; the fields that mirror the
// selected key INP_TXT, INP_KEYS, INP_SIZE_X, INP_SIZE_Y, SW_TRANSPARENT, SW_BORDER_3D,
// SW_BUTTON_HIDDEN; the key buttons B_ADD, B_DEL, B_MOVE(0..3), B_SIZEX_M/P, B_SIZEY_M/P,
// B_COLOR, B_FONT and the window buttons). It lives as long as the program: the keyboard window
// comes and goes, the editor only hides.
//
// The layout commands of the editor (save, save as, set as default, the chooser) act on the
// keyboard window attached with attach(); with none attached they do nothing.
#include "config/FileSetCommit.h"
#include "platform/controls/ControlSet.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace corvane {

class Dialogs;
class Drive;
class KeyboardWindow;

class KeyEditor {
public:
    struct Hooks {
        std::function<void()> show; // shown and topmost, place and size kept
        std::function<void()> hide;
        std::function<void()> showKeyTab; // the tab of the selected key's fields
    };

    // main: the main window's controls (the instance folder's labels).
    KeyEditor(const ControlSet& main, const Drive& drive, Dialogs& dialogs);
    ControlSet& controls() { return m_controls; }
    const ControlSet& controls() const { return m_controls; }
    Hooks& hooks() { return m_hooks; }
    void attach(KeyboardWindow* window) { m_window = window; }
    KeyboardWindow* window() const { return m_window; }

    void show();
    void hide();
    // Brings the tab of the selected key's fields ("Virtual Keyboard Buttons Editor") to the
    // front: a key just chosen with a click is edited there.
    void showKeyTab();
    bool shown() const { return m_shown; }

    // The pressed-key colour (back colour of B_BACK_COLOR).
    uint32_t pressedColour() const { return m_controls.get("B_BACK_COLOR").backColor(); }
    bool option(const char* name) const { return m_controls.value(name) == 1; }

    // The layout commands. "Save Configuration" says nothing when the layout is saved and tells a
    // failure, as Save As does.
    void B_SAVENOW_CFG_Click();
    // The save of the current layout under its current name, without a word (the command
    // language's save: its caller tells a failure).
    FileSetCommit::Result saveCurrentLayout();
    // The save of a layout changed since it was last read or written (the lock, the program's
    // end), under its current name; nothing (no result) when it did not change or has no name.
    std::optional<FileSetCommit::Result> saveChangedLayout();
    // Saves the layout under the name; a failure is told with the file and why. True when saved.
    bool saveLayoutTold(const std::string& name);
    void B_SAVE_CFG_B_Click();
    void B_CONFIG_DEFAULT_Click();
    void LST_IMPORT_CFG_DropDown();
    void LST_IMPORT_CFG_Click();

    // The instance folder (a Windows path) and the path on this machine of one of its files
    // (the folder itself for an empty name).
    std::string instanceFolder() const;
    QString instanceFile(const std::string& name) const;

private:
    void createControls();

    const ControlSet& m_main;
    const Drive& m_drive;
    Dialogs& m_dialogs;
    ControlSet m_controls;
    Hooks m_hooks;
    KeyboardWindow* m_window = nullptr;
    bool m_shown = false;
};

} // namespace corvane
