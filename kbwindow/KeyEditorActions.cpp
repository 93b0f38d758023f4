#include "kbwindow/KeyEditorActions.h"

#include "config/CfgText.h"
#include "kbwindow/KeyEditor.h"
#include "kbwindow/KeyboardLayout.h"
#include "kbwindow/KeyboardWindow.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/ScreenBounds.h"

#include <QFile>

namespace corvane {

namespace {

// A move step lands on a multiple of 10 twips, cut toward zero: the decimal text without its
// last digit, then "0" (1235 -> 1230, 5 -> 0, -15 -> -10).
double snap(double v) {
    const std::string text = singleDecimalText(v);
    return readNumber(text.substr(0, text.size() - 1) + "0");
}

} // namespace

KeyEditorActions::KeyEditorActions(KeyEditor& editor, ControlSet& main, Dialogs& dialogs)
    : m_editor(editor), m_main(main), m_dialogs(dialogs) {}

KeyboardWindow* KeyEditorActions::window() const {
    return m_editor.window();
}

void KeyEditorActions::editSelected(const std::function<void(KeyRecord&)>& edit) {
    KeyboardWindow* w = window();
    if (!w)
        return;
    // A selection that names no key edits nothing.
    const int s = toWhole(readNumber(w->controls().text("AFF_BIND")));
    if (!w->key(s))
        return;
    const KeyRecord before = w->record(s);
    KeyRecord r = before;
    edit(r);
    w->applyRecord(s, r);
    // The selection writes the key's own values back: only a real change is an edit.
    if (!(w->record(s) == before))
        w->markEdited();
}

void KeyEditorActions::install() {
    ControlSet& c = m_editor.controls();
    c.get("INP_SIZE_X").setHandler([this] { INP_SIZE_X_Change(); });
    c.get("INP_SIZE_Y").setHandler([this] { INP_SIZE_Y_Change(); });
    c.get("INP_KEYS").setHandler([this] { INP_KEYS_Change(); });
    c.get("INP_TXT").setHandler([this] { INP_TXT_Change(); });
    c.get("SW_BORDER_3D").setHandler([this] { SW_BORDER_3D_Click(); });
    c.get("SW_TRANSPARENT").setHandler([this] { SW_TRANSPARENT_Click(); });
    c.get("SW_BUTTON_HIDDEN").setHandler([this] { SW_BUTTON_HIDDEN_Click(); });
}

// ---- Keys ----

void KeyEditorActions::B_ADD_Click() {
    KeyboardWindow* w = window();
    if (!w)
        return;
    const int n = w->keyCount();
    // Key numbers are 16-bit: past the highest one the add does nothing.
    if (n > kHighestKey)
        return;
    w->LOAD_KB_BUTTON(n);
    if (w->keyCount() != n + 1)
        return;
    w->INIT_AFF_B_NO();
    const KeyRecord from = w->record(w->selectedKey());
    KeyRecord r = w->record(n);
    r.left = 0;
    r.top = 0;
    r.caption = from.caption;
    r.command = from.command;
    r.font = from.font;
    r.backColor = from.backColor;
    r.height = from.height;
    r.width = from.width;
    w->applyRecord(n, r);
    w->markEdited();
    w->controls().setText("AFF_BIND", std::to_string(n));
}

void KeyEditorActions::B_DEL_Click() {
    KeyboardWindow* w = window();
    if (!w || w->keyCount() <= 1)
        return;
    const std::string name = trimBlanks(w->controls().text("AFF_CFG_NAME"));
    // A name that names no file cannot be saved: reloading it would lose every key.
    if (!isPlainLayoutName(name))
        return;
    // The key leaves the layout in memory first, so whatever happens to the save, no later save
    // can bring it back or drop another key in its place.
    w->removeKey(w->selectedKey());
    // A layout that could not be saved is not read back: that would bring back the old keys and
    // lose every edit not yet saved.
    if (m_editor.saveLayoutTold(name))
        w->B_LOAD_CFG(name);
}

void KeyEditorActions::B_MOVE_Click(int direction) {
    editSelected([direction](KeyRecord& r) {
        double x = r.left;
        double y = r.top;
        if (direction == 0 && y > 0)
            y -= 10;
        else if (direction == 1)
            y += 10;
        else if (direction == 2 && x > 0)
            x -= 10;
        else if (direction == 3)
            x += 10;
        r.left = snap(x);
        r.top = snap(y);
    });
}

void KeyEditorActions::stepSize(const char* field, int step) {
    ControlSet& c = m_editor.controls();
    const double v = readNumber(c.text(field)) + step;
    // "-" stops at 0; "+" has no bound either way.
    c.setText(field, step < 0 && v < 0 ? std::string("0") : singleDecimalText(v));
}

void KeyEditorActions::setSize(bool width) {
    const double v = readNumber(m_editor.controls().text(width ? "INP_SIZE_X" : "INP_SIZE_Y"));
    if (v < 0 || !(width ? fitsScreenWidth(v) : fitsScreenHeight(v)))
        return; // a size the key cannot take (negative, larger than the screen): it keeps its own
    editSelected([&](KeyRecord& r) { (width ? r.width : r.height) = v; });
}

void KeyEditorActions::INP_SIZE_X_Change() {
    setSize(true);
}
void KeyEditorActions::INP_SIZE_Y_Change() {
    setSize(false);
}

void KeyEditorActions::INP_KEYS_Change() {
    editSelected([this](KeyRecord& r) { r.command = m_editor.controls().text("INP_KEYS"); });
}

void KeyEditorActions::INP_TXT_Change() {
    editSelected([this](KeyRecord& r) { r.caption = m_editor.controls().text("INP_TXT"); });
}

std::optional<uint32_t> KeyEditorActions::chooseColour() {
    // The dialog opens on the colour last chosen here; a cancel changes nothing.
    const std::optional<uint32_t> chosen = m_dialogs.colour(m_lastColour);
    if (chosen)
        m_lastColour = *chosen;
    return chosen;
}

void KeyEditorActions::B_COLOR_Click() {
    if (!window())
        return;
    if (const auto colour = chooseColour())
        editSelected([&](KeyRecord& r) { r.backColor = *colour; });
}

void KeyEditorActions::B_FONT_Click() {
    if (!window())
        return;
    const std::optional<FontChoice> chosen = m_dialogs.font(m_lastFont);
    if (!chosen)
        return; // cancelled: the key keeps its font
    m_lastFont = *chosen;
    editSelected([&](KeyRecord& r) {
        // A value the key cannot take (no name, no size) is skipped; the others are still copied.
        if (!chosen->name.empty())
            r.font.name = chosen->name;
        r.font.bold = chosen->bold;
        r.font.italic = chosen->italic;
        if (chosen->size > 0)
            r.font.size = chosen->size;
        r.font.strikethrough = chosen->strikethrough;
        r.font.underline = chosen->underline;
    });
}

void KeyEditorActions::SW_BORDER_3D_Click() {
    editSelected([this](KeyRecord& r) { r.border = m_editor.controls().value("SW_BORDER_3D") == 1 ? 1 : 0; });
}

void KeyEditorActions::SW_TRANSPARENT_Click() {
    editSelected([this](KeyRecord& r) { r.fillStyle = m_editor.controls().value("SW_TRANSPARENT") == 0 ? 1 : 0; });
}

void KeyEditorActions::SW_BUTTON_HIDDEN_Click() {
    editSelected(
        [this](KeyRecord& r) { r.hidden = m_editor.controls().value("SW_BUTTON_HIDDEN") == 1 ? "HIDDEN" : ""; });
}

// ---- The window ----

void KeyEditorActions::B_BACK_COLOR_Click() {
    if (const auto colour = chooseColour())
        m_editor.controls().get("B_BACK_COLOR").setBackColor(*colour);
}

void KeyEditorActions::recordFixedPosition() {
    KeyboardWindow* w = window();
    if (!w || m_editor.controls().value("SW_WIN_FIX") != 1)
        return;
    w->controls().setText("AFF_WIN_POSX", singleDecimalText(w->place().left));
    w->controls().setText("AFF_WIN_POSY", singleDecimalText(w->place().top));
}

void KeyEditorActions::Command3_Click() {
    // An empty password box locks the configuration; its change handler hides the editor and
    // puts the keyboard window in use mode.
    m_main.setText("INP_PASS", "");
    m_editor.hide();
    if (m_hooks.setMainWindowVisible)
        m_hooks.setMainWindowVisible(false);
}

void KeyEditorActions::B_SHOW_CVCFG_Click() {
    if (m_hooks.trayClick)
        m_hooks.trayClick();
}

void KeyEditorActions::Command2_Click() {
    m_editor.LST_IMPORT_CFG_Click();
}

// ---- Layouts and the background picture ----

void KeyEditorActions::B_CONFIG_NEW_Click() {
    KeyboardWindow* w = window();
    if (!w)
        return;
    std::string typed =
        upperCaseAnsi(m_dialogs.inputBox("New Configuration name ?", "Enter the new configuration file name", ""));
    replaceAllText(typed, ".CFG", "");
    const std::string name = trimBlanks(typed);
    if (name.empty())
        return;
    w->controls().setText("AFF_CFG_NAME", name);
    m_editor.controls().setText("LST_IMPORT_CFG", name);
    if (w->configurationMode())
        w->B_TOUCH_GotFocus(0);
    else
        w->controls().setText("AFF_BIND", "0");
    w->UNLOAD_KB_BUTTONS();
    w->setPicture(QImage());
    // Key 0 takes the template key's look, text, command and place; its hidden flag stays.
    const Control& origin = w->controls().get("B_TOUCH_ORI");
    KeyRecord r = w->record(0);
    r.backColor = origin.backColor();
    r.fillStyle = 0;
    r.border = 1;
    r.caption = origin.text();
    r.font = KeyFont{};
    r.height = origin.height();
    r.left = origin.left();
    r.command = origin.tag();
    r.top = origin.top();
    r.width = origin.width();
    w->applyRecord(0, r);
    KeyboardWindow::Place place = w->place();
    place.left = 1;
    place.top = 1;
    place.width = 7000;
    place.height = 7000;
    w->setPlace(place);
    w->B_TOUCH_GotFocus(0);
    m_editor.saveLayoutTold(trimBlanks(w->controls().text("AFF_CFG_NAME")));
}

void KeyEditorActions::B_MPIC_LOAD_Click() {
    KeyboardWindow* w = window();
    if (!w)
        return;
    // The dialog lists the picture files of the instance folder (the patterns in the form the
    // file dialog reads; it matches them without regard to case).
    const std::string file = m_dialogs.fileOpen("", kPictureDialogFilter, qStringToAnsi(m_editor.instanceFile("")));
    if (file.empty() || file == kPictureFilter)
        return;
    // Read as every file of the drive is: a FIFO or a device picked in the dialog is never waited
    // for, a file past the bound is not read; the user is told, and the picture stays as it was.
    const FileRead picture = readRegularFile(ansiToQString(file), kMaxCfgFileBytes);
    if (picture.status == FileRead::Status::Read)
        w->setPictureFromFile(picture.bytes);
    else
        m_dialogs.messageBox("The picture " + file + " is not loaded: " + qStringToAnsi(picture.why) + ".",
                             MsgBox::Exclamation, "Picture not loaded");
}

void KeyEditorActions::B_MPIC_PASTE_Click() {
    if (KeyboardWindow* w = window())
        w->setPicture(m_hooks.clipboardImage ? m_hooks.clipboardImage() : QImage());
}

void KeyEditorActions::B_MPIC_CLR_Click() {
    KeyboardWindow* w = window();
    if (!w)
        return;
    w->setPicture(QImage());
    // The layout's picture file goes at once; a name that is not plain names no file.
    const std::string name = trimBlanks(w->controls().text("AFF_CFG_NAME"));
    if (!isPlainLayoutName(name))
        return;
    const QString path = w->layoutFile(pictureFileName(name));
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

} // namespace corvane
