/*
 * Builds the configuration panel of one button window and answers its clicks by writing straight
 * through to the window, the set or a dialog. Each edit and button is bound to a named control of
 * the window's ControlSet. The constructor runs build, which lays out the rows from top to bottom
 * and wires the nudge buttons last, once the buttons it searches for exist. The size bars keep
 * their value twice, in the SCRL_B_SIZE_X/Y controls and in a QScrollBar, and setSizeBar keeps the
 * two equal. Every picture change goes through SAVE_PIC, which writes a fresh PICB_ file before
 * the face may show the picture.
 */
#include "buttons/ButtonEditPanel.h"

#include "buttons/ButtonContext.h"
#include "buttons/ButtonSet.h"
#include "buttons/ButtonWindow.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/controls/ControlBinder.h"
#include "platform/controls/WidgetEvents.h"
#include "platform/qt/PictureFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>

namespace corvane {

namespace {
using K = Control::Kind;

// Rows of the panel's boxes and buttons (pixels).
constexpr int kRow = 18;

// Shown by B_TRANSPARENT_Click; its lines are joined by CR LF inside the one string.
const char* const kTransparencyPrompt =
    "Choose the percentage of transparency of this button.\r\nThe value must be between 0 and 100\r\n"
    "100 means completely transparent.\r\nTransparency will be visible only in mode RUN.";
} // namespace

// The panel is the QObject parent, so Qt destroys this object together with the panel widget.
ButtonEditPanel::ButtonEditPanel(ButtonWindow& window, ButtonSet& set, const ButtonContext& context, QWidget* panel)
    : QObject(panel), m_window(window), m_set(set), m_context(context) {
    build(panel);
}

// Cells of 3 px are painted grey on white, and each row of cells is shifted by 3 (the row at y=0
// starts at x=0, the row at y=3 at x=3). The left six columns are then covered in dark grey, so
// the checkerboard shows only on the right half. drawRect(0,0,11,11) outlines all 12 by 12 pixels.
QIcon ButtonEditPanel::transparencyIcon() {
    // A square half solid, half showing a checkerboard through it.
    QPixmap picture(12, 12);
    picture.fill(Qt::white);
    QPainter p(&picture);
    for (int y = 0; y < 12; y += 3)
        for (int x = (y / 3) % 2 * 3; x < 12; x += 6)
            p.fillRect(x, y, 3, 3, QColor(160, 160, 160));
    p.fillRect(0, 0, 6, 12, QColor(40, 40, 40));
    p.setPen(Qt::black);
    p.drawRect(0, 0, 11, 11);
    return QIcon(picture);
}

std::string ButtonEditPanel::visibleOnlyIfHelp() {
    return "This button is visible only when the selected window title is activate.  \r\n\r\n"
           "Example: If the window title is 'Application sample tool Version 1.2b' and in the field 'Window "
           "Title' you enter 'SAMPLE TOOL'\r\n"
           "Then each time that this window take the focus this button is visible\r\n"
           "* To enter more of 1 window title: separate the name by comas.\r\n"
           "  Example: SAMPLE TOOL, TEXT EDITOR,PRICE LIST\r\n\r\n"
           "*If this field is blank, then this button is alway visible.";
}

// Labels are 12 px high with a 10-pixel font, smaller than the 11-pixel panel font set in build,
// so a label fits in the gap above its 18-px row.
QLabel* ButtonEditPanel::addLabel(QWidget* panel, const char* text, int x, int y, int w) {
    auto* l = new QLabel(ansiToQString(text), panel);
    l->setGeometry(x, y, w, 12);
    QFont f = l->font();
    f.setPixelSize(10);
    l->setFont(f);
    return l;
}

// Unlike addButton, this adds no control: the named control is taken from the window's set as it
// already stands.
QLineEdit* ButtonEditPanel::addEdit(QWidget* panel, const char* name, int x, int y, int w) {
    auto* e = new QLineEdit(panel);
    e->setGeometry(x, y, w, kRow);
    bindWidget(m_window.controls().get(name), e);
    return e;
}

// The control model of that name is reused when the set already holds one and added as a Button
// otherwise. Caption and tip are written to the model before the widget is bound to it. A null
// handler connects no click; the four nudge buttons are given one later by wireNudges.
QPushButton* ButtonEditPanel::addButton(QWidget* panel, const char* name, const char* caption, const char* tip, int x,
                                        int y, int w, void (ButtonEditPanel::*handler)()) {
    ControlSet& c = m_window.controls();
    Control& model = c.find(name) ? c.get(name) : c.add(name, K::Button);
    model.setText(caption);
    model.setToolTip(tip);
    auto* b = new QPushButton(panel);
    b->setGeometry(x, y, w, kRow);
    bindWidget(model, b);
    // With Qt::NoFocus a click on the button does not take the keyboard focus away from the widget
    // that had it.
    b->setFocusPolicy(Qt::NoFocus);
    if (handler)
        QObject::connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
}

// The row builders must run before wireNudges, which finds the nudge buttons among the panel's
// existing children.
void ButtonEditPanel::build(QWidget* panel) {
    // The panel is as wide as the window in configuration layout (FR_STR2SEND's 3285 twips plus
    // 300) and as high as PIC_BOTTOM (3465 twips): a compact font and full-width rows of 18 px
    // keep every caption whole, "Snap to Window" included.
    QFont compact = panel->font();
    compact.setPixelSize(11);
    panel->setFont(compact);
    buildTextRows(panel);
    buildPlaceRows(panel);
    buildPictureRows(panel);
    wireNudges(panel);
}

void ButtonEditPanel::buildTextRows(QWidget* panel) {
    ControlSet& c = m_window.controls();
    addLabel(panel, "Button Text", 4, 0, 230);
    addEdit(panel, "INP_B_TXT", 4, 12, 230);
    // This caption is read from the FR_STR2SEND control's text, not from a literal.
    addLabel(panel, c.text("FR_STR2SEND").c_str(), 4, 31, 230);
    addEdit(panel, "INP_STR2SEND", 4, 43, 208);
    addButton(panel, "B_HELP_STRING", "?", "Help", 214, 43, 20, &ButtonEditPanel::B_HELP_STRING_Click);
}

void ButtonEditPanel::buildPlaceRows(QWidget* panel) {
    ControlSet& c = m_window.controls();
    addLabel(panel, "Button Position", 4, 62, 112);
    addButton(panel, "B_POS_X_M", "4", "Change Position", 4, 74, 20, nullptr);
    addEdit(panel, "INP_B_POS_X", 26, 74, 52);
    addButton(panel, "B_POS_X_P", "6", "Change Position", 80, 74, 20, nullptr);
    addButton(panel, "B_POS_Y_M", "2", "Change Position", 4, 94, 20, nullptr);
    addEdit(panel, "INP_B_POS_Y", 26, 94, 52);
    addButton(panel, "B_POS_Y_P", "8", "Change Position", 80, 94, 20, nullptr);

    addLabel(panel, "Button Size", 122, 62, 112);
    // Both size bars have a model control holding the value that setSizeBar compares and
    // SCRL_B_SIZE_Change reads; both start at 100 on model and view.
    Control& barX = c.add("SCRL_B_SIZE_X", K::Picture);
    Control& barY = c.add("SCRL_B_SIZE_Y", K::Picture);
    barX.setValue(100);
    barY.setValue(100);
    m_barX = new QScrollBar(Qt::Horizontal, panel);
    m_barX->setGeometry(170, 75, 64, 16);
    // The range is set before the value: a QScrollBar's default maximum is 99, which would clamp
    // the 100 written next.
    m_barX->setRange(0, kMaxWidth);
    m_barX->setPageStep(100);
    m_barX->setValue(100);
    m_barY = new QScrollBar(Qt::Horizontal, panel);
    m_barY->setGeometry(170, 95, 64, 16);
    m_barY->setRange(0, kMaxHeight);
    m_barY->setPageStep(100);
    m_barY->setValue(100);
    // These are connected only after the initial values are set, so building the panel triggers no
    // size change or refresh.
    QObject::connect(m_barX, &QScrollBar::valueChanged, this, [this](int v) { setSizeBar(true, v); });
    QObject::connect(m_barY, &QScrollBar::valueChanged, this, [this](int v) { setSizeBar(false, v); });
    addEdit(panel, "INP_B_SIZE_X", 122, 74, 46);
    addEdit(panel, "INP_B_SIZE_Y", 122, 94, 46);
}

void ButtonEditPanel::buildPictureRows(QWidget* panel) {
    ControlSet& c = m_window.controls();
    addLabel(panel, "Visible only if this window is present", 4, 113, 230);
    addLabel(panel, "Window Title:", 4, 128, 68);
    addEdit(panel, "INP_WIN_PRE", 72, 125, 140);
    addButton(panel, "B_VISIBLE_ONLY_IF", "?", "Help", 214, 125, 20, &ButtonEditPanel::B_VISIBLE_ONLY_IF_Click);
    auto* snap = new QCheckBox(panel);
    snap->setGeometry(72, 145, 140, 16);
    // The snap check box is bound to SW_GAP; duplicating a button copies that control's value.
    bindWidget(c.get("SW_GAP"), snap);

    addLabel(panel, "Picture", 4, 162, 60);
    addButton(panel, "B_PIC_PASTE", "Paste", "", 4, 174, 42, &ButtonEditPanel::B_PIC_PASTE_Click);
    addButton(panel, "B_PIC_LOAD", "Load", "", 48, 174, 38, &ButtonEditPanel::B_PIC_LOAD_Click);
    addButton(panel, "B_PIC_CLEAR", "Clear", "", 88, 174, 40, &ButtonEditPanel::B_PIC_CLEAR_Click);
    QPushButton* colour = addButton(panel, "B_COLOR", "Color", "", 132, 174, 40, &ButtonEditPanel::B_COLOR_Click);
    // The tooltip is rebuilt each time the pointer enters the button, so it shows the colour as it
    // is at that moment.
    onWidgetEvent(colour, QEvent::Enter, [this] { B_COLOR_MouseMove(); });
    addButton(panel, "B_FONT", "Font", "", 174, 174, 36, &ButtonEditPanel::B_FONT_Click);
    // A picture button without caption.
    addButton(panel, "B_TRANSPARENT", "", "Button transparency", 212, 174, 22, &ButtonEditPanel::B_TRANSPARENT_Click)
        ->setIcon(transparencyIcon());

    addButton(panel, "B_DUPLICATE", "&Duplicate", "", 4, 194, 72, &ButtonEditPanel::B_DUPLICATE_Click);
    addButton(panel, "B_DELETE", "Delete", "", 78, 194, 56, &ButtonEditPanel::B_DELETE_Click);
    addButton(panel, "Command1", "Run", "", 136, 194, 98, &ButtonEditPanel::Command1_Click);
    addButton(panel, "B_ALL_BUTTONS", "Control Buttons", "", 4, 213, 230, &ButtonEditPanel::B_ALL_BUTTONS_Click);
}

void ButtonEditPanel::wireNudges(QWidget* panel) {
    ControlSet& c = m_window.controls();
    // The nudge buttons (the handlers are the window's, shared with the digit keys and the
    // channel's PX and PY).
    for (const auto& [name, step] : {std::pair{"B_POS_X_M", 0}, {"B_POS_X_P", 1}, {"B_POS_Y_M", 2}, {"B_POS_Y_P", 3}})
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->text() == QString::fromLatin1(c.get(name).text().c_str()) && b->toolTip() == "Change Position")
                QObject::connect(b, &QPushButton::clicked, this, [this, step = step] {
                    switch (step) {
                    case 0:
                        m_window.B_POS_X_M_Click();
                        break;
                    case 1:
                        m_window.B_POS_X_P_Click();
                        break;
                    case 2:
                        m_window.B_POS_Y_M_Click();
                        break;
                    default:
                        m_window.B_POS_Y_P_Click();
                        break;
                    }
                });
}

