/*
 * Keeps the registry of button windows, the hidden template window and the set editor, and acts
 * for the command language through the ButtonServices methods. The main window's hidden
 * AFF_ACTION_CODE labels form a command channel. sendCommand writes the command to index 1 and
 * then raises the count in index 0. The count's change handler runs BUTTONS_REFRESH with the count
 * disabled, which is what channelIdle reads. The editor's list entries are numbered by position,
 * and each new window takes the number of its entry. One timer drives the shared set drag: every
 * window follows it until the drag has ended.
 */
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
// Cursor pixels become twips at 15 per pixel, the same scale the editor divides its design twips
// by.
constexpr int kTwips = 15;
using K = Control::Kind;
} // namespace

// createEditorControls runs first, because the editor view binds its widgets to the controls it
// adds.
ButtonSet::ButtonSet(const ButtonContext& context, QObject* parent) : QObject(parent), m_context(context) {
    createEditorControls();
    // The command channel on the main window: writing the count refreshes every button.
    Control* count = m_context.main.find("AFF_ACTION_CODE", 0);
    // Both channel labels are created when missing, so the later get calls on indexes 0 and 1
    // always find them.
    if (!count)
        count = &m_context.main.add("AFF_ACTION_CODE", K::Label, 0);
    if (!m_context.main.find("AFF_ACTION_CODE", 1))
        m_context.main.add("AFF_ACTION_CODE", K::Label, 1);
    // The count starts at "0", so the first sendCommand raises it from a number, giving "1".
    if (count->text().empty())
        count->setText("0");
    count->setHandler([this] { AFF_ACTION_CODE_Change(0); });
    // The set drag's follower and the deferred save run only while they have work.
    m_dragTimer.setInterval(250);
    // dragDown starts the drag timer, and dragTick stops it once the drag is off.
    connect(&m_dragTimer, &QTimer::timeout, this, [this] { dragTick(); });
    m_saveTimer.setInterval(100);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { TIM_SAVE_Timer(); });
}

// Windows already unloaded were erased from m_buttons and left to deleteLater, so only live ones
// are deleted here. The template belongs to m_template.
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
    // SCRL_POS_SPEED starts at 900 with Tag "100", the pair the editor's rule Tag = 1000 - value
    // gives. So the nudge step is 100 until the scroll bar moves.
    viewNo.setValue(1);
    Control& speed = m_editor.add("SCRL_POS_SPEED", K::Picture);
    speed.setValue(900);
    speed.setTag("100");
    m_editor.add("LST_SAVE", K::ListBox);
    m_editor.add("TIM_SAVE", K::Timer);
}

// QPointer entries that have become null, for windows already destroyed, are skipped.
std::vector<ButtonWindow*> ButtonSet::buttons() const {
    std::vector<ButtonWindow*> out;
    for (const QPointer<ButtonWindow>& w : m_buttons)
        if (w)
            out.push_back(w.data());
    return out;
}

// This is a linear search that returns the first window with that number, or null.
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
    // A template created while a refresh is running (channel not idle) is not checked here.
    // BUTTONS_REFRESH reads m_template after its loop, so it checks the template then.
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
    // The window leaves the registry before it is hidden, so nothing iterating the registry
    // reaches it again. deleteLater lets a handler still running on it return first.
    m_buttons.erase(it);
    window->hide();
    window->deleteLater();
}

void ButtonSet::unloadAllButtons() {
    list().clear();
    // This iterates a copy from buttons(), so each unloadButton can erase from m_buttons safely.
    for (ButtonWindow* w : buttons())
        unloadButton(w);
}

// --- The command channel ---

bool ButtonSet::channelIdle() const {
    const Control* count = m_context.main.find("AFF_ACTION_CODE", 0);
    // The count is disabled only while AFF_ACTION_CODE_Change runs a refresh.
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
    // The command is written before the count, because writing the count fires the refresh that
    // reads the command. Example: count "4" becomes "5".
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
    // The loop walks a snapshot, because a window's check may unload windows. contains() skips
    // those, and the null QPointer skips destroyed ones.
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
    // With kMaxButtons 999, entries run from 0 to 998, the range of the record's three-digit
    // number field.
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
    // Removing an entry shifts the next one into index i, so i advances only past unchecked
    // entries. Checked entries "1,A" and "3,B" send "DEL,1-3-", and with none checked the command
    // is just "DEL,".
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
    // Index 0 (View all) checks every entry and index 1 (Hide all) unchecks them. The refresh then
    // applies the new state to each button.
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
    // The editor's visibility is read before addEntry and the new window, which may open a message
    // box or be placed over the editor. At the end the editor is restored to the visibility read
    // here.
    const bool editorVisible = m_editorView && m_editorView->isVisible();
    const int n = addEntry();
    if (n < 0)
        return;
    // The template exists before the first button is created.
    templateWindow();
    ButtonWindow& w = createButton();
    w.editPanel().setSizeBar(true, 1500);
    w.editPanel().setSizeBar(false, 1000);
    w.setNumber(n);
    // The new button starts at the channel's current count, as loaded buttons do.
    w.controls().setText("ACTION_CODE", channelCount());
    // setNumber comes first: the default text is built from the AFF_B_NO caption it sets.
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
    // The password box is emptied before the main window is hidden, when the context supplies that
    // callback.
    m_context.main.setText("INP_PASS", "");
    if (m_context.setMainWindowVisible)
        m_context.setMainWindowVisible(false);
}

// --- The set drag ---

void ButtonSet::dragDown(int button) {
    if (!m_context.mouse)
        return;
    const CursorPoint at = m_context.mouse->GetCursorPos();
    // Each window's m_dragTag is cleared, so every window starts the new drag with no drag state
    // of its own.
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

// --- What the command language sees ---

int ButtonSet::loadedWindowCount() {
    return static_cast<int>(buttons().size());
}

ControlSet* ButtonSet::loadedWindow(int i) {
    const std::vector<ButtonWindow*> all = buttons();
    // Positions follow buttons(), the registry in load order without the template. Any other index
    // gives null.
    return i >= 0 && i < static_cast<int>(all.size()) ? &all[static_cast<size_t>(i)]->controls() : nullptr;
}

void ButtonSet::setWindowVisible(int i, bool visible) {
    const std::vector<ButtonWindow*> all = buttons();
    if (i >= 0 && i < static_cast<int>(all.size()))
        all[static_cast<size_t>(i)]->setVisible(visible);
}

bool ButtonSet::isRunButtonWindow(uint64_t windowId) const {
    // A widget with no native window reports id 0, so 0 would match any of them.
    if (windowId == 0)
        return false;
    // The first window with that id decides the answer, and the template is checked only when no
    // button matches.
    for (ButtonWindow* w : buttons())
        if (static_cast<uint64_t>(w->internalWinId()) == windowId)
            return w->title() == "RUN";
    return m_template && static_cast<uint64_t>(m_template->internalWinId()) == windowId && m_template->title() == "RUN";
}

} // namespace corvane
