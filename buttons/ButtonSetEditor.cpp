/*
 * Runs the "All Buttons control" tool window. Its controls are created in the ButtonSet's own
 * editor ControlSet, beside the list, checkboxes and speed bar that ButtonSet made. Qt widgets are
 * bound to those controls by name. Most actions send a command through ButtonSet::sendCommand,
 * which reaches every button through the refresh. Others call ButtonSet directly. The list widget
 * is rebuilt from LST_BUTTONS whenever that control's list or check state changes, and a guard
 * flag keeps the rebuild from being read back as a person's clicks. Actions that open a dialog
 * hide the window first and show it again afterwards.
 */
#include "buttons/ButtonSetEditor.h"

#include "buttons/ButtonEditPanel.h"
#include "buttons/ButtonRecord.h"
#include "buttons/ButtonSet.h"
#include "buttons/ButtonWindow.h"
#include "pipeline/Numbers.h"
#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlBinder.h"
#include "platform/qt/ScreenFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

namespace corvane {

namespace {
using K = Control::Kind;
// This single byte joins the fields of the VISIBLE_IF_WIN and FONT commands.
const std::string kSep(1, static_cast<char>(254));
} // namespace

// m_controls refers to ButtonSet's editor set, so LST_BUTTONS, SW_VIEW_CFG, SW_VIEW_NO and
// SCRL_POS_SPEED already exist when createControls adds handlers to them.
ButtonSetEditor::ButtonSetEditor(ButtonSet& set) : QWidget(nullptr), m_set(set), m_controls(set.editor()) {
    setWindowTitle(QStringLiteral("All Buttons control"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, qColorFromBgr(0xD2D2D2));
    setPalette(grey);
    // Its design place; at its first showing it moves clear of the main window (and its diagram).
    move(7560 / 15, 4200 / 15);
    // Its design size, 3510 x 3015 twips: a compact font keeps every caption whole in it.
    setFixedSize(3510 / 15, 3015 / 15);
    QFont compact = font();
    compact.setPixelSize(11);
    setFont(compact);
    // The controls must exist before build, because addButton and addCheck look them up by name
    // and index.
    createControls();
    build();
    // The frame's buttons are set before the window is first mapped: the window manager reads
    // them then.
    setFrame();
}

void ButtonSetEditor::createControls() {
    struct Design {
        const char* name;
        int index;
        K kind;
        const char* text;
        const char* tip;
    };
    // Index -1 marks a control with no index. For B_POS_V, index 0 carries "-" and index 1 carries
    // "+", the reverse of B_POS_H.
    static const Design kDesign[] = {
        {"B_ADD", -1, K::Button, "Add", "Add a new Button"},
        {"B_DELETE", -1, K::Button, "Delete", "Delete selected Buttons"},
        {"B_WIN_TITLE", -1, K::Button, "Window Title", "Set option WINDOW TITLE of selected buttons"},
        {"B_VISIBLE_ONLY_IF", -1, K::Button, "?", ""},
        {"B_IMPORT", -1, K::Button, "Import ...", "Import buttons configuration"},
        {"B_EXPORT", -1, K::Button, "Export ...", "Export buttons configuration"},
        {"B_COLOR", -1, K::Button, "Color", ""},
        {"B_TRANSPARENT", -1, K::Button, "", "Button transparency"},
        {"B_FONT", -1, K::Button, "Font", ""},
        {"B_SAVE_CFG", -1, K::Button, "Save cfg", "Save current configuration"},
        {"B_VIEW_ALL", 0, K::Button, "View all", "View all buttons"},
        {"B_VIEW_ALL", 1, K::Button, "Hide all", "Hide all buttons"},
        {"B_RUN", -1, K::Button, "Run", "Switch to RUN mode"},
        {"B_POS_H", 0, K::Button, "+", ""},
        {"B_POS_H", 1, K::Button, "-", ""},
        {"B_POS_V", 0, K::Button, "-", ""},
        {"B_POS_V", 1, K::Button, "+", ""},
        {"FR_SPEED_GAUGE", -1, K::Shape, "", ""},
        {"B_HLP_POS", -1, K::Button, "?", "Speed = 100"},
    };
    for (const Design& d : kDesign) {
        Control& c = m_controls.add(d.name, d.kind, d.index);
        c.setText(d.text);
        c.setToolTip(d.tip);
    }
    m_controls.get("FR_SPEED_GAUGE").setBackColor(0x0000FF);
    m_controls.get("SW_BUTTONS_MOVE")
        .setToolTip("Possibility for the user to move the buttons with the right mouse button.");
    m_controls.get("SW_VIEW_CFG").setHandler([this] { SW_VIEW_CFG_Click(); });
    m_controls.get("SW_VIEW_NO").setHandler([this] { SW_VIEW_NO_Click(); });
    // ButtonSet's addEntry and B_DELETE_Click change LST_BUTTONS directly, and this observer
    // carries each change into the list widget.
    m_controls.get("LST_BUTTONS").addObserver([this](Control::Property p) {
        if (p == Control::Property::List || p == Control::Property::ListIndex)
            showList();
    });
}

QPushButton* ButtonSetEditor::addButton(const char* name, int index, int x, int y, int w,
                                        std::function<void()> handler) {
    auto* b = new QPushButton(this);
    // Buttons are 18 pixels tall and placed in pixels. The window is 234 pixels wide, so the
    // columns start at x 3 and 106.
    b->setGeometry(x, y, w, 18);
    bindWidget(m_controls.get(name, index), b);
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QPushButton::clicked, this, std::move(handler));
    return b;
}

void ButtonSetEditor::addCheck(const char* name, int x, int y, int w) {
    auto* c = new QCheckBox(this);
    c->setGeometry(x, y, w, 16);
    bindWidget(m_controls.get(name), c);
}

void ButtonSetEditor::build() {
    buildList();
    // Two columns: the list with the face buttons under it, the set's actions beside it.
    addButton("B_ADD", -1, 106, 2, 61, [this] { B_ADD_Click(); });
    addButton("B_DELETE", -1, 169, 2, 62, [this] { B_DELETE_Click(); });
    addCheck("SW_VIEW_CFG", 106, 21, 125);
    addCheck("SW_VIEW_NO", 106, 37, 125);
    addButton("B_WIN_TITLE", -1, 106, 54, 103, [this] { B_WIN_TITLE_Click(); });
    addButton("B_VISIBLE_ONLY_IF", -1, 211, 54, 20, [this] { B_VISIBLE_ONLY_IF_Click(); });
    addButton("B_IMPORT", -1, 106, 73, 61, [this] { B_IMPORT_Click(); });
    addButton("B_EXPORT", -1, 169, 73, 62, [this] { B_EXPORT_Click(); });
    addButton("B_COLOR", -1, 3, 111, 38, [this] { B_COLOR_Click(); });
    addButton("B_TRANSPARENT", -1, 43, 111, 20, [this] {
        B_TRANSPARENT_Click();
    })->setIcon(ButtonEditPanel::transparencyIcon());
    addButton("B_FONT", -1, 65, 111, 38, [this] { B_FONT_Click(); });
    addButton("B_SAVE_CFG", -1, 106, 111, 125, [this] { B_SAVE_CFG_Click(); });
    addButton("B_VIEW_ALL", 0, 3, 130, 49, [this] { B_VIEW_ALL_Click(0); });
    addButton("B_VIEW_ALL", 1, 54, 130, 49, [this] { B_VIEW_ALL_Click(1); });
    addButton("B_RUN", -1, 106, 130, 125, [this] { B_RUN_Click(); });
    addCheck("SW_BUTTONS_MOVE", 3, 150, 100);
    buildPositions();
    showList();
}

void ButtonSetEditor::buildList() {
    m_list = new QListWidget(this);
    m_list->setGeometry(3, 2, 100, 107);
    // An entry longer than the list is wide goes on over more lines, whole.
    m_list->setWordWrap(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    // Each check toggled by a person copies into LST_BUTTONS for that row, then the refresh shows
    // or hides that button.
    QObject::connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // showList's setCheckState calls also raise itemChanged. Without this guard, each rebuild
        // would write itself back into LST_BUTTONS and refresh every button once per entry.
        if (m_showingList)
            return;
        m_controls.get("LST_BUTTONS").setSelected(m_list->row(item), item->checkState() == Qt::Checked);
        LST_BUTTONS_Click();
    });
    // Mouse tracking delivers moves with no mouse button held, so hovering over the list brings
    // the editor forward through eventFilter.
    m_list->viewport()->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
}

