#pragma once
// The keyboard window subsystem as the program holds it: the key editor F_CTRL (for the whole
// run) and the keyboard window F_KEYBOARD while the main window's "in a window" (SW_KB_PAGE)
// and "Enable" (SW_ENABLE_VKB) are on. It is what the command language sees of the keys
// (KeyboardWindowServices): a layout load creates the window when it is absent.
#include "buttons/ButtonContext.h"
#include "kbwindow/KeyEditor.h"
#include "kbwindow/KeyEditorActions.h"
#include "kbwindow/KeyboardWindowServices.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace corvane {

class KeyboardWidget;
class KeyboardWindow;
class KeyEditorWindow;

class KeyboardWindows : public KeyboardWindowServices {
public:
    // runSection: P_ACTION_BCLICK of the button template (press and release sections).
    KeyboardWindows(const ButtonContext& context, std::function<void(const std::string&)> runSection);
    ~KeyboardWindows() override;

    KeyEditor& editor() { return m_editor; }
    // The editor's actions on the keys, the layout and the window's picture.
    KeyEditorActions& actions() { return m_actions; }
    // The window, null while it is off.
    KeyboardWindow* window() const;
    KeyboardWidget* widget() const { return m_widget; }
    KeyEditorWindow* editorWindow() const { return m_editorWindow.get(); }
    // The window, created (and loaded, and so shown) when absent.
    KeyboardWindow& ensureWindow();
    // "/CFG" on the command line: the window's load enters configuration mode.
    void setCommandLineConfigMode(bool on) { m_cfgSwitch = on; }
    // Called with each new window widget (the program lists it among its own windows).
    void setOnWindowCreated(std::function<void(KeyboardWidget*)> f) { m_onCreated = std::move(f); }

    void SW_KB_PAGE_Click();
    void B_KB_PAGE_Click();
    // The password box's lock: SW_CFG of an existing window.
    void setConfigMode(int value);
    void hideEditor() { m_editor.hide(); }

    // KeyboardWindowServices.
    int B_TOUCH_Count() override;
    Control* B_TOUCH(int i) override;
    void B_LOAD_CFG(const std::string& name) override;
    // The command language's save: no person waits for it, so a failure shows the main
    // window's read-only mark (its tooltip naming the file and why), never a box.
    void B_SAVENOW_CFG_Click() override;

    // The keys made in the key editor are kept as the button set is: a layout changed since it
    // was last read or written is saved when the configuration is locked and when its window is
    // closed ("in a window" or "Enable" unticked; a failure shows the read-only mark), and at the
    // program's normal end (a failure goes to the debugger list and stderr, and the program still
    // ends).
    void saveChangedLayoutAtLock();
    void saveChangedLayoutAtEnd();

private:
    // The window, created and loaded when absent; a new window is not shown yet (its load's
    // showing is held until the caller releases it).
    KeyboardWindow& loadWindow();
    void destroyWindow();
    // The debugger line and the read-only mark of a save no person asked for; the text told.
    std::string tellNotSaved(const FileSetCommit::Result& result);

    ButtonContext m_context;
    std::function<void(const std::string&)> m_runSection;
    KeyEditor m_editor;
    KeyEditorActions m_actions;
    std::unique_ptr<KeyEditorWindow> m_editorWindow;
    QPointer<KeyboardWidget> m_widget;
    std::function<void(KeyboardWidget*)> m_onCreated;
    bool m_cfgSwitch = false;
};

} // namespace corvane
