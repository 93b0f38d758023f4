/*
 * A tool window that watches other programs' foreground window and lists the numbers of its fields
 * or buttons, then builds a command that targets the chosen one. Timer1 notes each new foreground
 * window that is not one of the program's own and starts a fresh listing. Timer2 keeps asking that
 * window for controls and backs off when it gives no answer. List1 holds what the user sees, and
 * the hidden List2 holds a matching ", , ,<window>,<number>" row for each entry, in the same
 * order. Command2 either writes each field's number into that field or presses the selected
 * button, and a double click copies the command to the clipboard.
 */
#include "keys/FieldFinder.h"

#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/controls/ControlBinder.h"
#include "platform/controls/ControlTimer.h"
#include "platform/qt/OwnWindows.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Converts the design size from twips to pixels.
constexpr int kTwipsPerPixel = 15;
constexpr uint32_t kRed = 0x0000FF; // &H000000FF&
// Timer2 ticks (of 100 ms) before a window that gave no answer is asked again.
constexpr int kSilentRetryTicks = 20;

// One mode's texts: the caption, the first five step labels and the Command2 text.
struct Texts {
    const char* caption;
    const char* steps[5];
    const char* command2;
};

const Texts kFieldMode{"Corvane Dozedezo FIELD FINDER",
                       {"Step 1: Start your software.", "Step 2: In your software, go where is the field.",
                        "Step 3: To find the field's number Click this button:",
                        "Step 4: In the list box, double click on the desired Field.", "Fields found:"},
                       "FIELDS INDENTIFICATION"};
const Texts kButtonMode{"Corvane Dozedezo BUTTON FINDER",
                        {"Step 1: Start your software.", "Step 2: In your software, go where is the Button.",
                         "Step 3: In the list box, select the desired button and click this button:",
                         "Step 4: In the list box, double click on the desired Button.", "Buttons found:"},
                        "TEST SELECTED BUTTON"};

// Fields 4 (the window) and 5 (the number) of a List2 row ", , ,<window>,<number>".
WindowId rowWindow(const std::string& row) {
    return static_cast<WindowId>(readNumber(STR_FIELD(row, ",", 4)));
}
int rowNumber(const std::string& row) {
    return toWhole(readNumber(STR_FIELD(row, ",", 5)));
}

// The label is bound to its Control, so text set on the control shows in the label.
QLabel* boundLabel(Control& c, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    bindWidget(c, label);
    return label;
}

} // namespace

