#include "config/FileSetCommit.h"

#include "platform/Ansi.h"
#include "platform/Drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace corvane {

namespace {

constexpr const char* kEndLine = "END";

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the bytes to a new file, on disk before it returns.
bool writeSynced(const QString& path, std::string_view bytes, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) || !f.flush() ||
        ::fsync(f.handle()) != 0) {
        if (error)
            *error = f.errorString();
        f.close();
        QFile::remove(path);
        return false;
    }
    return true;
}

// POSIX rename replaces the target in one step (QFile::rename refuses an existing target).
bool renameOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString newCopyOf(const QString& path) { return path + QLatin1String(FileSetCommit::kNewSuffix); }

struct Entry {
    bool remove = false;
    QString name;
};

QByteArray markerText(const std::vector<Entry>& entries) {
    QByteArray text;
    for (const Entry& e : entries)
        text += (e.remove ? "D " : "R ") + e.name.toUtf8() + "\n";
    return text + kEndLine + "\n";
}

// The entries of a marker; nothing when it is not whole.
std::optional<std::vector<Entry>> readMarker(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = f.readAll().split('\n');
    std::vector<Entry> entries;
    for (const QByteArray& line : lines) {
        if (line == kEndLine)
            return entries;
        if (line.size() < 3 || (line[0] != 'R' && line[0] != 'D') || line[1] != ' ')
            return std::nullopt;
        const QString name = QString::fromUtf8(line.mid(2));
        if (plainFileName(name.toStdString()).empty())
            return std::nullopt;
        entries.push_back({line[0] == 'D', name});
    }
    return std::nullopt;
}

void applyEntries(const QDir& dir, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        const QString target = dir.filePath(e.name);
        if (e.remove)
            QFile::remove(target);
        else if (QFileInfo::exists(newCopyOf(target)))
            renameOver(newCopyOf(target), target);
    }
}

} // namespace

QString FileSetCommit::existingSpelling(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name)))
        return name;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return name;
}

FileSetCommit::Result FileSetCommit::commit(const QString& folder, const std::vector<File>& files,
                                            const Options& options) {
    Result result;
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(kMarkerName)))
        recover(folder);

    int done = 0;
    auto stop = [&] { return options.stopAfter && done >= *options.stopAfter; };

    std::vector<Entry> entries;
    for (const File& f : files) {
        const std::string plain = plainFileName(f.name);
        if (plain.empty()) {
            return {false, f.name, QStringLiteral("not a plain file name")};
        }
        entries.push_back({!f.bytes, existingSpelling(folder, ansiToQString(plain))});
    }

    // 1. Every new file beside its target; the first failure undoes them all.
    std::vector<QString> written;
    auto dropWritten = [&] {
        for (const QString& p : written)
            QFile::remove(p);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].bytes)
            continue;
        if (stop())
            return result;
        const QString target = dir.filePath(entries[i].name);
        const QString fresh = newCopyOf(target);
        QString error;
        const bool ok = options.writer ? options.writer(fresh, *files[i].bytes, &error)
                                       : writeSynced(fresh, *files[i].bytes, &error);
        if (!ok) {
            dropWritten();
            QFile::remove(fresh);
            return {false, files[i].name, error};
        }
        written.push_back(fresh);
        // A replaced file keeps its permissions; a new one is readable by its owner only.
        if (QFileInfo::exists(target))
            QFile::setPermissions(fresh, QFile::permissions(target));
        else
            QFile::setPermissions(fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ++done;
    }

    // 2. The marker: from here on the new set is decided.
    if (stop())
        return result;
    const QString marker = dir.filePath(kMarkerName);
    QString error;
    if (!writeSynced(newCopyOf(marker), markerText(entries).toStdString(), &error) ||
        !renameOver(newCopyOf(marker), marker)) {
        dropWritten();
        QFile::remove(newCopyOf(marker));
        return {false, kMarkerName, error.isEmpty() ? QStringLiteral("cannot write the marker") : error};
    }
    syncFolder(folder);
    ++done;

    // 3. The renames.
    for (const Entry& e : entries) {
        if (stop())
            return result;
        const QString target = dir.filePath(e.name);
        if (e.remove) {
            if (QFileInfo::exists(target) && !QFile::remove(target) && result.ok)
                result = {false, qStringToAnsi(e.name), QStringLiteral("cannot remove the old file")};
        } else if (!renameOver(newCopyOf(target), target) && result.ok) {
            result = {false, qStringToAnsi(e.name), QStringLiteral("cannot replace the old file")};
        }
        ++done;
    }
    syncFolder(folder);

    // 4. Done: the marker goes (a failed rename keeps it, so the next recover finishes the set).
    if (stop() || !result.ok)
        return result;
    QFile::remove(marker);
    return result;
}

bool FileSetCommit::recover(const QString& folder, const std::vector<std::string>& savedNames) {
    QDir dir(folder);
    if (!dir.exists())
        return false;
    const QString marker = dir.filePath(kMarkerName);
    const bool interrupted = QFileInfo::exists(marker);
    if (interrupted) {
        if (const auto entries = readMarker(marker))
            applyEntries(dir, *entries);
        syncFolder(folder);
        QFile::remove(marker);
    }
    // New copies that no marker decided, and the temporary copies of killed single-file writes.
    QStringList patterns{QStringLiteral("*") + QLatin1String(kNewSuffix)};
    const QStringList leftovers = dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : leftovers)
        dir.remove(e);
    if (!savedNames.empty()) {
        const QRegularExpression tempCopy(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
        const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& e : entries) {
            const QRegularExpressionMatch m = tempCopy.match(e);
            if (!m.hasMatch())
                continue;
            for (const std::string& n : savedNames)
                if (m.captured(1).compare(ansiToQString(n), Qt::CaseInsensitive) == 0) {
                    dir.remove(e);
                    break;
                }
        }
    }
    return interrupted;
}

} // namespace corvane
