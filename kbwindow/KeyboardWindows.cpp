/*
 * Holds the key editor for the whole run and creates or destroys the keyboard window on demand,
 * serving the command language's view of the keys. The constructor wires the editor's actions and
 * its window. loadWindow builds the model and its KeyboardWidget, attaches the model to the editor
 * and runs Form_Load with showing held; ensureWindow or SW_KB_PAGE_Click then releases the show.
 * Closing saves a changed layout first, detaches the editor and deletes the widget later. Saves no
 * person asked for report failures through tellNotSaved, which sets the main window's read-only
 * mark.
 */
#include "kbwindow/KeyboardWindows.h"

#include "config/ReadOnlyMark.h"
#include "kbwindow/KeyEditorWindow.h"
#include "kbwindow/KeyboardWidget.h"
#include "kbwindow/KeyboardWindow.h"
#include "pipeline/DebugLog.h"
#include "platform/Ansi.h"
#include "platform/controls/ControlSet.h"

#include <QApplication>
#include <QClipboard>

#include <cstdio>

namespace corvane {

// m_actions receives m_editor, which is declared before it and so already built.
KeyboardWindows::KeyboardWindows(const ButtonContext& context, std::function<void(const std::string&)> runSection)
    : m_context(context), m_runSection(std::move(runSection)), m_editor(context.main, context.drive, context.dialogs),
      m_actions(m_editor, context.main, context.dialogs) {
    m_actions.install();
    m_actions.hooks().setMainWindowVisible = context.setMainWindowVisible;
    m_actions.hooks().clipboardImage = [] { return QApplication::clipboard()->image(); };
    m_editorWindow = std::make_unique<KeyEditorWindow>(m_editor, context.windows);
    m_editorWindow->wireActions(m_actions);
    // m_widget is a QPointer, so the editor is put on top of a null widget while no keyboard
    // window exists.
    m_editor.hooks().show = [this] { m_editorWindow->showOnTop(m_widget); };
    m_editor.hooks().hide = [this] { m_editorWindow->hide(); };
    m_editor.hooks().showKeyTab = [this] { m_editorWindow->showKeyTab(); };
}

// The editor is detached before the widget holding the model is deleted. Deleting a null
// QPointer's data does nothing.
KeyboardWindows::~KeyboardWindows() {
    m_editor.attach(nullptr);
    delete m_widget.data();
}

void KeyboardWindows::B_SAVENOW_CFG_Click() {
    const FileSetCommit::Result saved = m_editor.saveCurrentLayout();
    if (!saved.ok)
        tellNotSaved(saved);
}

// saveChangedLayout gives no result when nothing needed saving; only a failed save is reported.
void KeyboardWindows::saveChangedLayoutAtLock() {
    if (const auto saved = m_editor.saveChangedLayout(); saved && !saved->ok)
        tellNotSaved(*saved);
}

// At the end the failure also goes to stderr, since no window may remain to show the mark; the
// program still ends.
void KeyboardWindows::saveChangedLayoutAtEnd() {
    const auto saved = m_editor.saveChangedLayout();
    if (!saved || saved->ok)
        return;
    const std::string told = tellNotSaved(*saved);
    std::fprintf(stderr, "selvarin: the keyboard layout is not saved: %s\n", told.c_str());
}

// The failed file's name, or "keyboard layout" when the result names none, prefixes the error. The
// same text goes to the debugger list and into the read-only mark.
std::string KeyboardWindows::tellNotSaved(const FileSetCommit::Result& result) {
    const std::string told = (result.failedName.empty() ? std::string("keyboard layout") : result.failedName) + ": " +
                             qStringToAnsi(result.error);
    if (m_context.debug)
        m_context.debug->ADD_DEBUG(told, "SAVE ERROR:");
    ReadOnlyMark::set(m_context.main, ReadOnlyMark::kKeyboardLayout, "Configuration not saved: " + told);
    return told;
}

KeyboardWindow* KeyboardWindows::window() const {
    return m_widget ? &m_widget->model() : nullptr;
}

// loadWindow returns with showing held for a new window; releasing it here shows the window once,
// with its mode, place and stacking all applied.
KeyboardWindow& KeyboardWindows::ensureWindow() {
    KeyboardWindow& window = loadWindow();
    m_widget->releaseShow();
    return window;
}

KeyboardWindow& KeyboardWindows::loadWindow() {
    if (m_widget)
        return m_widget->model();
    // The model gets the button template's section runner before the widget exists, so its first
    // press can already run sections.
    auto model = std::make_unique<KeyboardWindow>(m_context, m_editor);
    model->hooks().runSection = m_runSection;
    m_widget = new KeyboardWidget(std::move(model), m_context.windows);
    KeyboardWindow& window = m_widget->model();
    m_editor.attach(&window);
    if (m_onCreated)
        m_onCreated(m_widget);
    // The load sets the mode, the place and the stacking one after another, each of which would
    // show the window: it is shown once, with all of them, when the caller is done.
    m_widget->holdShow();
    // m_cfgSwitch is the command line's /CFG; with it the load enters configuration mode.
    window.Form_Load(m_cfgSwitch);
    return window;
}

// With both switches on, the window is loaded or found, stacked on top and shown, and the editor
// comes up in configuration mode. Otherwise the window closes.
void KeyboardWindows::SW_KB_PAGE_Click() {
    ControlSet& main = m_context.main;
    if (main.value("SW_KB_PAGE") == 1 && main.value("SW_ENABLE_VKB") == 1) {
        KeyboardWindow& window = loadWindow();
        m_widget->showOnTop(true);
        m_widget->releaseShow();
        if (window.controls().value("SW_CFG") == 1)
            m_editor.show();
        main.get("B_KB_PAGE").setVisible(true);
        return;
    }
    // Closing never loses a key edit: a changed layout is saved first, as the lock saves it.
    saveChangedLayoutAtLock();
    destroyWindow();
    m_editor.hide();
    main.setValue("SW_KB_PAGE", 0);
    main.get("B_KB_PAGE").setVisible(false);
}

// m_widget is cleared before hide and deleteLater, so window(), B_TOUCH and B_TOUCH_Count already
// see no window while the widget still lives; the editor is detached first for the same reason.
void KeyboardWindows::destroyWindow() {
    if (!m_widget)
        return;
    m_editor.attach(nullptr);
    KeyboardWidget* widget = m_widget;
    m_widget = nullptr;
    widget->hide();
    // A key's own command may be running: the window goes once the event loop is back.
    widget->deleteLater();
}

void KeyboardWindows::B_KB_PAGE_Click() {
    m_editor.show();
}

void KeyboardWindows::setConfigMode(int value) {
    if (KeyboardWindow* w = window())
        w->controls().setValue("SW_CFG", value);
}

// With no window there are no keys: the count is 0.
int KeyboardWindows::B_TOUCH_Count() {
    KeyboardWindow* w = window();
    return w ? w->keyCount() : 0;
}

// Null when there is no window or when key() holds nothing for i.
Control* KeyboardWindows::B_TOUCH(int i) {
    KeyboardWindow* w = window();
    KeyboardWindow::Key* k = w ? w->key(i) : nullptr;
    return k ? &k->touch : nullptr;
}

// A load from the command language creates and shows the window when it is absent, then loads into
// it.
void KeyboardWindows::B_LOAD_CFG(const std::string& name) {
    ensureWindow().B_LOAD_CFG(name);
}

} // namespace corvane
