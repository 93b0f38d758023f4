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

// The pass begins by measuring the file (Measure); its copy, the comparison with the previous
// look and the record's digest follow a slice at a time (prepareIncremental).
bool FileChannel::incremental(const QString& path, int opened) {
    auto pass = std::make_unique<Pass>();
    pass->kind = Pass::Kind::Incremental;
    pass->stage = Pass::Stage::Measure;
    pass->watched.fd = opened;
    pass->path = path;
    pass->folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    pass->list.fd = openList(pass->folder);
    if (pass->list.fd < 0)
        return false;
    if (::fstat(pass->list.fd, &pass->old) != 0)
        return fail(std::string(kListFile) + " cannot be looked at: " + std::strerror(errno));
    pass->copy = std::make_unique<WorkFile>(pass->folder + QLatin1String(kCopyFile));
    m_pass = std::move(pass);
    return true;
}

FileChannel::Prepared FileChannel::prepareIncremental(Pass& pass, const Slice& slice) {
    for (;;) {
        Prepared prepared = Prepared::Ready;
        switch (pass.stage) {
        case Pass::Stage::Measure:
            prepared = measureSlice(pass, slice);
            break;
        case Pass::Stage::Copy:
            prepared = copySlice(pass, slice);
            break;
        case Pass::Stage::Appended:
            prepared = appendedSlice(pass, slice);
            break;
        case Pass::Stage::Compare:
            prepared = compareSlice(pass, slice);
            break;
        case Pass::Stage::Lines:
            prepared = linesSlice(pass, slice);
            break;
        case Pass::Stage::Recall:
            prepared = recallIncremental(pass, slice);
            break;
        default:
            return Prepared::Ready;
        }
        if (prepared != Prepared::Next)
            return prepared;
        if (slice.over())
            return Prepared::More;
    }
}

// What this pass takes: the file as it is while a lease holds writers back for a moment, or, with
// a writer at it, up to its last line end (a last line without its end is taken only once no one
// writes the file any more). The copy is made with the lease given back (writers do not wait for
// it).
FileChannel::Prepared FileChannel::measureSlice(Pass& pass, const Slice& slice) {
    const int watched = pass.watched.fd;
    if (!pass.searching) {
        // A file whose beginning keeps changing while it is copied is left to a later poll.
        if (pass.attempt == kCopyAttempts)
            return Prepared::Nothing;
        struct stat& st = pass.held;
        if (::fstat(watched, &st) != 0)
            return failed(std::string("cannot look at the file: ") + std::strerror(errno));
        const FileId id = idOf<FileId>(st);
        const Lease lease = takeReadLease(watched, m_leases);
        const bool tailCounts = lease == Lease::Held || (lease == Lease::Unavailable && id == m_lastLook);
        m_lastLook = id;
        if (lease == Lease::Held)
            giveLeaseBack(watched);
        pass.taken = st.st_size;
        if (tailCounts)
            return startCopy(pass);
        pass.searching = std::make_unique<LineEndSearch>(watched, st.st_size);
    }
    const Progress progress = pass.searching->run(slice);
    if (progress == Progress::More)
        return Prepared::More;
    pass.taken = pass.searching->after();
    pass.searching.reset();
    if (progress == Progress::Failed)
        return failed(std::string("cannot read the file: ") + std::strerror(errno));
    return startCopy(pass);
}

// A change: what is taken differs in length from the previous look, or the file was written
// since (the previous look carries the file's modification time). Without one, the pass ends.
FileChannel::Prepared FileChannel::startCopy(Pass& pass) {
    const struct stat& st = pass.held;
    if (pass.old.st_size == pass.taken && pass.old.st_mtim.tv_sec == st.st_mtim.tv_sec &&
        pass.old.st_mtim.tv_nsec == st.st_mtim.tv_nsec)
        return Prepared::Nothing;
    if (pass.fresh.fd < 0) {
        pass.fresh.fd = freshCopyFile(pass.folder);
        if (pass.fresh.fd < 0) {
            pass.copy->kept = errno == EEXIST; // not ours: left alone
            return Prepared::Failed;
        }
    } else if (::ftruncate(pass.fresh.fd, 0) != 0) {
        return failed(std::string(kCopyFile) + " cannot be emptied: " + std::strerror(errno));
    }
    if (m_beforeCopy)
        m_beforeCopy();
    pass.copying = std::make_unique<RangeCopy>(pass.watched.fd, pass.fresh.fd, pass.taken);
    pass.stage = Pass::Stage::Copy;
    return Prepared::Next;
}

