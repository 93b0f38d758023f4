#include "platform/qt/QtDialogs.h"

#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/qt/DialogMark.h"

#include "platform/qt/ScreenFit.h"
#include "platform/x11/X11ProgramFocus.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

namespace corvane {

namespace {

// The dialogs have no parent window (they must stay above every always-on-top window of the
// program): when one closes, the window manager gives the focus to no window of ours, and the
// user would have to click before typing on. The focus goes back where it was. Every dialog here
// holds the dialog mark (platform/qt/DialogMark.h) from before it is built: keyboard text waits.
// Where it was is what the X server says: Qt still counts its window focused a while after the
// person went to another program (a question asked by a scan right after the click into the till
// would otherwise give the focus to the program's window when it closes, and the next scans wait).
class FocusReturn {
public:
    FocusReturn() {
        if (QWidget* widget = QApplication::focusWidget(); widget && holdsInputFocus(*widget))
            m_widget = widget;
    }
    ~FocusReturn() {
        if (!m_widget || !m_widget->isVisible())
            return;
        QWidget* window = m_widget->window();
        window->raise();
        window->activateWindow();
        m_widget->setFocus(Qt::OtherFocusReason);
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> m_widget;
};

// What the window manager adds around a dialog (borders), and the widest a question's lines run
// before they wrap: a box as wide as a long question is hard to read and leaves small screens.
constexpr int kFrameAllowance = 16;
constexpr int kQuestionWidth = 560;

// The screen area a dialog opens on: the one of the window in front, else the primary screen.
QRect dialogArea() {
    const QWidget* owner = QApplication::activeWindow();
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The widest a dialog may be, its frame included, on that area.
int widestDialog(const QRect& area) {
    return area.isEmpty() ? QWIDGETSIZE_MAX : area.width() - kFrameAllowance;
}

// The width a dialog needs for its whole title in the title bar (the window manager's buttons
// and margins included): small dialogs are otherwise as narrow as their text and cut the title.
// A title wider than the screen is cut: the dialog stays whole on the screen.
int titleWidth(const QString& title, const QRect& area) {
    QFont font = QApplication::font();
    font.setBold(true);
    return std::min(QFontMetrics(font).horizontalAdvance(title) + 120, widestDialog(area));
}

// An input box on top of the program's windows, with its prompt, title and default text.
void prepareInputBox(QInputDialog& dlg, const std::string& prompt, const std::string& title,
                     const std::string& defaultText) {
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    dlg.setLabelText(ansiToQString(prompt));
    if (!title.empty())
        dlg.setWindowTitle(ansiToQString(title));
    dlg.setTextValue(ansiToQString(defaultText));
}

// The typed answer, without line ends (a pasted text may carry them).
std::string answerOf(const QInputDialog& dlg) {
    std::string out = qStringToAnsi(dlg.textValue());
    std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
    return out;
}

// An input dialog's layout sets the dialog's minimum size itself, over a minimum width given to
// the dialog: its text box is given the width the title needs, and the dialog grows with it. A
// question longer than a comfortable line wraps, so the box fits the screen with OK and Cancel.
void fitTitleAndScreen(QInputDialog& dlg) {
    const QRect area = dialogArea();
    const int widest = widestDialog(area);
    const QMargins margins = dlg.layout() ? dlg.layout()->contentsMargins() : QMargins();
    int width = titleWidth(dlg.windowTitle(), area);
    if (auto* label = dlg.findChild<QLabel*>()) {
        const int lineWidth = std::min(kQuestionWidth, widest - margins.left() - margins.right());
        if (label->sizeHint().width() > lineWidth) {
            label->setWordWrap(true);
            label->setMinimumWidth(lineWidth);
            width = std::max(width, lineWidth + margins.left() + margins.right());
        }
    }
    if (auto* edit = dlg.findChild<QLineEdit*>())
        edit->setMinimumWidth(width - margins.left() - margins.right());
    dlg.setMinimumWidth(width);
    dlg.setMaximumWidth(std::max(width, widest));
}

// The widest line of a message that cannot wrap (a path has no blanks): the box is made as wide
// as it where the screen allows, so that a path is not broken after its drive's "C:".
int unbreakableWidth(const QString& text, const QFont& font) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.contains(QLatin1Char(' ')))
            widest = std::max(widest, QFontMetrics(font).horizontalAdvance(trimmed));
    }
    return widest;
}

} // namespace