void ButtonSetEditor::buildPositions() {
    constexpr int kNudgeTop = 162;
    auto* positions = new QLabel(QStringLiteral("Buttons Positions"), this);
    positions->setGeometry(106, kNudgeTop - 13, 125, 12);
    auto* hLabel = new QLabel(QStringLiteral("H:"), this);
    hLabel->setGeometry(106, kNudgeTop + 2, 14, 14);
    addButton("B_POS_H", 0, 122, kNudgeTop, 20, [this] { B_POS_H_Click(0); });
    addButton("B_POS_H", 1, 144, kNudgeTop, 20, [this] { B_POS_H_Click(1); });
    auto* vLabel = new QLabel(QStringLiteral("V:"), this);
    vLabel->setGeometry(106, kNudgeTop + 21, 14, 14);
    addButton("B_POS_V", 0, 122, kNudgeTop + 19, 20, [this] { B_POS_V_Click(0); });
    addButton("B_POS_V", 1, 144, kNudgeTop + 19, 20, [this] { B_POS_V_Click(1); });
    auto* speed = new QScrollBar(Qt::Vertical, this);
    speed->setGeometry(170, kNudgeTop, 14, 37);
    // The bar runs from 100 to 900 in steps of 100. Its value is copied into SCRL_POS_SPEED, and
    // SCRL_POS_SPEED_Change derives the step from it.
    speed->setRange(100, 900);
    speed->setSingleStep(100);
    speed->setPageStep(100);
    speed->setValue(m_controls.get("SCRL_POS_SPEED").value());
    QObject::connect(speed, &QScrollBar::valueChanged, this, [this](int v) {
        m_controls.get("SCRL_POS_SPEED").setValue(v);
        SCRL_POS_SPEED_Change();
    });
    auto* gauge = new QWidget(this);
    bindWidget(m_controls.get("FR_SPEED_GAUGE"), gauge);
    gauge->setAutoFillBackground(true);
    QPalette red = gauge->palette();
    red.setColor(QPalette::Window, Qt::red);
    gauge->setPalette(red);
    gauge->setGeometry(186, kNudgeTop, 4, 6);
    m_controls.get("FR_SPEED_GAUGE").addObserver([this, gauge](Control::Property) {
        // This maps the gauge's twip top back into the bar's span. Top 235 (value 100) puts it at
        // y 162, and top 520 (value 900) gives (520 - 235) / 15 = 19, so y 181, inside the bar's
        // 37 pixels.
        gauge->move(186, kNudgeTop + (m_controls.get("FR_SPEED_GAUGE").top() - 235) / 15);
    });
    addButton("B_HLP_POS", -1, 194, kNudgeTop, 16, [this] { B_HLP_POS_Click(); });
}

