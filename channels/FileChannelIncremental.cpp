// The file channel's incremental pass: the watched file copied to FILE_CPY.TMP, compared with the
// previous look (FILE_LST.TMP), and the lines after the first that differs handed on.
#include "channels/FileChannelPass.h"

#include "platform/Clock.h"
#include "platform/RegularFile.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

using namespace filechannel;

// The previous look becomes a copy of the file as it is now.
bool FileChannel::takeAsSeen(const QString& path) {
    const OpenedFile watched = openRegularFile(path, O_RDONLY);
    if (watched.fd < 0)
        return watched.refusal == OpenedFile::Refusal::Missing || fail(watched.why().toStdString());
    Fd fd(watched.fd);
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    WorkFile copy(folder + QLatin1String(kCopyFile));
    Fd fresh(freshCopyFile(folder));
    if (fresh.fd < 0) {
        copy.kept = errno == EEXIST;
        return false;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !copyRange(fd.fd, fresh.fd, st.st_size))
        return fail(std::string("the file cannot be copied: ") + std::strerror(errno));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fresh.fd, times) != 0 ||
        ::rename(QFile::encodeName(copy.path).constData(),
                 QFile::encodeName(folder + QLatin1String(kListFile)).constData()) != 0)
        return fail(std::string(kCopyFile) + " cannot take the name " + kListFile + ": " + std::strerror(errno));
    copy.kept = true;
    return true;
}

// Makes FILE_CPY.TMP anew in the folder: whatever lies at its name goes first, so no link placed
// there is written through (one placed in between fails the pass).
int FileChannel::freshCopyFile(const QString& folder) {
    const QString copy = folder + QLatin1String(kCopyFile);
    if (::unlink(QFile::encodeName(copy).constData()) != 0 && errno != ENOENT) {
        m_passError = std::string(kCopyFile) + " cannot be replaced: " + std::strerror(errno);
        return -1;
    }
    const int fd = openWorkFile(copy, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0)
        m_passError = std::string(kCopyFile) + " cannot be made: " + std::strerror(errno);
    return fd;
}

// FILE_LST.TMP, the previous look, created empty when missing; never through a link at its name.
int FileChannel::openList(const QString& folder) {
    const int fd = openWorkFile(folder + QLatin1String(kListFile), O_RDONLY | O_CREAT);
    if (fd < 0)
        m_passError =
            std::string(kListFile) + (errno == EEXIST ? " is a link or not a regular file: it is never followed or read"
                                                      : std::string(" cannot be opened: ") + std::strerror(errno));
    return fd;
}

bool FileChannel::incremental(const QString& path, int opened) {
    auto pass = std::make_unique<Pass>();
    pass->kind = Pass::Kind::Incremental;
    pass->watched.fd = opened;
    pass->path = path;
    pass->folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    pass->list.fd = openList(pass->folder);
    if (pass->list.fd < 0)
        return false;
    if (::fstat(pass->list.fd, &pass->old) != 0)
        return fail(std::string(kListFile) + " cannot be looked at: " + std::strerror(errno));
    pass->copy = std::make_unique<WorkFile>(pass->folder + QLatin1String(kCopyFile));
    const Copied copied = copyWatched(*pass);
    if (copied != Copied::Made)
        return copied == Copied::Unchanged;
    bool same = true;
    if (!firstNewLine(*pass, same))
        return false;
    if (same) {
        // Nothing new: the copy is the previous look from now on.
        if (::rename(QFile::encodeName(pass->copy->path).constData(),
                     QFile::encodeName(pass->folder + QLatin1String(kListFile)).constData()) != 0)
            return fail(std::string(kCopyFile) + " cannot take the name " + kListFile + ": " + std::strerror(errno));
        pass->copy->kept = true;
        return true;
    }
    beginIncremental(std::move(pass));
    return true;
}

