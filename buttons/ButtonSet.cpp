#include "buttons/ButtonSet.h"

#include "buttons/ButtonEditPanel.h"
#include "buttons/ButtonSetEditor.h"
#include "buttons/ButtonWindow.h"
#include "config/CfgText.h"
#include "config/ConfigServices.h"
#include "config/ConfigStore.h"
#include "config/FileSetCommit.h"
#include "config/ReadOnlyMark.h"
#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/Mouse.h"
#include "platform/RegularFile.h"
#include "platform/WindowSystem.h"
#include "platform/qt/ScreenFit.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace corvane {

namespace {
constexpr int kTwips = 15;
using K = Control::Kind;
} // namespace

ButtonSet::ButtonSet(const ButtonContext& context, QObject* parent) : QObject(parent), m_context(context) {
    createEditorControls();
    // The command channel on the main window: writing the count refreshes every button.
    Control* count = m_context.main.find("AFF_ACTION_CODE", 0);
    if (!count)
        count = &m_context.main.add("AFF_ACTION_CODE", K::Label, 0);
    if (!m_context.main.find("AFF_ACTION_CODE", 1))
        m_context.main.add("AFF_ACTION_CODE", K::Label, 1);
    if (count->text().empty())
        count->setText("0");
    count->setHandler([this] { AFF_ACTION_CODE_Change(0); });
    // The set drag's follower and the deferred save run only while they have work.
    m_dragTimer.setInterval(250);
    connect(&m_dragTimer, &QTimer::timeout, this, [this] { dragTick(); });
    m_saveTimer.setInterval(100);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { TIM_SAVE_Timer(); });
}

ButtonSet::~ButtonSet() {
    for (const QPointer<ButtonWindow>& w : m_buttons)
        delete w.data();
}

void ButtonSet::createEditorControls() {
    Control& list = m_editor.add("LST_BUTTONS", K::ListBox);
    list.setBackColor(0xFFFFFF);
    m_editor.add("SW_BUTTONS_MOVE", K::CheckBox).setText("User movable");
    m_editor.add("SW_VIEW_CFG", K::CheckBox).setText("View Config");
    Control& viewNo = m_editor.add("SW_VIEW_NO", K::CheckBox);
    viewNo.setText("View Numbers");
    viewNo.setValue(1);
    Control& speed = m_editor.add("SCRL_POS_SPEED", K::Picture);
    speed.setValue(900);
    speed.setTag("100");
    m_editor.add("LST_SAVE", K::ListBox);
    m_editor.add("TIM_SAVE", K::Timer);
}

std::vector<ButtonWindow*> ButtonSet::buttons() const {
    std::vector<ButtonWindow*> out;
    for (const QPointer<ButtonWindow>& w : m_buttons)
        if (w)
            out.push_back(w.data());
    return out;
}

ButtonWindow* ButtonSet::button(int number) const {
    for (ButtonWindow* w : buttons())
        if (w->number() == number)
            return w;
    return nullptr;
}

bool ButtonSet::contains(const ButtonWindow* window) const {
    return window && std::any_of(m_buttons.begin(), m_buttons.end(),
                                 [window](const QPointer<ButtonWindow>& w) { return w.data() == window; });
}

ButtonWindow& ButtonSet::templateWindow() {
    if (!m_template) {
        m_template = std::make_unique<ButtonWindow>(*this, m_context);
        if (channelIdle())
            m_template->TIM_B_CHK_Timer();
    }
    return *m_template;
}

ButtonWindow& ButtonSet::createButton() {
    auto* w = new ButtonWindow(*this, m_context);
    m_buttons.emplace_back(w);
    return *w;
}

void ButtonSet::unloadButton(ButtonWindow* window) {
    auto it = std::find_if(m_buttons.begin(), m_buttons.end(),
                           [window](const QPointer<ButtonWindow>& w) { return w.data() == window; });
    if (it == m_buttons.end())
        return;
    m_buttons.erase(it);
    window->hide();
    window->deleteLater();
}

void ButtonSet::unloadAllButtons() {
    list().clear();
    for (ButtonWindow* w : buttons())
        unloadButton(w);
}

// --- The command channel ---

bool ButtonSet::channelIdle() const {
    const Control* count = m_context.main.find("AFF_ACTION_CODE", 0);
    return !count || count->enabled();
}

const std::string& ButtonSet::channelCount() const {
    return m_context.main.get("AFF_ACTION_CODE", 0).text();
}
const std::string& ButtonSet::channelCommand() const {
    return m_context.main.get("AFF_ACTION_CODE", 1).text();
}