void ButtonSetEditor::showList() {
    if (!m_list)
        return;
    m_showingList = true;
    const Control& l = m_controls.get("LST_BUTTONS");
    // The list is rebuilt whole, one checkable item per entry, with each check mark taken from the
    // entry's selected state.
    m_list->clear();
    for (int i = 0; i < l.listCount(); ++i) {
        auto* item = new QListWidgetItem(ansiToQString(l.item(i)), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(l.selected(i) ? Qt::Checked : Qt::Unchecked);
    }
    m_showingList = false;
}

void ButtonSetEditor::showAgain() {
    show();
    raise();
}

void ButtonSetEditor::setFrame() {
    if (WindowSystem* windows = m_set.context().windows)
        windows->setFrameFunctions(static_cast<WindowId>(winId()), false, true);
}

void ButtonSetEditor::showEvent(QShowEvent* event) {
    // Shown while the configuration is unlocked; on a small screen it lies over the main window.
    stackAboveMainWindow(*this, true);
    placeFirstOpening(*this, {programMainWindow()});
    QWidget::showEvent(event);
    setFrame();
}

void ButtonSetEditor::closeEvent(QCloseEvent* event) {
    // Closing only hides the window. The widget and its state stay for the next showEditor.
    event->ignore();
    hide();
}

void ButtonSetEditor::LST_BUTTONS_Click() {
    m_set.BUTTONS_REFRESH();
}

void ButtonSetEditor::LST_BUTTONS_MouseMove() {
    if (!isVisible())
        show();
    raise();
    if (WindowSystem* windows = m_set.context().windows)
        windows->setAlwaysOnTop(static_cast<WindowId>(winId()), true);
}

bool ButtonSetEditor::eventFilter(QObject* watched, QEvent* event) {
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseMove)
        LST_BUTTONS_MouseMove();
    return QWidget::eventFilter(watched, event);
}