// The early return ends the round trip. view->setValue emits valueChanged, whose handler calls
// setSizeBar again with the same value and returns here, so SCRL_B_SIZE_Change runs once per
// change.
void ButtonEditPanel::setSizeBar(bool width, int value) {
    Control& bar = m_window.controls().get(width ? "SCRL_B_SIZE_X" : "SCRL_B_SIZE_Y");
    if (bar.value() == value)
        return;
    bar.setValue(value);
    if (QScrollBar* view = width ? m_barX : m_barY; view && view->value() != value)
        view->setValue(value);
    SCRL_B_SIZE_Change(width);
}

void ButtonEditPanel::SCRL_B_SIZE_Change(bool width) {
    ControlSet& c = m_window.controls();
    const int v = c.get(width ? "SCRL_B_SIZE_X" : "SCRL_B_SIZE_Y").value();
    // The size box takes the bar's value as plain digits; a bar at 250 writes "250".
    c.setText(width ? "INP_B_SIZE_X" : "INP_B_SIZE_Y", std::to_string(v));
    m_window.refreshWhenFree();
}

void ButtonEditPanel::followSizeBox(bool width, double value) {
    // Rounded values outside the bar's range are dropped rather than clamped: a width of 8000
    // (above 7815) or -1 leaves the bar and its box as they are.
    const int64_t v = roundHalfEven(value);
    if (v >= 0 && v <= (width ? kMaxWidth : kMaxHeight))
        setSizeBar(width, static_cast<int>(v));
}

