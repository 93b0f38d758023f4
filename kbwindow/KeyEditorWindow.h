#pragma once
// F_CTRL on the screen: "Virtual Keyboard in a window Configuration", a fixed tool window with
// a close button that only hides it. Two tabs: the key editor's frames and the general
// configuration (layouts, window options, pressed-key colour). Every control is a view of the
// KeyEditor's model, laid out from one table.
#include <QWidget>

namespace corvane {

class KeyEditor;
class KeyEditorActions;
class WindowSystem;

class KeyEditorWindow : public QWidget {
    Q_OBJECT
public:
    KeyEditorWindow(KeyEditor& editor, WindowSystem* windows);
    // Shown and made topmost, place and size kept. At its first showing it goes clear of the main
    // window and of the window it is opened from (the keyboard window).
    void showOnTop(const QWidget* openedFrom = nullptr);
    // The first tab, the selected key's fields.
    void showKeyTab();
    // The clicks of the key buttons, the window's picture, "New", the pressed-key colour, the
    // fixed position, the main window's button and "Use the Virtual Keyboard" run these actions.
    void wireActions(KeyEditorActions& actions);
    // The widget of a control (null when it has none).
    QWidget* widget(const char* name, int index = -1) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    // The layout commands: save, save as, default, import.
    void wireLayoutCommands();

    KeyEditor& m_editor;
    WindowSystem* m_windows;
};

} // namespace corvane