// The fresh copy is made with the lease given back (writers do not wait for it). A writer that
// only appends meanwhile leaves what was copied as it was: the copy counts when the file did not
// shrink and still begins with it (up to the copy's last line end). One that rewrote the
// beginning has the copy made again; a file whose beginning keeps changing is left to a later
// poll (Unchanged, as a file that did not change since the previous look).
FileChannel::Copied FileChannel::copyWatched(Pass& pass) {
    const int watched = pass.watched.fd;
    struct stat& st = pass.held;
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (::fstat(watched, &st) != 0)
            return failCopy(std::string("cannot look at the file: ") + std::strerror(errno));
        const FileId id = idOf<FileId>(st);
        const Lease lease = takeReadLease(watched, m_leases);
        // A last line without its end is taken only once no one writes the file any more.
        const bool tailCounts = lease == Lease::Held || (lease == Lease::Unavailable && id == m_lastLook);
        m_lastLook = id;
        // What this pass takes: the file as it is while the lease holds writers back, less a last
        // line still being written.
        pass.taken = st.st_size;
        const bool measured = tailCounts || lastLineEnd(watched, st.st_size, pass.taken);
        if (lease == Lease::Held)
            giveLeaseBack(watched);
        if (!measured)
            return failCopy(std::string("cannot read the file: ") + std::strerror(errno));
        // A change: what is taken differs in length from the previous look, or the file was
        // written since (the previous look carries the file's modification time).
        if (pass.old.st_size == pass.taken && pass.old.st_mtim.tv_sec == st.st_mtim.tv_sec &&
            pass.old.st_mtim.tv_nsec == st.st_mtim.tv_nsec)
            return Copied::Unchanged;
        if (pass.fresh.fd < 0) {
            pass.fresh.fd = freshCopyFile(pass.folder);
            if (pass.fresh.fd < 0) {
                pass.copy->kept = errno == EEXIST; // not ours: left alone
                return Copied::Failed;
            }
        } else if (::ftruncate(pass.fresh.fd, 0) != 0) {
            return failCopy(std::string(kCopyFile) + " cannot be emptied: " + std::strerror(errno));
        }
        if (m_beforeCopy)
            m_beforeCopy();
        if (!copyRange(watched, pass.fresh.fd, pass.taken))
            return failCopy(std::string("the file cannot be copied: ") + std::strerror(errno));
        struct stat after {};
        if (::fstat(watched, &after) != 0)
            return failCopy(std::string("cannot look at the file: ") + std::strerror(errno));
        const Copied taken =
            unchangedSince(after, st) ? Copied::Made : takenAsAppended(pass, after, attempt + 1 == kCopyAttempts);
        if (taken == Copied::Made)
            return datedCopy(pass);
        if (taken == Copied::Failed)
            return taken;
    }
    return Copied::Unchanged;
}

// Written meanwhile: the copy is taken up to its own last line end when the file still begins
// with it. When that cut falls short of what was measured (a last line was being written, or the
// beginning was rewritten before the copy), the copy is made again, and taken cut at the last
// attempt. Again: the copy is made anew.
FileChannel::Copied FileChannel::takenAsAppended(Pass& pass, const struct stat& after, bool last) {
    const struct stat& st = pass.held;
    off_t cut = 0;
    const bool kept = after.st_dev == st.st_dev && after.st_ino == st.st_ino && after.st_size >= pass.taken &&
                      lastLineEnd(pass.fresh.fd, pass.taken, cut) &&
                      firstDifference(pass.watched.fd, pass.fresh.fd, cut) == cut;
    if (!kept || (cut != pass.taken && !last))
        return Copied::Again;
    if (cut != pass.taken && ::ftruncate(pass.fresh.fd, cut) != 0)
        return failCopy(std::string(kCopyFile) + " cannot be cut: " + std::strerror(errno));
    pass.taken = cut;
    return Copied::Made;
}

FileChannel::Copied FileChannel::datedCopy(Pass& pass) {
    const struct timespec times[2] = {pass.held.st_atim, pass.held.st_mtim};
    if (::futimens(pass.fresh.fd, times) != 0)
        return failCopy(std::string(kCopyFile) + " cannot be dated: " + std::strerror(errno));
    return Copied::Made;
}