void ButtonEditPanel::B_COLOR_Click() {
    Control& face = m_window.controls().get("B_ACTION");
    // The dialog opens on the face's current back colour.
    if (const auto colour = m_context.dialogs.colour(face.backColor()))
        face.setBackColor(*colour); // Cancel leaves the colour as it was
}

void ButtonEditPanel::B_COLOR_MouseMove() {
    m_window.controls().get("B_COLOR").setToolTip(
        "Actual Color Value: " + std::to_string(static_cast<int32_t>(m_window.controls().get("B_ACTION").backColor())));
}

void ButtonEditPanel::B_FONT_Click() {
    const FaceFont& f = m_window.faceFont();
    const auto chosen = m_context.dialogs.font(f);
    if (!chosen)
        return;
    // A size of zero or less from the dialog keeps the face's previous size; every other field is
    // taken from the choice.
    m_window.setFaceFont(FaceFont{chosen->name, chosen->size > 0 ? chosen->size : f.size, chosen->bold, chosen->italic,
                                  chosen->strikethrough, chosen->underline});
}

void ButtonEditPanel::B_TRANSPARENT_Click() {
    Control& t = m_window.controls().get("B_TRANSPARENT");
    const auto answer =
        m_context.dialogs.inputBoxOrCancel(kTransparencyPrompt, "Button transparency", trimBlanks(t.tag()));
    if (!answer)
        return; // Cancel keeps the transparency
    const double v = readNumber(*answer);
    if (fitsSingle(v)) // a number a single cannot hold keeps the transparency
        t.setTag(singleDecimalText(v));
}

