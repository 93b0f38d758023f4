/*
 * Holds the keyboard editor's controls, built once from a design table, and runs their handlers
 * against the attached keyboard window (m_window); with no window attached, every handler here
 * does nothing or reports failure. Layout saves all go through the window's SAVE_KB_CFG, and only
 * the told saves show a failure box. The default layout's name is written atomically to a file of
 * the instance folder. The chooser lists the instance folder's KB_G_*.CFG files, and a click loads
 * the one chosen. show and hide keep m_shown and call the hooks only when they are set.
 */
#include "kbwindow/KeyEditor.h"

#include "config/ConfigStore.h"
#include "kbwindow/KeyboardLayout.h"
#include "kbwindow/KeyboardWindow.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"

#include <QDir>

namespace corvane {

namespace {

using K = Control::Kind;

// One control of the editor as designed; index is -1 for every entry except the four B_MOVE ones,
// which take 0 to 3.
struct Design {
    const char* name;
    int index;
    K kind;
    const char* text;
    int value;
    const char* tip;
};

// The editor's controls with their design values.
const Design kDesign[] = {
    {"SW_WIN_FIX", -1, K::CheckBox, "        Fixed position", 0, ""},
    {"SW_WIN_TOP", -1, K::CheckBox, "Always on the top", 0, ""},
    {"SW_FULL_SCREEN", -1, K::CheckBox, "Full Screen", 0, ""},
    {"B_WIN_FIX", -1, K::Picture, "", 0, ""},
    {"B_BACK_COLOR", -1, K::Button, "Click Back Color", 0, ""},
    {"B_CONFIG_NEW", -1, K::Button, "New", 0, ""},
    {"Command2", -1, K::Button, "", 0, "Reload the actual configuration"},
    {"B_CONFIG_DEFAULT", -1, K::Button, "Set as default", 0, ""},
    {"B_SAVENOW_CFG", -1, K::Button, "Save Configuration", 0, "Exit Configuration Mode (Save Configuration)"},
    {"B_SAVE_CFG_B", -1, K::Button, "Save Configuration As ...", 0, ""},
    {"LST_IMPORT_CFG", -1, K::ComboBox, "Open Configuration ...", 0, "Open Configuration ..."},
    {"B_MPIC_PASTE", -1, K::Button, "Paste", 0, "Paste Clipboard Picture on the Screen"},
    {"B_MPIC_CLR", -1, K::Button, "Clear", 0, "Clear Screen Picture"},
    {"B_MPIC_LOAD", -1, K::Button, "Load", 0, ""},
    {"B_ADD", -1, K::Button, "", 0, "Add Button"},
    {"B_DEL", -1, K::Button, "", 0, "Delete Current Button"},
    {"B_MOVE", 0, K::Button, "", 0, "Move Button Up"},
    {"B_MOVE", 1, K::Button, "", 0, "Move Button Down"},
    {"B_MOVE", 2, K::Button, "", 0, "Move Button Left"},
    {"B_MOVE", 3, K::Button, "", 0, "Move Button Right"},
    {"INP_SIZE_X", -1, K::TextBox, "0", 0, "Button Size WIDTH"},
    {"B_SIZEX_M", -1, K::Button, "-", 0, ""},
    {"B_SIZEX_P", -1, K::Button, "+", 0, ""},
    {"INP_SIZE_Y", -1, K::TextBox, "0", 0, "Button Size HEIGHT"},
    {"B_SIZEY_M", -1, K::Button, "-", 0, ""},
    {"B_SIZEY_P", -1, K::Button, "+", 0, ""},
    {"INP_TXT", -1, K::TextBox, "TXT", 0, "Button Text"},
    {"B_COLOR", -1, K::Button, "Color", 0, "Chose Button Color"},
    {"B_FONT", -1, K::Button, "Font", 0, "Chose Button Font"},
    {"SW_BORDER_3D", -1, K::CheckBox, "Border 3D", 1, ""},
    {"SW_TRANSPARENT", -1, K::CheckBox, "Transparent", 1, ""},
    {"SW_BUTTON_HIDDEN", -1, K::CheckBox, "Hidden at startup", 0, ""},
    {"INP_KEYS", -1, K::TextBox, "", 0, "String to send if this button is push"},
    {"Command3", -1, K::Button, "Use the Virtual Keyboard", 0, ""},
    {"B_SHOW_CVCFG", -1, K::Picture, "", 0, ""},
    // Never shown; their clicks do nothing.
    {"B_PIC_LOAD", -1, K::Button, "Load Picture", 0, ""},
    {"B_PIC_CLR", -1, K::Button, "Clear Picture", 0, "Clear Button Picture"},
    {"B_PIC_PASTE", -1, K::Button, "Paste Picture", 0, "Paste Clipboard Picture on the Button"},
    {"Command1", -1, K::Button, "...", 0, ""},
    {"B_HLP_KB", -1, K::Picture, "", 0, ""},
};

// The controls of the design that the editor never shows.
const char* const kNeverShown[] = {"B_PIC_LOAD", "B_PIC_CLR", "B_PIC_PASTE", "Command1", "B_HLP_KB"};

// While the chooser still holds this text no layout has been chosen, and B_CONFIG_DEFAULT_Click
// does nothing.
constexpr const char* kChooserDesignText = "Open Configuration ...";

// A name typed for a new layout: upper case, every ".CFG" taken out.
std::string typedLayoutName(const std::string& answer) {
    // Upper case comes first, so ".cfg" in any case is removed: "my.cfg" gives "MY", and
    // "a.cfg.cfg" gives "A".
    std::string name = upperCaseAnsi(answer);
    replaceAllText(name, ".CFG", "");
    return name;
}

} // namespace

KeyEditor::KeyEditor(const ControlSet& main, const Drive& drive, Dialogs& dialogs)
    : m_main(main), m_drive(drive), m_dialogs(dialogs) {
    // The controls exist from construction on, so every handler below finds its controls.
    createControls();
}

void KeyEditor::createControls() {
    for (const Design& d : kDesign) {
        Control& c = m_controls.add(d.name, d.kind, d.index);
        c.setText(d.text);
        c.setValue(d.value);
        c.setToolTip(d.tip);
    }
    // Runs after the loop, because get needs the controls to be added already.
    for (const char* name : kNeverShown)
        m_controls.get(name).setVisible(false);
    // A timer of the design that has no handler: it ticks to no effect.
    Control& timer = m_controls.add("TIM_EDIT_REF", K::Timer);
    timer.setInterval(50);
    timer.setTag("0");
    m_controls.get("B_BACK_COLOR").setBackColor(KeyboardWindow::kYellow);
    // Forwards the click only while a keyboard window is attached.
    m_controls.get("SW_WIN_TOP").setHandler([this] {
        if (m_window)
            m_window->SW_WIN_TOP_Click();
    });
    // The chooser's text is never typed: a layout is chosen from its list.
    m_controls.get("LST_IMPORT_CFG").setKeyPressHandler([](int) { return 0; });
}

void KeyEditor::show() {
    // The flag is kept even when no show hook is set.
    m_shown = true;
    if (m_hooks.show)
        m_hooks.show();
}

void KeyEditor::showKeyTab() {
    if (m_hooks.showKeyTab)
        m_hooks.showKeyTab();
}

void KeyEditor::hide() {
    m_shown = false;
    if (m_hooks.hide)
        m_hooks.hide();
}

std::string KeyEditor::instanceFolder() const {
    return ConfigStore::instanceFolderOf(m_main);
}

// An empty name gives the folder itself, as LST_IMPORT_CFG_DropDown uses it. With folder "C:\X"
// and name "KB.CFG" the drive maps "C:\X\KB.CFG". With no instance folder the result is empty, and
// callers check for that.
QString KeyEditor::instanceFile(const std::string& name) const {
    const std::string folder = instanceFolder();
    if (folder.empty())
        return {};
    return m_drive.toLocal(name.empty() ? folder : folder + "\\" + name);
}

// Saves under the window's trimmed AFF_CFG_NAME and shows no message; the caller reads the result.
FileSetCommit::Result KeyEditor::saveCurrentLayout() {
    if (!m_window)
        return {false, {}, QStringLiteral("no keyboard window")};
    return m_window->SAVE_KB_CFG(trimBlanks(m_window->controls().text("AFF_CFG_NAME")));
}

void KeyEditor::B_SAVENOW_CFG_Click() {
    if (m_window)
        saveLayoutTold(trimBlanks(m_window->controls().text("AFF_CFG_NAME")));
}

bool KeyEditor::saveLayoutTold(const std::string& name) {
    if (!m_window)
        return false;
    // On failure a critical box names the failed file and its error; the return value tells the
    // caller whether the save succeeded.
    const FileSetCommit::Result saved = m_window->SAVE_KB_CFG(name);
    if (!saved.ok)
        m_dialogs.messageBox("The configuration is not saved (" + saved.failedName + ": " + qStringToAnsi(saved.error) +
                                 ").",
                             MsgBox::Critical, "Configuration not saved !");
    return saved.ok;
}

void KeyEditor::B_SAVE_CFG_B_Click() {
    if (!m_window)
        return;
    // A cancelled or blank answer trims to empty and ends here with nothing changed.
    const std::string typed =
        typedLayoutName(m_dialogs.inputBox("Configuration name ?", "Enter configuration file name", ""));
    const std::string name = trimBlanks(typed);
    if (name.empty())
        return;
    // A name that cannot name a file would leave every later save writing nothing: the layout
    // keeps its name.
    if (!isPlainLayoutName(name)) {
        m_dialogs.messageBox("The configuration is not saved: \"" + name +
                                 "\" cannot be a file name (it may not hold / \\ < > : \" | ? * or \"..\", "
                                 "nor be longer than " +
                                 std::to_string(kMaxLayoutName) + " characters).",
                             MsgBox::Critical, "Configuration not saved !");
        return;
    }
    // Both texts are kept so that a failed save can put them back.
    const std::string oldName = m_window->controls().text("AFF_CFG_NAME");
    const std::string oldChoice = m_controls.text("LST_IMPORT_CFG");
    // Set before the save, so that after a successful save both controls already show the new
    // name.
    m_window->controls().setText("AFF_CFG_NAME", name);
    m_controls.setText("LST_IMPORT_CFG", name);
    if (!saveLayoutTold(name)) {
        // Nothing of the new name was written: the layout keeps its name, so its next save
        // still goes to its own files.
        m_window->controls().setText("AFF_CFG_NAME", oldName);
        m_controls.setText("LST_IMPORT_CFG", oldChoice);
        return;
    }
    const std::string folder = instanceFolder();
    // The message shows the name as typed, before trimming: for "MY" it reads "<folder>\MY*.CFG".
    m_dialogs.messageBox("Configuration successfully saved to:\r\n\r\n" + folder + "\\" + typed + "*.CFG",
                         MsgBox::OkOnly, "Configuration successfully saved !");
}

void KeyEditor::B_CONFIG_DEFAULT_Click() {
    if (!m_window || m_controls.text("LST_IMPORT_CFG") == kChooserDesignText)
        return;
    const std::string name = m_window->controls().text("AFF_CFG_NAME");
    const QString path = instanceFile(kDefaultLayoutFile);
    // When the path is empty the write is never tried, and this text is the error the message
    // shows.
    QString error = QStringLiteral("no configuration folder");
    // The file holds the window's layout name as a single line ending in CRLF.
    if (path.isEmpty() || !writeFileAtomically(path, textLine(name) + "\r\n", &error)) {
        m_dialogs.messageBox("The default configuration is not saved (" + std::string(kDefaultLayoutFile) + ": " +
                                 qStringToAnsi(error) + "): the default stays as it was.",
                             MsgBox::Critical, "Configuration not saved !");
        return;
    }
    // The tooltip changes only after a successful write, so it shows the default now on disk.
    m_controls.get("B_CONFIG_DEFAULT").setToolTip(name);
}

// std::nullopt means there was nothing to save: no window, no change, or no layout name. Otherwise
// the caller gets the save's own result.
std::optional<FileSetCommit::Result> KeyEditor::saveChangedLayout() {
    if (!m_window || !m_window->layoutChanged())
        return std::nullopt;
    const std::string name = trimBlanks(m_window->controls().text("AFF_CFG_NAME"));
    if (name.empty())
        return std::nullopt; // no layout to keep it in
    return m_window->SAVE_KB_CFG(name);
}

void KeyEditor::LST_IMPORT_CFG_DropDown() {
    Control& chooser = m_controls.get("LST_IMPORT_CFG");
    // Cleared first, so each drop-down lists only the files that exist now; with no instance
    // folder the list stays empty.
    chooser.clear();
    const QString folder = instanceFile("");
    if (folder.isEmpty())
        return;
    // Names are compared without regard to case, as the configuration's file names are.
    const QStringList all = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& file : all) {
        const std::string upper = upperCaseAnsi(qStringToAnsi(file));
        // Keeps only the names that start with "KB_G_" and end with ".CFG" (9 characters at
        // least). For example "kb_g_home.cfg" becomes "KB_G_HOME.CFG" and then the entry "HOME".
        if (upper.rfind("KB_G_", 0) != 0 || upper.size() < 9 || upper.compare(upper.size() - 4, 4, ".CFG") != 0)
            continue;
        std::string entry = upper;
        replaceAllText(entry, ".CFG", "");
        replaceAllText(entry, "KB_G_", "");
        chooser.addItem(entry);
    }
}

void KeyEditor::LST_IMPORT_CFG_Click() {
    Control& chooser = m_controls.get("LST_IMPORT_CFG");
    // A chosen name loads that layout. An empty text instead gets "Import Config." and loads
    // nothing.
    if (!chooser.text().empty()) {
        if (m_window)
            m_window->B_LOAD_CFG(chooser.text());
    } else {
        chooser.setText("Import Config.");
    }
    // The editor is shown again whenever the window's SW_CFG switch is on, whether or not a layout
    // was loaded.
    if (m_window && m_window->controls().value("SW_CFG") == 1)
        show();
}

} // namespace corvane