void ButtonSetEditor::B_ADD_Click() {
    m_set.B_ADD_BUTTON_Click();
}

void ButtonSetEditor::B_DELETE_Click() {
    m_set.B_DELETE_Click();
    showList();
}

void ButtonSetEditor::SW_VIEW_CFG_Click() {
    m_set.sendCommand(m_controls.value("SW_VIEW_CFG") == 1 ? "VIEWCFG,TRUE" : "VIEWCFG,FALSE");
    m_set.BUTTONS_REFRESH();
}

void ButtonSetEditor::SW_VIEW_NO_Click() {
    m_set.sendCommand(m_controls.value("SW_VIEW_NO") == 1 ? "VIEW_NO,TRUE" : "VIEW_NO,FALSE");
}

void ButtonSetEditor::B_WIN_TITLE_Click() {
    hide();
    const auto titles = m_set.context().dialogs.inputBoxOrCancel("Visible only if this window is present", "", "");
    // A "Yes" to the snap question picks VISIBLE_IF_WIN_SNAP. Either command carries the typed
    // titles after the separator byte.
    if (titles) { // Cancel changes nothing; an empty OK clears the condition
        const bool snap =
            m_set.context().dialogs.messageBox("Snap to window ?", MsgBox::YesNo, "Snap to window") == MsgBox::Yes;
        m_set.sendCommand(std::string(snap ? "VISIBLE_IF_WIN_SNAP," : "VISIBLE_IF_WIN,") + kSep + *titles);
    }
    showAgain();
}

void ButtonSetEditor::B_VISIBLE_ONLY_IF_Click() {
    hide();
    // The condition is edited through the template window's edit panel, not through any one
    // button's panel.
    m_set.templateWindow().editPanel().B_VISIBLE_ONLY_IF_Click();
    showAgain();
}

void ButtonSetEditor::B_IMPORT_Click() {
    hide();
    const std::string file =
        m_set.context().dialogs.fileOpen("Buttons (Import/Export) ...", "*.BUT", m_set.localInstanceFolder() + "/");
    if (!file.empty())
        m_set.LOAD_BUTTON_CFG(file);
    showAgain();
}

void ButtonSetEditor::B_EXPORT_Click() {
    hide();
    // The dialog opens in the instance folder with the name CONFIG.BUT.
    std::string file = m_set.context().dialogs.fileSave("Buttons (Import/Export) ...", "*.BUT",
                                                        m_set.localInstanceFolder() + "/CONFIG.BUT");
    if (!file.empty()) {
        const size_t slash = file.find_last_of("/\\");
        // The search starts at the last slash or backslash, so a dot in a folder name is ignored.
        // "/a.b/SET" becomes "/a.b/SET.BUT", while "SET.OLD" keeps its name.
        if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
            file += ".BUT";
        // The export carries its own target: an empty set writes an empty file there.
        m_set.saveTo(file, true);
    }
    showAgain();
}

