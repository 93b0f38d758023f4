/*
 * Wraps Qt's modal dialogs for messages, text input, fonts, files and colours, converting the
 * program's ANSI strings and BGR colours to Qt values and back. Each dialog is built locally, kept
 * on top, run with exec() and read only once it returns. A cancelled dialog gives an empty string
 * or an empty optional, depending on the method.
 */
#include "platform/QtDialogs.h"

#include "platform/Ansi.h"
#include "platform/Colour.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace corvane {

int QtDialogs::messageBox(const std::string& text, int style, const std::string& title) {
    QMessageBox box;
    box.setText(ansiToQString(text));
    box.setWindowTitle(ansiToQString(title));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The style value holds an icon choice under the 0x70 bits and a button set under the 0x0F
    // bits, so each switch reads only its own part; an unknown icon shows none and an unknown
    // button set shows Ok alone.
    switch (style & 0x70) {
    case MsgBox::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgBox::Question: box.setIcon(QMessageBox::Question); break;
    case MsgBox::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgBox::Information: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (style & 0x0F) {
    case MsgBox::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgBox::YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MsgBox::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Every result other than Cancel, Yes or No, Ok included, is reported as MsgBox::Ok.
    switch (box.exec()) {
    case QMessageBox::Cancel: return MsgBox::Cancel;
    case QMessageBox::Yes: return MsgBox::Yes;
    case QMessageBox::No: return MsgBox::No;
    default: return MsgBox::Ok;
    }
}

std::string QtDialogs::inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                                int leftTwips, int topTwips, bool masked) {
    QInputDialog dlg;
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    dlg.setLabelText(ansiToQString(prompt));
    if (!title.empty())
        dlg.setWindowTitle(ansiToQString(title));
    dlg.setTextValue(ansiToQString(defaultText));
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Twips become pixels at fifteen per pixel: 1500 and 3000 twips place the box at 100, 200. A
    // coordinate below 1 leaves the placement to Qt.
    if (leftTwips >= 1 && topTwips >= 1)
        dlg.move(leftTwips / 15, topTwips / 15);
    // Cancel gives an empty string, which the caller cannot tell from accepted empty text;
    // inputBoxOrCancel returns nullopt instead.
    if (dlg.exec() != QDialog::Accepted)
        return {};
    std::string out = qStringToAnsi(dlg.textValue());
    // Line breaks are removed so the answer is one line: "a\r\nb" becomes "ab".
    std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
    return out;
}

// Unlike inputBox, it takes no position and no masking, and it keeps cancel apart from empty text.
std::optional<std::string> QtDialogs::inputBoxOrCancel(const std::string& prompt, const std::string& title,
                                                       const std::string& defaultText) {
    QInputDialog dlg;
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    dlg.setLabelText(ansiToQString(prompt));
    if (!title.empty())
        dlg.setWindowTitle(ansiToQString(title));
    dlg.setTextValue(ansiToQString(defaultText));
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    std::string out = qStringToAnsi(dlg.textValue());
    std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
    return out;
}

// The file, colour and font dialogs stay above the program's always-on-top windows (the main
// window, the button and keyboard windows, the key editor), as the message and input boxes do:
// opened under them, a dialog would be covered by the window it was opened from.

std::optional<FontChoice> QtDialogs::font(const FontChoice& initial) {
    QFontDialog dlg(toQFont(initial));
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont chosen = dlg.selectedFont();
    // The point size is read as a fraction and narrowed to float.
    return FontChoice{qStringToAnsi(chosen.family()), static_cast<float>(chosen.pointSizeF()), chosen.bold(),
                      chosen.italic(), chosen.strikeOut(), chosen.underline()};
}

namespace {

// Open accepts only an existing file, while save accepts any name. Cancel or an empty selection
// gives an empty string, and only the first selected file is returned.
std::string chooseFile(QFileDialog::AcceptMode mode, const std::string& title, const std::string& filter,
                       const std::string& initialDir) {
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
    // The colour is converted from BGR for the dialog and back to BGR on return; a cancelled
    // dialog or an invalid colour gives nullopt.
    QColorDialog dlg(qColorFromBgr(initial));
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dlg.exec() != QDialog::Accepted || !dlg.selectedColor().isValid())
        return std::nullopt;
    return bgrFromQColor(dlg.selectedColor());
}

} // namespace corvane
