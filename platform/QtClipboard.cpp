/*
 * Reads and writes Qt's clipboard mode (not the selection), converting ANSI strings to and from
 * QString; with no clipboard object, reads return empty text and writes do nothing.
 */
#include "platform/QtClipboard.h"

#include "platform/Ansi.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane {

std::string QtClipboard::text() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? qStringToAnsi(clipboard->text(QClipboard::Clipboard)) : std::string();
}

void QtClipboard::setText(const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(ansiToQString(text), QClipboard::Clipboard);
}

} // namespace corvane