void ButtonSetEditor::B_COLOR_Click() {
    hide();
    // The last colour chosen is kept as the dialog's starting colour. The command carries it as a
    // signed 32-bit decimal.
    if (const auto colour = m_set.context().dialogs.colour(m_lastColour)) {
        m_lastColour = *colour;
        m_set.sendCommand("COLOR," + std::to_string(static_cast<int32_t>(*colour)));
    }
    showAgain();
}

void ButtonSetEditor::B_TRANSPARENT_Click() {
    const auto answer = m_set.context().dialogs.inputBoxOrCancel(
        "Choose the percentage of transparency of the buttons.\r\nThe value must be between 0 and 100\r\n"
        "100 means completely transparent.\r\nTransparency will be visible only in mode RUN.",
        "Buttons transparency", "");
    // Cancel sends nothing. The answer goes out as typed, and an empty OK sends "TRANSPARENT,".
    if (answer)
        m_set.sendCommand("TRANSPARENT," + *answer);
}

void ButtonSetEditor::B_FONT_Click() {
    hide();
    // The dialog starts from the template window's face font.
    const auto chosen = m_set.context().dialogs.font(m_set.templateWindow().faceFont());
    if (chosen) {
        auto flag = [](bool on) { return std::string(on ? "True" : "False"); };
        // Each of the six fields is followed by the separator. Flags are written "True"/"False"
        // and the size in the record's "." form, so bold Arial at 9.5 points sends "FONT,Arial",
        // sep, "True", sep, "False", sep, "9.5", sep, "False", sep, "False", sep.
        m_set.sendCommand("FONT," + chosen->name + kSep + flag(chosen->bold) + kSep + flag(chosen->italic) + kSep +
                          fontSizeText(chosen->size) + kSep + flag(chosen->strikethrough) + kSep +
                          flag(chosen->underline) + kSep);
    }
    showAgain();
    // The refresh runs even when the dialog was cancelled.
    m_set.BUTTONS_REFRESH();
}

void ButtonSetEditor::B_SAVE_CFG_Click() {
    m_set.B_SAVE_CFG_Click(true);
}

void ButtonSetEditor::B_VIEW_ALL_Click(int index) {
    m_set.B_VIEW_ALL_Click(index);
    // After View all or Hide all the list is rebuilt, so every check mark matches LST_BUTTONS.
    showList();
}

void ButtonSetEditor::B_RUN_Click() {
    m_set.runMode();
}

void ButtonSetEditor::B_POS_H_Click(int index) {
    // The label on each button matches the sign it sends: "+" sends "PX,+" and "-" sends "PX,-".
    m_set.sendCommand(index == 0 ? "PX,+" : "PX,-");
}

void ButtonSetEditor::B_POS_V_Click(int index) {
    m_set.sendCommand(index == 0 ? "PY,-" : "PY,+");
}

void ButtonSetEditor::SCRL_POS_SPEED_Change() {
    Control& speed = m_controls.get("SCRL_POS_SPEED");
    // The step is 1000 minus the bar's value, so the bar's top (100) gives step 900 and its bottom
    // (900) gives step 100.
    speed.setTag(std::to_string(1000 - speed.value()));
    m_controls.get("B_HLP_POS").setToolTip("Moving Speed = " + speed.tag());
    Control& gauge = m_controls.get("FR_SPEED_GAUGE");
    // The gauge's top runs from 235 to 520 twips. Value 500 gives (500 - 100) / 2.8 + 235 = 377.
    // The 60 by 90 twips match the widget's 4 by 6 pixels, and the observer moves it.
    gauge.setGeometry(gauge.left(), static_cast<int>((speed.value() - 100) / 2.8 + 235), 60, 90);
}

void ButtonSetEditor::B_HLP_POS_Click() {
    hide();
    m_set.context().dialogs.messageBox(
        "With this scroll bar you can change de moving speed from 100 to 900.  At the moment the speed = " +
            m_controls.get("SCRL_POS_SPEED").tag(),
        MsgBox::OkOnly, "Buttons Positions");
    showAgain();
}

} // namespace corvane