void ButtonSet::sendCommand(const std::string& command) {
    m_context.main.get("AFF_ACTION_CODE", 1).setText(command);
    Control& count = m_context.main.get("AFF_ACTION_CODE", 0);
    count.setText(std::to_string(static_cast<long long>(readNumber(count.text())) + 1));
}

void ButtonSet::AFF_ACTION_CODE_Change(int index) {
    Control& count = m_context.main.get("AFF_ACTION_CODE", 0);
    count.setEnabled(false);
    if (index == 0)
        BUTTONS_REFRESH();
    count.setEnabled(true);
}

void ButtonSet::BUTTONS_REFRESH() {
    const std::vector<QPointer<ButtonWindow>> windows = m_buttons;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (*it && contains(it->data()))
            (*it)->TIM_B_CHK_Timer();
    if (m_template)
        m_template->TIM_B_CHK_Timer();
}

void ButtonSet::HIDE_START_HIDE_BUTTONS() {
    for (ButtonWindow* w : buttons())
        if (w->controls().text("INP_WIN_PRE") == "START_HIDE")
            w->hide();
}

// --- The editor's list ---

bool ButtonSet::entryChecked(int number) {
    Control& l = list();
    return number >= 0 && number < l.listCount() && l.selected(number);
}

int ButtonSet::addEntry() {
    Control& l = list();
    if (l.listCount() >= kMaxButtons) {
        m_context.dialogs.messageBox(kMaxButtonsMessage, MsgBox::OkOnly | MsgBox::Critical, "Corvane Dozedezo");
        return -1;
    }
    const int n = l.listCount();
    l.addItem(std::to_string(n) + ",CAPTION");
    l.setSelected(n, true);
    return n;
}

void ButtonSet::B_DELETE_Click() {
    Control& l = list();
    std::string numbers;
    int i = 0;
    while (l.listCount() > 0 && i < l.listCount()) {
        if (l.selected(i)) {
            numbers += STR_FIELD(l.item(i), ",", 1) + "-";
            l.removeItem(i);
        } else {
            ++i;
        }
    }
    sendCommand("DEL," + numbers);
}

void ButtonSet::B_VIEW_ALL_Click(int index) {
    Control& l = list();
    for (int i = 0; i < l.listCount(); ++i)
        l.setSelected(i, index == 0);
    if (editorWindow()) {
        editorWindow()->show();
        editorWindow()->raise();
    }
    BUTTONS_REFRESH();
}

double ButtonSet::nudgeStep() {
    return readNumber(m_editor.get("SCRL_POS_SPEED").tag());
}

ButtonSetEditor& ButtonSet::editorView() {
    if (!m_editorView)
        m_editorView = std::make_unique<ButtonSetEditor>(*this);
    return *m_editorView;
}

QWidget* ButtonSet::editorWindow() const {
    return m_editorView.get();
}

void ButtonSet::showEditor() {
    ButtonSetEditor& e = editorView();
    e.show();
    e.raise();
    if (m_context.windows && e.internalWinId())
        m_context.windows->setAlwaysOnTop(static_cast<WindowId>(e.internalWinId()), true);
}

void ButtonSet::hideEditor() {
    if (m_editorView)
        m_editorView->hide();
}

void ButtonSet::B_ADD_BUTTON_Click() {
    const bool editorVisible = m_editorView && m_editorView->isVisible();
    const int n = addEntry();
    if (n < 0)
        return;
    templateWindow();
    ButtonWindow& w = createButton();
    w.editPanel().setSizeBar(true, 1500);
    w.editPanel().setSizeBar(false, 1000);
    w.setNumber(n);
    w.controls().setText("ACTION_CODE", channelCount());
    w.controls().setText("INP_B_TXT", "Button Text " + w.controls().text("AFF_B_NO"));
    w.controls().get("B_TRANSPARENT").setTag("");
    w.controls().setValue("SW_EDIT", 1);
    w.setTitle("NEW BUTTON");
    // It opens as the editors do: whole on the screen, clear of the main window where there is
    // room, else clear of its top band (the password box, Save, "To tray") and over as few of
    // its buttons as may be, and clear of the set editor when that is shown. (The window
    // manager's place for a new window may lie over the band.) Its position boxes take that
    // place once the window is framed there.
    placeOpening(w, {programMainWindow(), editorVisible ? m_editorView.get() : nullptr});
    // Shown once its edit layout and frame are set: showing it before would make the frame change
    // re-create a mapped window, which the window manager may leave unmapped.
    w.show();
    w.adoptPlace();
    if (m_editorView) {
        if (editorVisible)
            showEditor();
        else
            m_editorView->hide();
    }
}