// A writer that only appends meanwhile leaves what was copied as it was: the copy counts when the
// file did not shrink and still begins with it, up to the copy's last line end (Appended).
FileChannel::Prepared FileChannel::copySlice(Pass& pass, const Slice& slice) {
    const Progress progress = pass.copying->run(slice);
    if (progress == Progress::More)
        return Prepared::More;
    const int error = pass.copying->error();
    pass.copying.reset();
    if (progress == Progress::Failed)
        return failed(std::string("the file cannot be copied: ") + std::strerror(error));
    struct stat& after = pass.after;
    if (::fstat(pass.watched.fd, &after) != 0)
        return failed(std::string("cannot look at the file: ") + std::strerror(errno));
    if (unchangedSince(after, pass.held))
        return madeCopy(pass);
    if (after.st_dev != pass.held.st_dev || after.st_ino != pass.held.st_ino || after.st_size < pass.taken)
        return copyAgain(pass);
    pass.searching = std::make_unique<LineEndSearch>(pass.fresh.fd, pass.taken);
    pass.stage = Pass::Stage::Appended;
    return Prepared::Next;
}

// Written meanwhile: the copy is taken up to its own last line end when the file still begins
// with it. When that cut falls short of what was measured (a last line was being written, or the
// beginning was rewritten before the copy), the copy is made again, and taken cut at the last
// attempt.
FileChannel::Prepared FileChannel::appendedSlice(Pass& pass, const Slice& slice) {
    if (pass.searching) {
        const Progress progress = pass.searching->run(slice);
        if (progress == Progress::More)
            return Prepared::More;
        pass.cut = pass.searching->after();
        pass.searching.reset();
        if (progress == Progress::Failed)
            return copyAgain(pass);
        pass.comparing = std::make_unique<RangeCompare>(pass.watched.fd, pass.fresh.fd, pass.cut);
    }
    if (pass.comparing->run(slice) == Progress::More)
        return Prepared::More;
    const bool kept = pass.comparing->differing() == pass.cut;
    pass.comparing.reset();
    const bool last = pass.attempt + 1 == kCopyAttempts;
    if (!kept || (pass.cut != pass.taken && !last))
        return copyAgain(pass);
    if (pass.cut != pass.taken && ::ftruncate(pass.fresh.fd, pass.cut) != 0)
        return failed(std::string(kCopyFile) + " cannot be cut: " + std::strerror(errno));
    pass.taken = pass.cut;
    return madeCopy(pass);
}

FileChannel::Prepared FileChannel::copyAgain(Pass& pass) {
    ++pass.attempt;
    pass.stage = Pass::Stage::Measure;
    return Prepared::Next;
}

// The copy, dated as the file, is compared with the previous look, a part at a time, for the first
// line that differs: what both begin with byte for byte is passed over at once (up to its last
// LF, so both readings start a line).
FileChannel::Prepared FileChannel::madeCopy(Pass& pass) {
    const struct timespec times[2] = {pass.held.st_atim, pass.held.st_mtim};
    if (::futimens(pass.fresh.fd, times) != 0)
        return failed(std::string(kCopyFile) + " cannot be dated: " + std::strerror(errno));
    pass.comparing =
        std::make_unique<RangeCompare>(pass.fresh.fd, pass.list.fd, std::min<off_t>(pass.taken, pass.old.st_size));
    pass.stage = Pass::Stage::Compare;
    return Prepared::Next;
}

