/*
 * Starts other programs and opens documents or links through Qt, converting each string with
 * ansiToQString first. Programs start detached, so their success is only whether they launched.
 */
#include "platform/qt/QtShell.h"

#include "platform/Ansi.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace corvane {

bool QtShell::startProgram(const std::string& program, const std::vector<std::string>& arguments,
                           int /*windowStyle: no counterpart for another program's first window*/) {
    // An empty program name is refused before Qt sees it.
    if (program.empty())
        return false;
    QStringList args;
    args.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::string& a : arguments)
        args << ansiToQString(a);
    return QProcess::startDetached(ansiToQString(program), args);
}

bool QtShell::openDocument(const std::string& target) {
    const QString text = ansiToQString(target);
    if (text.isEmpty())
        return false;
    // A path that exists becomes a file URL of its absolute path, so relative names work; anything
    // else, such as a host name or a full URL, is left to QUrl::fromUserInput to interpret.
    const QUrl url =
        QFileInfo::exists(text) ? QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()) : QUrl::fromUserInput(text);
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace corvane