void ButtonSet::runMode() {
    m_context.main.setText("INP_PASS", "");
    if (m_context.setMainWindowVisible)
        m_context.setMainWindowVisible(false);
}

// --- The set drag ---

void ButtonSet::dragDown(int button) {
    if (!m_context.mouse)
        return;
    const CursorPoint at = m_context.mouse->GetCursorPos();
    m_drag.on = true;
    m_drag.button = button;
    m_drag.startX = at.x * kTwips;
    m_drag.startY = at.y * kTwips;
    for (ButtonWindow* w : buttons())
        w->m_dragTag.clear();
    m_dragTimer.start();
}

void ButtonSet::dragUp(int button) {
    // The drag ends with the release of the button that started it, whatever the mode is now.
    if (!m_drag.on || button != m_drag.button || !m_context.mouse)
        return;
    const CursorPoint at = m_context.mouse->GetCursorPos();
    m_drag.endX = at.x * kTwips;
    m_drag.endY = at.y * kTwips;
    m_drag.on = false;
}

void ButtonSet::dragTick() {
    std::vector<ButtonWindow*> windows = buttons();
    if (m_template)
        windows.push_back(m_template.get());
    for (ButtonWindow* w : windows)
        w->TIM_MOVE_B_Timer();
    if (!m_drag.on)
        m_dragTimer.stop(); // every follower has taken its final place
}

// --- The set file ---

std::string ButtonSet::instanceFolder() const {
    return ConfigStore::instanceFolderOf(m_context.main);
}

std::string ButtonSet::localInstanceFolder() const {
    return qStringToAnsi(m_context.drive.toLocal(instanceFolder()));
}

std::string ButtonSet::setFilePath() const {
    return instanceFolder() + "\\DEFAULT_BUTTONS.CFG";
}

QString ButtonSet::instanceFile(const std::string& name) const {
    return m_context.drive.toLocal(instanceFolder() + "\\" + name);
}

bool ButtonSet::isPictureName(const std::string& name) {
    if (plainFileName(name) != name || name.find("..") != std::string::npos)
        return false;
    const std::string upper = upperCaseAnsi(name);
    return upper.size() > 9 && upper.starts_with("PICB_") && upper.ends_with(".BMP");
}

bool ButtonSet::pictureInUse(const std::string& name, const ButtonWindow* except) const {
    const std::string upper = upperCaseAnsi(name);
    for (ButtonWindow* w : buttons())
        if (w != except && upperCaseAnsi(w->controls().text("AFF_PIC_NAME")) == upper)
            return true;
    return false;
}

bool ButtonSet::isSetFile(const std::string& path) const {
    return upperCaseAnsi(path) == upperCaseAnsi(setFilePath());
}

std::optional<std::string> ButtonSet::setFileKept() const {
    return ReadOnlyMark::reason(m_context.main, ReadOnlyMark::keptFile(kSetFileName));
}

void ButtonSet::keepSetFile(const std::string& why) {
    const std::string told = ReadOnlyMark::keepFile(m_context.main, kSetFileName, why, "button edits");
    if (m_context.debug)
        m_context.debug->ADD_DEBUG(told, "LOAD ERROR:");
}

bool ButtonSet::refuseKeptSetFile(bool asked) {
    const std::optional<std::string> kept = setFileKept();
    if (!kept)
        return false;
    // Nothing at its name any more (what stood there was taken away): a save loses nothing.
    if (regularFileRefusal(instanceFile(kSetFileName)) == OpenedFile::Refusal::Missing) {
        ReadOnlyMark::releaseFile(m_context.main, kSetFileName);
        return false;
    }
    endSave();
    // The mark says it since the load; a person who asked is told at once.
    if (asked)
        m_context.dialogs.messageBox("The buttons are not saved: " + *kept + ".", MsgBox::Critical,
                                     "Buttons not saved !");
    return true;
}

