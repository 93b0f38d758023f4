#include "platform/Drive.h"

#include "platform/Ansi.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <chrono>
#include <sys/stat.h>

namespace corvane {

Drive::Drive(QString driveCRoot) : Drive(std::move(driveCRoot), qEnvironmentVariable("CORVANE_DRIVE_SANDBOX")) {}

Drive::Drive(QString driveCRoot, QString sandbox)
    : m_root(driveCRoot.isEmpty() ? defaultDriveCRoot() : std::move(driveCRoot)),
      m_sandbox(sandbox.isEmpty() ? QString() : QDir::cleanPath(QDir(sandbox).absolutePath())) {}

QString Drive::defaultDriveCRoot() {
    const QByteArray env = qgetenv("CORVANE_DRIVE_C");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.local/share/corvane-dozedezo/C");
}

QString Drive::driveFolder(char letter) const {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (up == 'C')
        return m_root;
    QFileInfo info(m_root);
    return info.absolutePath() + QLatin1Char('/') + QChar(up);
}

QString Drive::toLocal(std::string_view windowsPath) const {
    QString p = ansiToQString(windowsPath);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString base;
    QString rest;
    if (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter()) {
        base = driveFolder(static_cast<char>(p[0].toLatin1()));
        rest = p.mid(2);
    } else if (p.startsWith(QLatin1Char('/'))) {
        base = QStringLiteral("/");
        rest = p;
    } else {
        base = QDir::currentPath();
        rest = p;
    }
    QString current = base;
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString chosen = part;
        if (part != QLatin1String(".") && part != QLatin1String("..")) {
            QDir dir(current);
            if (dir.exists() && !QFileInfo::exists(dir.filePath(part))) {
                const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
                for (const QString& e : entries) {
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        chosen = e;
                        break;
                    }
                }
            }
        }
        current = current.endsWith(QLatin1Char('/')) ? current + chosen : current + QLatin1Char('/') + chosen;
    }
    if (windowsPath.size() > 0 && (p.endsWith(QLatin1Char('/'))) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    if (!m_sandbox.isEmpty()) {
        const QString clean = QDir::cleanPath(current);
        if (clean != m_sandbox && !clean.startsWith(m_sandbox + QLatin1Char('/')))
            return QString::fromLatin1(kRefusedPath);
    }
    return current;
}

bool Drive::exists(std::string_view windowsPath) const { return QFileInfo::exists(toLocal(windowsPath)); }

bool Drive::existsPolled(std::string_view windowsPath, PollMemo& memo) const {
    const size_t slash = windowsPath.find_last_of("\\/");
    if (slash == std::string_view::npos) {
        memo = {};
        return exists(windowsPath);
    }
    const QString folder = toLocal(windowsPath.substr(0, slash + 1));
    const long long changed = lastChangeNs(folder);
    if (changed >= 0 && changed == memo.change && folder == memo.folder && windowsPath == memo.path)
        return false;
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const bool found = exists(windowsPath);
    // A folder time less than two seconds before the look is not kept: a change within the same
    // clock step would leave it as it was.
    const bool settled = changed >= 0 && now - changed > 2'000'000'000LL;
    memo = !found && settled ? PollMemo{std::string(windowsPath), folder, changed} : PollMemo{};
    return found;
}

long long lastChangeNs(const QString& localPath) {
    struct stat st {};
    if (::stat(QFile::encodeName(localPath).constData(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::string plainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return {};
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            return {};
    return std::string(name);
}

bool writeFileAtomically(const QString& path, std::string_view bytes, QString* error) {
    QSaveFile file(path);
    const bool existed = QFileInfo::exists(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace corvane