void ButtonEditPanel::B_PIC_PASTE_Click() {
    const QImage image = QApplication::clipboard()->image();
    // An empty clipboard or one holding no image gives a null pixmap.
    showAndSavePicture(image.isNull() ? QPixmap() : QPixmap::fromImage(image), true);
}

void ButtonEditPanel::B_PIC_LOAD_Click() {
    // The open dialog starts in the instance folder.
    const std::string file = m_context.dialogs.fileOpen("", "", m_set.localInstanceFolder() + "/");
    if (file.empty())
        return; // cancelled: nothing changes, no file is written
    // Read as every file of the drive is: a FIFO or a device picked is never waited for, a file
    // past the bound is not read; the user is told and nothing changes.
    const FileRead look = lookAtRegularFile(ansiToQString(file), kMaxPictureFileBytes);
    if (look.status != FileRead::Status::Read) {
        m_context.dialogs.messageBox("The picture " + file + " is not loaded: " + qStringToAnsi(look.why) + ".",
                                     MsgBox::Exclamation, "Picture not loaded");
        return;
    }
    QPixmap picture = QPixmap::fromImage(loadPictureFile(ansiToQString(file)));
    if (picture.isNull())
        picture = m_window.picture(); // not a picture: the face keeps its own
    showAndSavePicture(picture, false);
}

// A picture that cannot be stored is never shown: the button keeps its earlier pictures, as its
// file name still names them.
void ButtonEditPanel::showAndSavePicture(const QPixmap& picture, bool pressedToo) {
    if (!SAVE_PIC(picture))
        return;
    m_window.setPicture(picture);
    // Only a paste also sets the pressed picture; a loaded picture leaves the earlier pressed
    // picture in place.
    if (pressedToo)
        m_window.setPressedPicture(picture);
}

void ButtonEditPanel::B_PIC_CLEAR_Click() {
    // Clearing the name means the next SAVE_PIC finds no old file to remove; the file itself is
    // not deleted here.
    m_window.setPicture(QPixmap());
    m_window.controls().setText("AFF_PIC_NAME", "");
}

bool ButtonEditPanel::SAVE_PIC() {
    return SAVE_PIC(m_window.picture());
}

bool ButtonEditPanel::SAVE_PIC(const QPixmap& face) {
    ControlSet& c = m_window.controls();
    const QDateTime now = m_context.clock.now();
    // The name is PICB_, then twelve digits (day, month, year, hour, minute, second), then the
    // AFF_B_NO text, then .BMP. Two saves in the same second for the same button therefore get the
    // same name.
    const std::string name = "PICB_" + now.toString("ddMMyyHHmmss").toStdString() + c.text("AFF_B_NO") + ".BMP";
    // The new file first (transparent corners kept); the old one goes only once it is in place.
    QString error;
    if (!face.isNull() && ButtonSet::isPictureName(name) &&
        !saveBmpWithAlpha(face.toImage(), m_set.instanceFile(name), &error)) {
        // Every caller is a click of the person editing the button: say so at once.
        m_context.dialogs.messageBox("The button's picture is not saved (" + name + ": " + qStringToAnsi(error) +
                                         "): the button keeps its earlier picture.",
                                     MsgBox::Critical, "Picture not saved !");
        return false;
    }
    const std::string old = c.text("AFF_PIC_NAME");
    // The names are compared case-insensitively, so when a save in the same second has just
    // overwritten the same file, that file is not removed as "old". The removal is also skipped
    // for a name that is not a picture name and for a file another button still shows.
    if (!old.empty() && upperCaseAnsi(old) != upperCaseAnsi(name) && ButtonSet::isPictureName(old) &&
        !m_set.pictureInUse(old, &m_window))
        QFile::remove(m_set.instanceFile(old));
    // The new name is recorded only once the write has succeeded or nothing needed writing.
    c.setText("AFF_PIC_NAME", name);
    return true;
}