void ButtonSet::B_SAVE_CFG_Click(bool asked) {
    // A set file not read whole is neither written nor removed.
    if (refuseKeptSetFile(asked))
        return;
    if (list().listCount() == 0) {
        // An empty set is stored as no file at all.
        endSave();
        if (QFile::exists(instanceFile("DEFAULT_BUTTONS.CFG"))) {
            const FileSetCommit::Result r = FileSetCommit::commit(m_context.drive.toLocal(instanceFolder()),
                                                                  {{"DEFAULT_BUTTONS.CFG", std::nullopt}});
            m_saveAsked = asked;
            tellSaved(setFilePath(), r.ok, qStringToAnsi(r.error));
            if (m_context.config)
                m_context.config->UPD_RELOAD();
        }
        return;
    }
    saveTo(setFilePath(), asked);
}

// How a save ended. A failure is told as its asker expects: a message for a save the person
// clicked, the read-only mark (its tooltip naming the file) for one made by the lock or a rule,
// never a modal box then; the debugger list keeps a line either way.
void ButtonSet::tellSaved(const std::string& path, bool ok, const std::string& reason) {
    const bool setFile = path == setFilePath();
    if (ok) {
        // The mark of an earlier failed save of the set goes once the set is saved.
        if (setFile)
            ReadOnlyMark::clear(m_context.main, ReadOnlyMark::kButtonSet);
        return;
    }
    if (m_context.debug)
        m_context.debug->ADD_DEBUG(path + ": " + reason, "SAVE ERROR:");
    if (m_saveAsked) {
        m_context.dialogs.messageBox("The buttons are not saved (" + path + ": " + reason + ").", MsgBox::Critical,
                                     "Buttons not saved !");
        return;
    }
    ReadOnlyMark::set(m_context.main, ReadOnlyMark::kButtonSet,
                      setFile ? "Configuration not saved: DEFAULT_BUTTONS.CFG: " + reason
                              : "Configuration not saved: " + path + ": " + reason);
}

void ButtonSet::saveTo(const std::string& path, bool asked) {
    m_saveAsked = asked;
    Control& records = m_editor.get("LST_SAVE");
    records.clear();
    // The pending save carries its own target: records for any other path are not taken.
    records.setTag(std::to_string(list().listCount()));
    m_editor.get("TIM_SAVE").setTag(path);
    m_saveStarted = m_context.clock.secondsSinceMidnight();
    m_saveTimer.start();
    if (list().listCount() == 0) {
        TIM_SAVE_Timer(); // nothing to collect: the empty file is written at once
        return;
    }
    sendCommand("SAVE_ALL," + path);
}

void ButtonSet::SAVE_BUTTON_LINE(const std::string& path, const ButtonRecord& record) {
    if (!savePending() || path != m_editor.get("TIM_SAVE").tag())
        return;
    Control& records = m_editor.get("LST_SAVE");
    const std::string line = writeButtonRecord(record);
    // Sorted: the three-digit numbers in front give the order of the buttons.
    const auto& items = records.items();
    const auto at = std::upper_bound(items.begin(), items.end(), line);
    records.insertItem(static_cast<int>(at - items.begin()), line);
}

void ButtonSet::endSave() {
    m_editor.get("LST_SAVE").clear();
    m_editor.get("LST_SAVE").setTag("");
    m_saveTimer.stop();
}

void ButtonSet::TIM_SAVE_Timer() {
    if (!savePending()) {
        m_saveTimer.stop();
        return;
    }
    const double now = m_context.clock.secondsSinceMidnight();
    const double waited = now - m_saveStarted;
    if (m_context.main.get("B_SAVE").tag() == "LOAD" && waited >= 0 && waited < kSaveTimeoutSeconds)
        return; // a load is under way: the records are written after it
    Control& records = m_editor.get("LST_SAVE");
    if (readNumber(records.tag()) == records.listCount() && m_context.main.get("B_SAVE").tag() != "LOAD") {
        writeSave();
        return;
    }
    if (waited < 0 || waited >= kSaveTimeoutSeconds) {
        const std::string path = m_editor.get("TIM_SAVE").tag();
        const std::string reason = "Button save dropped: " + std::to_string(records.listCount()) + " of " +
                                   records.tag() + " buttons answered";
        endSave();
        tellSaved(path, false, reason);
    }
}