int QtDialogs::messageBox(const std::string& text, int style, const std::string& title) {
    const DialogMark::Open dialog;
    const FocusReturn focusReturn;
    QMessageBox box;
    box.setText(ansiToQString(text));
    box.setWindowTitle(ansiToQString(title));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (style & 0x70) {
    case MsgBox::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgBox::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgBox::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgBox::Information:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (style & 0x0F) {
    case MsgBox::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgBox::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgBox::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // A message box sizes itself to its text (wrapped at half the screen): a spacer as wide as
    // the title, or as a path's line, widens it, never beyond the screen.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QRect area = dialogArea();
        const int pathWidth = unbreakableWidth(box.text(), box.font()) + 100; // the icon and margins
        const int width = std::min(std::max(titleWidth(box.windowTitle(), area), pathWidth), widestDialog(area));
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return MsgBox::Cancel;
    case QMessageBox::Yes:
        return MsgBox::Yes;
    case QMessageBox::No:
        return MsgBox::No;
    default:
        return MsgBox::Ok;
    }
}

std::string QtDialogs::inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                                int leftTwips, int topTwips, bool masked) {
    const DialogMark::Open dialog;
    const FocusReturn focusReturn;
    QInputDialog dlg;
    prepareInputBox(dlg, prompt, title, defaultText);
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    fitTitleAndScreen(dlg);
    // A place asked for keeps the box whole on the screen.
    if (leftTwips >= 1 && topTwips >= 1) {
        dlg.adjustSize();
        const QRect area = dialogArea();
        const QRect frame(QPoint(leftTwips / 15, topTwips / 15), dlg.size() + QSize(kFrameAllowance, 40));
        dlg.move(area.isEmpty() ? frame.topLeft() : fittedPosition(frame, area));
    }
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return answerOf(dlg);
}

std::optional<std::string> QtDialogs::inputBoxOrCancel(const std::string& prompt, const std::string& title,
                                                       const std::string& defaultText) {
    const DialogMark::Open dialog;
    const FocusReturn focusReturn;
    QInputDialog dlg;
    prepareInputBox(dlg, prompt, title, defaultText);
    fitTitleAndScreen(dlg);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return answerOf(dlg);
}

// The file, colour and font dialogs stay above the program's always-on-top windows (the main
// window, the button and keyboard windows, the key editor), as the message and input boxes do:
// opened under them, a dialog would be covered by the window it was opened from.

std::optional<FontChoice> QtDialogs::font(const FontChoice& initial) {
    const DialogMark::Open dialog;
    const FocusReturn focusReturn;
    QFontDialog dlg(toQFont(initial));
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont chosen = dlg.selectedFont();
    return FontChoice{qStringToAnsi(chosen.family()),
                      static_cast<float>(chosen.pointSizeF()),
                      chosen.bold(),
                      chosen.italic(),
                      chosen.strikeOut(),
                      chosen.underline()};
}

namespace {

std::string chooseFile(QFileDialog::AcceptMode mode, const std::string& title, const std::string& filter,
                       const std::string& initialDir) {
    const DialogMark::Open dialog;
    const FocusReturn focusReturn;
    QFileDialog dlg(nullptr, ansiToQString(title), ansiToQString(initialDir), ansiToQString(filter));
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    dlg.setAcceptMode(mode);
    dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return qStringToAnsi(dlg.selectedFiles().front());
}

} // namespace

std::string QtDialogs::fileOpen(const std::string& title, const std::string& filter, const std::string& initialDir) {
    return chooseFile(QFileDialog::AcceptOpen, title, filter, initialDir);
}

std::string QtDialogs::fileSave(const std::string& title, const std::string& filter, const std::string& initialDir) {
    return chooseFile(QFileDialog::AcceptSave, title, filter, initialDir);
}

std::optional<uint32_t> QtDialogs::colour(uint32_t initial) {
    const DialogMark::Open dialog;
    const FocusReturn focusReturn;
    // A system colour (a face that keeps the button colour) starts as it shows, not as its code.
    QColorDialog dlg(resolveColour(initial));
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dlg.exec() != QDialog::Accepted || !dlg.selectedColor().isValid())
        return std::nullopt;
    return bgrFromQColor(dlg.selectedColor());
}

} // namespace corvane