FileChannel::Copied FileChannel::failCopy(std::string why) {
    fail(std::move(why));
    return Copied::Failed;
}

// Both files are read side by side, a part at a time, for the first line of the copy that
// differs from the previous look (pass.from; `same`: none does). What both begin with byte for
// byte is passed over at once (up to its last LF, so both readings start a line).
bool FileChannel::firstNewLine(Pass& pass, bool& same) {
    off_t start = 0;
    const off_t differing = firstDifference(pass.fresh.fd, pass.list.fd, std::min<off_t>(pass.taken, pass.old.st_size));
    if (differing > 0 && !lastLineEnd(pass.fresh.fd, differing, start, '\n'))
        return fail(std::string("the copy cannot be read: ") + std::strerror(errno));
    FileLines fresher(pass.fresh.fd, start, pass.taken, kMaxPart - 1);
    FileLines previous(pass.list.fd, start, pass.old.st_size, kMaxPart - 1);
    std::string piece;
    std::string before;
    same = true;
    while (same) {
        pass.from = fresher.offset();
        // Line by line, part by part: a line is the same when all its parts are.
        bool lineSame = true;
        bool any = false;
        bool ended = false;
        bool beforeEnded = false;
        do {
            if (!fresher.next(piece, ended))
                break;
            any = true;
            if (!previous.next(before, beforeEnded) || before != piece || beforeEnded != ended)
                lineSame = false;
        } while (lineSame && !ended);
        if (!any)
            break; // every line of the copy was seen before
        if (!lineSame)
            same = false;
    }
    if (fresher.failed() || previous.failed())
        return fail("the file or its previous look cannot be read");
    return true;
}

// The lines from the first that differs go on; the previous look moves past a line only once the
// line has arrived everywhere (a slow serial device may still hold it, the keyboard may not have
// typed it). Lines the record beside the previous look names as arrived at some outputs (an end
// or a crash in an earlier pass) go only to the others.
void FileChannel::beginIncremental(std::unique_ptr<Pass> pass) {
    const int fresh = pass->fresh.fd;
    pass->digest = std::make_unique<FileRecord::Digest>(fresh, pass->from);
    FileHandOn::Range range;
    range.fd = fresh;
    range.from = pass->from;
    range.end = pass->taken;
    range.lineEnd = "\r";
    range.pace = 0.1;
    range.limit = kMaxPart - 1;
    const std::optional<FileRecord> position = readRecord(pass->folder + QLatin1String(kPositionFile), true,
                                                          "the lines after the previous look go again to every output");
    const struct stat& old = pass->old;
    const long long oldMtime = static_cast<long long>(old.st_mtim.tv_sec) * 1000000000 + old.st_mtim.tv_nsec;
    if (position && position->file[0] == old.st_size && position->file[1] == oldMtime && position->from == pass->from &&
        position->read <= pass->taken) {
        if (pass->digest->to(position->read) == position->digest) {
            range.ahead = position->places;
            if (!position->clean)
                tellCrash(pass->path, fresh, position->places.least());
            serialAtStart(pass->path, fresh, range.ahead, *position);
        } else {
            pass->digest = std::make_unique<FileRecord::Digest>(fresh, pass->from);
        }
    }
    pass->recorded = range.ahead;
    pass->recordedAt = m_clock.secondsSinceMidnight();
    pass->handOn = std::make_unique<FileHandOn>(m_receiver, m_clock, std::move(range));
    m_pass = std::move(pass);
}

bool FileChannel::finishIncremental(Pass& pass) {
    const QByteArray copyName = QFile::encodeName(pass.copy->path);
    if (::rename(copyName.constData(), QFile::encodeName(pass.folder + QLatin1String(kListFile)).constData()) != 0)
        return fail(std::string(kCopyFile) + " cannot take the name " + kListFile + ": " + std::strerror(errno));
    pass.copy->kept = true;
    m_records.remove(pass.folder + QLatin1String(kPositionFile));
    return true;
}

} // namespace corvane