FileChannel::Prepared FileChannel::compareSlice(Pass& pass, const Slice& slice) {
    if (pass.comparing) {
        if (pass.comparing->run(slice) == Progress::More)
            return Prepared::More;
        const off_t differing = pass.comparing->differing();
        pass.comparing.reset();
        if (differing > 0)
            pass.searching = std::make_unique<LineEndSearch>(pass.fresh.fd, differing, '\n');
        pass.cut = 0;
    }
    if (pass.searching) {
        const Progress progress = pass.searching->run(slice);
        if (progress == Progress::More)
            return Prepared::More;
        pass.cut = pass.searching->after();
        pass.searching.reset();
        if (progress == Progress::Failed)
            return failed(std::string("the copy cannot be read: ") + std::strerror(errno));
    }
    pass.fresher = std::make_unique<FileLines>(pass.fresh.fd, pass.cut, pass.taken, kMaxLine - 1);
    pass.previous = std::make_unique<FileLines>(pass.list.fd, pass.cut, pass.old.st_size, kMaxLine - 1);
    pass.lineBegins = true;
    pass.stage = Pass::Stage::Lines;
    return Prepared::Next;
}

// Line by line, part by part: a line is the same when all its parts are; the first that is not
// begins what goes on (pass.from). When every line of the copy was seen before, the copy is the
// previous look from now on, and the pass ends.
FileChannel::Prepared FileChannel::linesSlice(Pass& pass, const Slice& slice) {
    std::string piece;
    std::string before;
    bool same = true;
    for (;;) {
        if (pass.lineBegins)
            pass.from = pass.fresher->offset();
        bool ended = false;
        bool beforeEnded = false;
        if (!pass.fresher->next(piece, ended))
            break;
        if (!pass.previous->next(before, beforeEnded) || before != piece || beforeEnded != ended) {
            same = false;
            break;
        }
        pass.lineBegins = ended;
        if (slice.over())
            return Prepared::More;
    }
    const bool unread = pass.fresher->failed() || pass.previous->failed();
    pass.fresher.reset();
    pass.previous.reset();
    if (unread)
        return failed("the file or its previous look cannot be read");
    if (!same)
        return beginIncremental(pass);
    if (::rename(QFile::encodeName(pass.copy->path).constData(),
                 QFile::encodeName(pass.folder + QLatin1String(kListFile)).constData()) != 0)
        return failed(std::string(kCopyFile) + " cannot take the name " + kListFile + ": " + std::strerror(errno));
    pass.copy->kept = true;
    return Prepared::Nothing;
}

// The lines from the first that differs go on; the previous look moves past a line only once the
// line has arrived everywhere (a slow serial device may still hold it, the keyboard may not have
// typed it). Lines the record beside the previous look names as arrived at some outputs (an end
// or a crash in an earlier pass) go only to the others, once the record's digest says the copy
// still holds what it names (Recall).
FileChannel::Prepared FileChannel::beginIncremental(Pass& pass) {
    const int fresh = pass.fresh.fd;
    pass.digest = std::make_unique<FileRecord::Digest>(fresh, pass.from);
    pass.digested = pass.from;
    FileHandOn::Range& range = pass.range;
    range.fd = fresh;
    range.from = pass.from;
    range.end = pass.taken;
    range.lineEnd = "\r";
    range.pace = 0.1;
    // Each line goes on with its CR: the line and its end fit the bound.
    range.limit = kMaxLine - 1;
    range.longLine = [this, path = pass.path](off_t at) { tellLongLine(path, at); };
    std::optional<FileRecord> position = readRecord(pass.folder + QLatin1String(kPositionFile), true,
                                                    "the lines after the previous look go again to every output");
    const struct stat& old = pass.old;
    const long long oldMtime = static_cast<long long>(old.st_mtim.tv_sec) * 1000000000 + old.st_mtim.tv_nsec;
    if (!position || position->file[0] != old.st_size || position->file[1] != oldMtime || position->from != pass.from ||
        position->read > pass.taken)
        return startHanding(pass);
    pass.recalled = std::move(position);
    pass.stage = Pass::Stage::Recall;
    return Prepared::Next;
}

FileChannel::Prepared FileChannel::recallIncremental(Pass& pass, const Slice& slice) {
    QByteArray digest;
    if (!digestSlice(pass, pass.recalled->read, slice, digest))
        return Prepared::More;
    const FileRecord& position = *pass.recalled;
    if (digest == position.digest) {
        pass.range.ahead = position.places;
        if (!position.clean)
            tellCrash(pass.path, pass.fresh.fd, position.places.least());
        serialAtStart(pass.path, pass.fresh.fd, pass.range.ahead, position);
    } else {
        pass.digest = std::make_unique<FileRecord::Digest>(pass.fresh.fd, pass.from);
    }
    return startHanding(pass);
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