void ButtonSet::writeSave() {
    Control& records = m_editor.get("LST_SAVE");
    std::string bytes;
    for (const std::string& r : records.items())
        bytes += r + "\r\n";
    const std::string path = m_editor.get("TIM_SAVE").tag();
    if (path == setFilePath() && refuseKeptSetFile(m_saveAsked))
        return;
    QString error;
    bool ok = false;
    if (path == setFilePath()) {
        // The set file goes the way of the other configuration files (one commit, recovered at
        // the next load when cut short); an export is one file written atomically.
        const FileSetCommit::Result r =
            FileSetCommit::commit(m_context.drive.toLocal(instanceFolder()), {{"DEFAULT_BUTTONS.CFG", bytes}});
        ok = r.ok;
        error = r.error;
    } else {
        ok = writeFileAtomically(m_context.drive.toLocal(path), bytes, &error);
    }
    endSave();
    tellSaved(path, ok, qStringToAnsi(error));
    // The program's own write is no outside change for the configuration watcher.
    if (m_context.config)
        m_context.config->UPD_RELOAD();
}

void ButtonSet::LOAD_BUTTON_CFG(const std::string& path) {
    loadButtonFile(path, false);
}

void ButtonSet::reloadSetFile(const std::string& path) {
    loadButtonFile(path, true);
}

// The file is read as every configuration file is (a regular file only, never waited for,
// within the bounds); lines end at CR LF, or at a lone CR or LF. The set file is read whole or
// kept: one that cannot be read leaves the buttons as they are, one past a bound or with more
// lines than buttons can be loads what it can, and neither is saved over nor removed.
void ButtonSet::loadButtonFile(const std::string& path, bool replace) {
    const bool setFile = isSetFile(path);
    if (setFile)
        ReadOnlyMark::releaseFile(m_context.main, kSetFileName); // each load decides afresh
    CfgFileLines file(m_context.drive.toLocal(path));
    if (file.status() == CfgFileLines::Status::Refused) {
        if (setFile)
            keepSetFile(file.whyNotWhole());
        else if (m_context.debug)
            m_context.debug->ADD_DEBUG(path + " not loaded: " + file.whyNotWhole(), "LOAD ERROR:");
        return;
    }
    if (replace)
        unloadAllButtons();
    if (file.status() == CfgFileLines::Status::Missing)
        return;
    m_context.state.BUTTONS_LOADING = true;
    const bool editorVisible = editorWindow() && editorWindow()->isVisible();
    bool full = false;
    while (const std::optional<std::string> line = file.next())
        if (!addFromRecord(readButtonRecord(*line)) && list().listCount() >= kMaxButtons) {
            full = true; // the line refused is not loaded, nor any after it
            break;
        }
    if (setFile && file.cut())
        keepSetFile(file.whyNotWhole());
    else if (setFile && full)
        keepSetFile("more lines than " + std::to_string(kMaxButtons) + " buttons");
    if (editorWindow()) {
        if (editorVisible) {
            editorWindow()->show();
            editorWindow()->raise();
        } else {
            editorWindow()->hide();
        }
    }
    m_context.state.BUTTONS_LOADING = false;
    BUTTONS_REFRESH();
}

ButtonWindow* ButtonSet::addFromRecord(const ButtonRecord& record) {
    const int n = addEntry();
    if (n < 0)
        return nullptr;
    // No yield per button: a load is run by clicks and keys too (an import, a set switch, the
    // unlock's check of the files), and the windows show once the loop runs again anyway.
    ButtonWindow& w = createButton();
    w.hide();
    w.setNumber(n);
    w.applyRecordTexts(record);
    w.controls().setValue("SW_EDIT", 0);
    w.loadPictureByName();
    w.controls().setText("ACTION_CODE", channelCount());
    w.applyRecordPlace(record);
    w.setTitle("LOAD BUTTON");
    w.TIM_B_CHK_Timer();
    w.show();
    return &w;
}

// --- What the command language sees ---

int ButtonSet::loadedWindowCount() {
    return static_cast<int>(buttons().size());
}

ControlSet* ButtonSet::loadedWindow(int i) {
    const std::vector<ButtonWindow*> all = buttons();
    return i >= 0 && i < static_cast<int>(all.size()) ? &all[static_cast<size_t>(i)]->controls() : nullptr;
}

void ButtonSet::setWindowVisible(int i, bool visible) {
    const std::vector<ButtonWindow*> all = buttons();
    if (i >= 0 && i < static_cast<int>(all.size()))
        all[static_cast<size_t>(i)]->setVisible(visible);
}

bool ButtonSet::isRunButtonWindow(uint64_t windowId) const {
    if (windowId == 0)
        return false;
    for (ButtonWindow* w : buttons())
        if (static_cast<uint64_t>(w->internalWinId()) == windowId)
            return w->title() == "RUN";
    return m_template && static_cast<uint64_t>(m_template->internalWinId()) == windowId && m_template->title() == "RUN";
}

} // namespace corvane