FieldFinder::FieldFinder(ControlSet& main, ProgramState& state, WindowSystem& windows, OwnWindows& own,
                         Dialogs& dialogs, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint), m_main(main),
      m_state(state), m_windows(windows), m_own(own), m_dialogs(dialogs), m_clipboard(clipboard) {
    setObjectName(QStringLiteral("F_FieldF"));
    // The mode is read once here: the caption, the step texts and the button text stay those of
    // the mode at construction. The listing and the click handlers read buttonMode() again each
    // time.
    const Texts& t = buttonMode() ? kButtonMode : kFieldMode;
    setWindowTitle(QString::fromLatin1(t.caption));

    Control& frame = m_controls.add("Frame1", Control::Kind::Frame);
    frame.setText("Application title:");
    Control& title = m_controls.add("AFF_WIN_MAIN", Control::Kind::Label);
    title.setForeColor(kRed);
    for (int i = 0; i < 5; ++i)
        m_controls.add("Label2", Control::Kind::Label, i).setText(t.steps[i]);
    // The fifth step reads the same in both modes.
    m_controls.add("Label2", Control::Kind::Label, 5)
        .setText("Step 5: Add the command (Ctrl-V to paste from Clipboard)");
    m_controls.add("Command2", Control::Kind::Button).setText(t.command2);
    Control& list1 = m_controls.add("List1", Control::Kind::ListBox);
    // Hidden controls serve as state: List2 holds the rows, TIM_LST_WIN's tag holds the last title
    // seen, and Text1 carries the number written into a field.
    m_controls.add("List2", Control::Kind::ListBox).setVisible(false);
    m_controls.add("TIM_LST_WIN", Control::Kind::Label).setVisible(false);
    m_controls.add("Text1", Control::Kind::TextBox).setVisible(false);
    Control& noAccess = m_controls.add("AFF_NO_ACCESS", Control::Kind::Label);
    noAccess.setText(NO_ACCESS_TEXT);
    noAccess.setForeColor(kRed);
    noAccess.setVisible(false);
    Control& timer1 = m_controls.add("Timer1", Control::Kind::Timer);
    Control& timer2 = m_controls.add("Timer2", Control::Kind::Timer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(3);
    layout->addWidget(boundLabel(m_controls.get("Label2", 0), this));
    layout->addWidget(boundLabel(m_controls.get("Label2", 1), this));
    auto* box = new QGroupBox(this);
    bindWidget(frame, box);
    auto* boxLayout = new QVBoxLayout(box);
    auto* titleLabel = boundLabel(title, box);
    titleLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    boxLayout->addWidget(titleLabel);
    layout->addWidget(box);
    layout->addWidget(boundLabel(m_controls.get("Label2", 2), this));
    auto* command2 = new QPushButton(this);
    bindWidget(m_controls.get("Command2"), command2);
    connect(command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    layout->addWidget(command2);
    layout->addWidget(boundLabel(m_controls.get("Label2", 3), this));
    layout->addWidget(boundLabel(m_controls.get("Label2", 4), this));
    auto* list = new QListView(this);
    bindWidget(list1, list);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(list, &QListView::doubleClicked, this, [this] { List1_DblClick(); });
    layout->addWidget(list, 1);
    layout->addWidget(boundLabel(noAccess, this));
    layout->addWidget(boundLabel(m_controls.get("Label2", 5), this));
    // The design's size, grown where this system's fonts need more room.
    const QSize design(WIDTH_TWIPS / kTwipsPerPixel, HEIGHT_TWIPS / kTwipsPerPixel);
    // Never smaller than the design size, but larger when the layout's size hint needs it.
    setFixedSize(design.expandedTo(sizeHint()));

    // Being tracked among the program's own windows makes Timer1 skip this window when it is in
    // the foreground.
    m_own.track(this, "F_FieldF");
    // Timer2 ticks every 100 ms, so kSilentRetryTicks of 20 waits about 2 s before a silent window
    // is asked again.
    timer1.setInterval(1);
    timer2.setInterval(100);
    m_timer1 = std::make_unique<ControlTimer>(timer1, [this] { Timer1_Timer(); });
    m_timer2 = std::make_unique<ControlTimer>(timer2, [this] { Timer2_Timer(); });
}

FieldFinder::~FieldFinder() {
    // The widgets are bound to the control models: they go first.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// Raised, then set always on top through the window system using its native id.
void FieldFinder::showOnTop() {
    show();
    raise();
    m_windows.setAlwaysOnTop(static_cast<WindowId>(winId()), true);
}

// closed is emitted after the base handler runs.
void FieldFinder::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit closed();
}

bool FieldFinder::buttonMode() const {
    const Control* mode = m_main.find("SW_FIELD_BUTTON");
    return mode && mode->value() == 1;
}

std::string FieldFinder::GetWindowTitle(WindowId window) {
    return GET_WINDOW_TEXT(m_windows, window);
}

// A foreground window of 0, or one of the program's own, leaves everything as it was, so the list
// stays on the last other window while the finder itself has focus. Any other window becomes
// LAST_TARGET_HWND. The listing restarts only when its title differs from the one stored in
// TIM_LST_WIN's tag, so two windows with the same title count as one.
void FieldFinder::Timer1_Timer() {
    const WindowId f = m_windows.foregroundWindow();
    if (f == 0 || m_own.contains(f))
        return;
    m_state.LAST_TARGET_HWND = f;
    const std::string title = GetWindowTitle(f);
    Control& store = m_controls.get("TIM_LST_WIN");
    if (title == store.tag())
        return;
    store.setTag(title);
    EnumSelectedWindow(title, f);
    // List2's tag names the window Timer2 asks, and it is set even when EnumSelectedWindow
    // returned early.
    m_controls.get("List2").setTag(std::to_string(f));
}

void FieldFinder::EnumSelectedWindow(const std::string& sItem, WindowId hwnd) {
    // m_tag is "1" only while List1_DblClick's message box is up; during that time no new listing
    // starts.
    if (m_tag == "1")
        return;
    m_controls.get("List2").clear();
    m_controls.get("List1").clear();
    m_controls.setText("AFF_WIN_MAIN", sItem);
    // The back-off is reset, so the new window is asked straight away.
    m_retryTicks = 0;
    ENUM_FIELDS(hwnd);
}

void FieldFinder::Timer2_Timer() {
    // A tag that reads as 0 or less means there is no window to ask yet.
    const double window = readNumber(m_controls.get("List2").tag());
    if (window <= 0)
        return;
    // A window that gave no answer is asked again only now and then, since each request to a
    // program that does not answer waits for its time-out.
    if (m_retryTicks > 0) {
        // After a silent answer the next 20 ticks only count down.
        --m_retryTicks;
        return;
    }
    ENUM_FIELDS(static_cast<WindowId>(window));
}

// Rows are added, never removed, so a window's list grows as it shows more controls. Numbers
// outside 1 to 65534 are skipped, and so is a number already in List2 for any window, which keeps
// List1 and List2 index-aligned.
void FieldFinder::ENUM_FIELDS(WindowId window) {
    const bool buttons = buttonMode();
    const ForeignControls found = m_windows.windowControls(window, buttons ? ControlKind::Button : ControlKind::Field);
    // The answer drives the no-access note; a silent window also starts the back-off.
    m_answered = found.accessible;
    if (!m_answered)
        m_retryTicks = kSilentRetryTicks;
    Control& list1 = m_controls.get("List1");
    Control& list2 = m_controls.get("List2");
    for (const ForeignControl& c : found.controls) {
        const int id = c.number;
        if (id <= 0 || id >= 65535)
            continue;
        bool listed = false;
        for (const std::string& row : list2.items())
            listed = listed || rowNumber(row) == id;
        if (listed)
            continue;
        list2.addItem(", , ," + std::to_string(window) + "," + std::to_string(id));
        // In button mode the caption follows " = ", and List1_DblClick cuts the number off before
        // the "=".
        list1.addItem(buttons ? std::to_string(id) + " = " + c.caption : std::to_string(id));
    }
    showNoAccess();
}

// The note shows only when the window did not answer and nothing is listed; rows from earlier
// answers keep it hidden.
void FieldFinder::showNoAccess() {
    m_controls.get("AFF_NO_ACCESS").setVisible(!m_answered && m_controls.get("List1").listCount() == 0);
}

// In field mode each listed field gets its own number as text, through Text1. Both lists are then
// cleared, so the next Timer2 tick lists the fields afresh. In button mode, with no selection, the
// first entry is selected and pressed, and the index is checked against List2 too.
void FieldFinder::Command2_Click() {
    Control& list1 = m_controls.get("List1");
    Control& list2 = m_controls.get("List2");
    if (!buttonMode()) {
        // Every field shows its own number, so the user sees which is which.
        for (const std::string& row : list2.items()) {
            const int id = rowNumber(row);
            m_controls.setText("Text1", std::to_string(id));
            m_windows.setFieldText(rowWindow(row), id, m_controls.text("Text1"));
        }
        list2.clear();
        list1.clear();
        return;
    }
    if (list1.listCount() == 0)
        return;
    if (list1.listIndex() < 0)
        list1.setListIndex(0);
    const int i = list1.listIndex();
    if (i < list2.listCount())
        m_windows.pressButton(rowWindow(list2.item(i)), rowNumber(list2.item(i)));
}

// The title part is the first space-separated word of AFF_WIN_MAIN, e.g. "Editor - notes" gives
// "Editor". A button row "12 = OK" gives the number "12"; a field row is the number itself.
void FieldFinder::List1_DblClick() {
    const Control& list1 = m_controls.get("List1");
    if (list1.listIndex() < 0 || list1.listIndex() >= list1.listCount())
        return;
    m_tag = "1";
    const std::string row = list1.item(list1.listIndex());
    const std::string w = trimBlanks(STR_FIELD(m_controls.text("AFF_WIN_MAIN"), " ", 1));
    std::string command, title, text;
    if (!buttonMode()) {
        command = "{TX_FIELD[" + w + "," + trimBlanks(row) + ",RX_DATA]}";
        title = "Command: {TX_FIELD[AppTitle,FieldNumber,TextToWrite]}";
        text = "In CorvaneRedirect section Search and Replace click on: ADD\r\n"
               "- Enter in field 'Search': {ALL_RX}\r\n"
               "- Enter in field 'Replace by': " +
               command;
    } else {
        command = "{CLICK_BUTTON[" + w + "," + trimBlanks(row.substr(0, row.find('='))) + "]}";
        title = "Command: {CLICK_BUTTON[AppTitle,ButtonNumber]}";
        text = "In CorvaneRedirect section Virtual Keyboard add a button\r\n"
               "- Enter in field 'String to send... is push':\r\n" +
               command + "\r\n- To test Click to button: Run";
    }
    // The command is on the clipboard before the box opens, so it can be pasted while the
    // instructions show.
    m_clipboard.setText(command);
    m_dialogs.messageBox(text, MsgBox::OkOnly, title);
    m_tag = "0";
}

} // namespace corvane