void ButtonEditPanel::B_DUPLICATE_Click() {
    QWidget* editor = m_set.editorWindow();
    // Whether the set editor is visible is read before the copy is made and restored at the end.
    const bool editorVisible = editor && editor->isVisible();
    const int n = m_set.addEntry();
    // A negative entry number from addEntry means no copy is made.
    if (n < 0)
        return;
    ButtonWindow& copy = m_set.createButton();
    ControlSet& from = m_window.controls();
    ControlSet& to = copy.controls();
    // The source leaves edit mode; the copy takes SW_EDIT=1 once its fields are filled.
    from.setValue("SW_EDIT", 0);
    // The sizes go through the copy's own panel, so its bars and size boxes follow together.
    copy.editPanel().setSizeBar(true, from.get("SCRL_B_SIZE_X").value());
    copy.editPanel().setSizeBar(false, from.get("SCRL_B_SIZE_Y").value());
    copy.setNumber(n);
    // ACTION_CODE is the set's channel count.
    to.setText("ACTION_CODE", m_set.channelCount());
    to.setText("INP_STR2SEND", from.text("INP_STR2SEND"));
    // The source's place as its boxes read, the copy 250 twips to the right (a fraction kept).
    to.setText("INP_B_POS_X", singleDecimalText(readNumber(from.text("INP_B_POS_X")) + 250));
    to.setText("INP_B_POS_Y", singleDecimalText(readNumber(from.text("INP_B_POS_Y"))));
    to.setText("INP_B_SIZE_X", from.text("INP_B_SIZE_X"));
    to.setText("INP_B_SIZE_Y", from.text("INP_B_SIZE_Y"));
    to.setText("INP_WIN_PRE", from.text("INP_WIN_PRE"));
    to.setValue("SW_GAP", from.value("SW_GAP"));
    to.get("B_ACTION").setBackColor(from.get("B_ACTION").backColor());
    copy.setFaceFont(m_window.faceFont());
    to.get("B_TRANSPARENT").setTag(from.get("B_TRANSPARENT").tag());
    to.setValue("SW_EDIT", 1);
    copy.show();
    copy.raise();
    // The copy shows the picture only once its own file holds it; otherwise it names no picture file.
    if (!m_window.picture().isNull() && copy.editPanel().SAVE_PIC(m_window.picture()))
        copy.setPicture(m_window.picture());
    // The caption is copied after the copy is shown and its picture stored.
    to.setText("INP_B_TXT", from.text("INP_B_TXT"));
    copy.setTitle("DUBLICATE BUTTON");
    if (editor) {
        // A visible editor is brought back to the front; one that was hidden is hidden again.
        if (editorVisible)
            editor->raise();
        else
            editor->hide();
    }
    copy.refreshWhenFree();
}

void ButtonEditPanel::B_DELETE_Click() {
    // The window number is rounded to a whole number; for number 3 the list's item 3 is removed
    // and "DEL,3-" is sent.
    const int n = toWhole(m_window.number());
    Control& list = m_set.list();
    if (n >= 0 && n < list.listCount())
        list.removeItem(n);
    // The command is sent even when the number is outside the list.
    m_set.sendCommand("DEL," + std::to_string(n) + "-");
}

void ButtonEditPanel::B_ALL_BUTTONS_Click() {
    m_set.showEditor();
}

void ButtonEditPanel::Command1_Click() {
    m_set.runMode();
}

void ButtonEditPanel::B_HELP_STRING_Click() {
    // With no manual callback set, the help button does nothing.
    if (m_context.openManual)
        m_context.openManual();
}

void ButtonEditPanel::B_VISIBLE_ONLY_IF_Click() {
    m_context.dialogs.messageBox(visibleOnlyIfHelp(), MsgBox::OkOnly, "Visible if Window Title is on focus");
}

} // namespace corvane
