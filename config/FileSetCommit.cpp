#include "config/FileSetCommit.h"

#include "config/CfgText.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace corvane {

namespace {

constexpr const char* kEndLine = "END";

// POSIX rename replaces the target in one step (QFile::rename refuses an existing target).
bool renameOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString newCopyOf(const QString& path) {
    return path + QLatin1String(FileSetCommit::kNewSuffix);
}

using Entry = FileSetCommit::Staged::Entry;

QByteArray markerText(const std::vector<Entry>& entries) {
    QByteArray text;
    for (const Entry& e : entries)
        text += (e.remove ? "D " : "R ") + e.name.toUtf8() + "\n";
    return text + kEndLine + "\n";
}

// The entries of a marker; nothing when it is not whole. A marker is read as every file of the
// drive is (a FIFO or a device at its name is never waited for, one past the bound is not read):
// one that cannot be read is told (*refused says why) and decides nothing.
std::optional<std::vector<Entry>> readMarker(const QString& path, QString* refused) {
    const FileRead read = readRegularFile(path, kMaxCfgFileBytes);
    if (read.status != FileRead::Status::Read) {
        *refused = read.why;
        return std::nullopt;
    }
    const QList<QByteArray> lines =
        QByteArray(read.bytes.data(), static_cast<qsizetype>(read.bytes.size())).split('\n');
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
        else if (isRegularFile(newCopyOf(target)))
            renameOver(newCopyOf(target), target); // a link planted at a new copy's name is never put in place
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
    Staged staged;
    const Result r = stage(folder, files, staged, options);
    return r.ok ? finish(staged, options) : r;
}

FileSetCommit::Result FileSetCommit::stage(const QString& folder, const std::vector<File>& files, Staged& staged,
                                           const Options& options) {
    staged = Staged{folder, {}, {}, 0};
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(kMarkerName)))
        recover(folder);

    for (const File& f : files) {
        const std::string plain = plainFileName(f.name);
        if (plain.empty()) {
            staged.entries.clear();
            return {false, f.name, QStringLiteral("not a plain file name")};
        }
        staged.entries.push_back({!f.bytes, existingSpelling(folder, ansiToQString(plain))});
    }

    // Every new file beside its target; the first failure undoes them all.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].bytes)
            continue;
        if (options.stopAfter && staged.done >= *options.stopAfter)
            return {};
        const QString target = dir.filePath(staged.entries[i].name);
        const QString fresh = newCopyOf(target);
        QString error;
        // A stale entry at the new copy's name (a leftover, or a link planted there) goes first,
        // so the writer creates the copy itself instead of writing where a link points.
        struct stat st {};
        if (::lstat(QFile::encodeName(fresh).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            QFile::remove(fresh);
        const bool ok = options.writer ? options.writer(fresh, *files[i].bytes, &error)
                                       : writeNewFile(fresh, *files[i].bytes, &error);
        if (!ok) {
            drop(staged);
            if (!QFileInfo(fresh).isDir())
                QFile::remove(fresh);
            return {false, files[i].name, error};
        }
        staged.written.push_back(fresh);
        // A replaced file keeps its permissions; a new one (or one that replaces a link) is
        // readable by its owner only. The mode is set on the copy itself, never through a link.
        mode_t mode = S_IRUSR | S_IWUSR;
        if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
        const int fd = ::open(QFile::encodeName(fresh).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, mode);
            ::close(fd);
        }
        ++staged.done;
    }
    return {};
}

void FileSetCommit::drop(Staged& staged) {
    for (const QString& p : staged.written)
        QFile::remove(p);
    staged.written.clear();
    staged.entries.clear();
}

FileSetCommit::Result FileSetCommit::finish(Staged& staged, const Options& options) {
    Result result;
    const QDir dir(staged.folder);
    auto stop = [&] { return options.stopAfter && staged.done >= *options.stopAfter; };

    // Whatever ran since the staging must have left every new copy in place as a file of its own.
    for (const QString& fresh : staged.written) {
        struct stat st {};
        if (::lstat(QFile::encodeName(fresh).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            const QString name = QFileInfo(fresh).fileName();
            drop(staged);
            return {false, qStringToAnsi(name.left(name.size() - QLatin1String(kNewSuffix).size())),
                    QStringLiteral("the new copy is gone")};
        }
    }

    // The marker: from here on the new set is decided.
    if (stop())
        return result;
    const QString marker = dir.filePath(kMarkerName);
    QString error;
    if (!writeNewFile(newCopyOf(marker), markerText(staged.entries).toStdString(), &error) ||
        !renameOver(newCopyOf(marker), marker)) {
        drop(staged);
        QFile::remove(newCopyOf(marker));
        return {false, kMarkerName, error.isEmpty() ? QStringLiteral("cannot write the marker") : error};
    }
    syncFolder(staged.folder);
    ++staged.done;

    // The renames.
    for (const Entry& e : staged.entries) {
        if (stop())
            return result;
        const QString target = dir.filePath(e.name);
        if (e.remove) {
            struct stat st {};
            const bool there = ::lstat(QFile::encodeName(target).constData(), &st) == 0;
            if (there && !QFile::remove(target) && result.ok)
                result = {false, qStringToAnsi(e.name), QStringLiteral("cannot remove the old file")};
        } else if (!renameOver(newCopyOf(target), target) && result.ok) {
            result = {false, qStringToAnsi(e.name), QStringLiteral("cannot replace the old file")};
        }
        ++staged.done;
    }
    syncFolder(staged.folder);
    staged.written.clear();

    // Done: the marker goes (a failed rename keeps it, so the next recover finishes the set).
    if (stop() || !result.ok)
        return result;
    QFile::remove(marker);
    return result;
}

bool FileSetCommit::recover(const QString& folder, DebugLog* debug) {
    QDir dir(folder);
    if (!dir.exists())
        return false;
    const QString marker = dir.filePath(kMarkerName);
    bool interrupted = QFileInfo::exists(marker);
    if (interrupted) {
        QString refused;
        if (const auto entries = readMarker(marker, &refused))
            applyEntries(dir, *entries);
        if (refused.isEmpty()) {
            syncFolder(folder);
            QFile::remove(marker);
        } else {
            // Not the program's marker (what stands there is left as it is): no commit to finish.
            tellFileNotRead(debug, qStringToAnsi(marker), qStringToAnsi(refused));
            interrupted = false;
        }
    }
    // New copies that no marker decided, and the temporary files of killed single-file writes.
    const QStringList leftovers =
        dir.entryList({QStringLiteral("*") + QLatin1String(kNewSuffix)}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : leftovers)
        dir.remove(e);
    removeTemporaryCopies(folder);
    return interrupted;
}

} // namespace corvane
