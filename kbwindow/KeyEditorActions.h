#pragma once
// What the key editor F_CTRL does to the keyboard window it is attached to: the handlers of its
// key controls (add, delete, move, size, colour, font, the look switches, the command and key
// texts), of its window controls (the pressed-key colour, the fixed position, "Use the Virtual
// Keyboard", the main window's button, the reload), the new layout from the template key, and
// the window's background picture. Every edit goes straight into the keys; only the delete and
// "New" write the layout files (the delete saves and reloads, "New" writes the fresh layout).
//
// install() sets the change and click handlers of the editor's model controls; the view calls
// the Click handlers of its buttons. With no keyboard window attached every handler does
// nothing. The selected key is the keyboard window's AFF_BIND, read again at every step.
#include "platform/Dialogs.h"

#include <QImage>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

class ControlSet;
class KeyEditor;
class KeyboardWindow;
struct KeyRecord;

class KeyEditorActions {
public:
    struct Hooks {
        // The main window's TRAY_CLICK: shown topmost with the focus in the password box, or
        // hidden when it is shown.
        std::function<void()> trayClick;
        // Shows or hides the main window.
        std::function<void(bool visible)> setMainWindowVisible;
        // The clipboard's picture; a null image when it holds none.
        std::function<QImage()> clipboardImage;
    };

    // The file name the picture's open dialog starts with; the dialog still showing it means
    // the user cancelled.
    static constexpr const char* kPictureFilter = "*.BMP;*.JPG;*.GIF;*.WMF;*.EMF;*.ICO;*.CUR";
    // The file dialog's filter: those patterns with the other formats the picture loader reads
    // (PNG, JPEG under its long extension), then every file.
    static constexpr const char* kPictureDialogFilter =
        "Pictures (*.BMP *.JPG *.JPEG *.GIF *.PNG *.WMF *.EMF *.ICO *.CUR);;All files (*)";
    // The highest key number (key numbers are 16-bit).
    static constexpr int kHighestKey = 32767;

    // main is F_MAIN's controls (its password box locks the configuration).
    KeyEditorActions(KeyEditor& editor, ControlSet& main, Dialogs& dialogs);
    Hooks& hooks() { return m_hooks; }
    // Sets the handlers of the editor's text boxes and check boxes.
    void install();

    // Keys.
    void B_ADD_Click();
    void B_DEL_Click();
    void B_MOVE_Click(int direction); // 0 up, 1 down, 2 left, 3 right
    void B_SIZEX_M_Click() { stepSize("INP_SIZE_X", -50); }
    void B_SIZEX_P_Click() { stepSize("INP_SIZE_X", 50); }
    void B_SIZEY_M_Click() { stepSize("INP_SIZE_Y", -50); }
    void B_SIZEY_P_Click() { stepSize("INP_SIZE_Y", 50); }
    void INP_SIZE_X_Change();
    void INP_SIZE_Y_Change();
    void INP_KEYS_Change();
    void INP_TXT_Change();
    void B_COLOR_Click();
    void B_FONT_Click();
    void SW_BORDER_3D_Click();
    void SW_TRANSPARENT_Click();
    void SW_BUTTON_HIDDEN_Click();

    // The window.
    void B_BACK_COLOR_Click();
    void B_WIN_FIX_Click() { recordFixedPosition(); }
    // Any mouse button going down on "Fixed position", before its click changes it.
    void SW_WIN_FIX_MouseDown() { recordFixedPosition(); }
    void Command3_Click();
    void B_SHOW_CVCFG_Click();
    void Command2_Click();

    // Layouts and the background picture.
    void B_CONFIG_NEW_Click();
    void B_MPIC_LOAD_Click();
    void B_MPIC_PASTE_Click();
    void B_MPIC_CLR_Click();

private:
    KeyboardWindow* window() const;
    // Reads the selected key's fields, lets edit change them and writes them back.
    void editSelected(const std::function<void(KeyRecord&)>& edit);
    void stepSize(const char* field, int step);
    void setSize(bool width);
    void recordFixedPosition();
    std::optional<uint32_t> chooseColour();

    KeyEditor& m_editor;
    ControlSet& m_main;
    Dialogs& m_dialogs;
    Hooks m_hooks;
    // What the colour and font dialogs open with: the last choice made in this editor.
    uint32_t m_lastColour = 0;
    FontChoice m_lastFont{"MS Sans Serif", 8.25f};
};

} // namespace corvane
