// The file channel's read-and-delete pass: the file taken under a read lease, its private copy,
// its lines handed on, and its delete once they arrived everywhere.
#include "channels/FileChannelPass.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

using namespace filechannel;

// A private copy of the file, gone once closed: a file without a name in the folder, or, where a
// file system refuses files without a name (network and FUSE file systems), a named one, removed
// as soon as it is made. -1 when none can be made there; `why` then says what went wrong.
int FileChannel::openSnapshot(const QString& where, std::string& why) {
    const QByteArray place = QFile::encodeName(where);
    int copy = -1;
    const int injected = m_copyFault ? m_copyFault(where, CopyStep::UnnamedOpen) : 0;
    if (!injected)
        copy = ::open(place.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const int unnamedError = injected ? injected : errno;
    if (copy < 0 && (unnamedError == EOPNOTSUPP || unnamedError == EISDIR || unnamedError == EINVAL)) {
        QByteArray name = place + "/" + kCopyFile + ".XXXXXX";
        copy = ::mkostemp(name.data(), O_CLOEXEC); // created new: never through a link
        if (copy >= 0)
            ::unlink(name.constData());
    }
    if (copy < 0)
        why += "no copy in " + where.toStdString() + " (" + std::strerror(unnamedError) + "); ";
    return copy;
}

bool FileChannel::readAndDelete(const QString& path, int opened) {
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    Fd fd(opened);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        return fail(std::string("cannot look at the file: ") + std::strerror(errno));
    const FileId id = idOf<FileId>(st);
    const Lease lease = takeReadLease(fd.fd, m_leases);
    const bool steady = id == m_lastLook;
    m_lastLook = id;
    if (lease == Lease::WriterOpen)
        return true; // taken at a later poll, once its writer has closed it
    if (lease == Lease::Unavailable && !steady)
        return true; // taken once it stayed unchanged for one poll

    // The pass hands on one state of the file: a private copy made while the lease holds writers
    // back (without a lease: one during which the file did not change), a slice at a time
    // (Snapshot). The lines are handed on from the copy with the lease given back, so writers wait
    // only for the copy, not while the lines are typed, and one that rewrites the file meanwhile
    // mixes nothing into them. Where no copy can be made at all, the lines are read from the file
    // itself, its lease kept meanwhile.
    auto pass = std::make_unique<Pass>();
    pass->kind = Pass::Kind::ReadAndDelete;
    pass->stage = Pass::Stage::Snapshot;
    pass->path = path;
    pass->folder = folder;
    pass->lease = lease;
    if (::fstat(fd.fd, &pass->held) != 0)
        return fail(std::string("cannot look at the file: ") + std::strerror(errno));
    FileId& state = pass->state;
    state = idOf<FileId>(pass->held);
    state.birthNs = birthTimeOf(fd.fd);
    // A file handed on whole and not written since (one that could not be deleted: a folder the
    // program may read but not write) is not copied or read again; only its delete is tried.
    recallHandedOn(folder);
    pass->handedWhole = m_handedOn && names(*m_handedOn, state) && m_handedOn->read == state.size &&
                        m_handedOn->file[3] == state.ctimeNs && m_handedOn->places.least() == m_handedOn->read;
    pass->watched.fd = fd.release();
    m_pass = std::move(pass);
    return true;
}

FileChannel::Prepared FileChannel::prepareReadAndDelete(Pass& pass, const Slice& slice) {
    if (pass.stage == Pass::Stage::Snapshot) {
        const Prepared copied = snapshotSlice(pass, slice);
        if (copied != Prepared::Next)
            return copied;
        const Prepared taken = takeSnapshot(pass);
        if (taken != Prepared::Next || slice.over())
            return taken == Prepared::Next ? Prepared::More : taken;
    }
    if (pass.stage == Pass::Stage::Recall)
        return recallReadAndDelete(pass, slice);
    return Prepared::Ready;
}

// The copy goes a slice at a time, beside the file, else in the temporary folder (a folder that
// cannot be written, or a disk without room for it). A writer kept out meanwhile waits at most
// one slice: once it asks for the file, the pass gives it back, and the file is taken at a later
// poll, once its writer has closed it. Next: copied (or no copy anywhere).
FileChannel::Prepared FileChannel::snapshotSlice(Pass& pass, const Slice& slice) {
    if (pass.handedWhole)
        return Prepared::Next;
    const QString folders[] = {QFileInfo(pass.path).absolutePath(), QDir::tempPath()};
    for (; pass.where < 2; ++pass.where) {
        const QString& where = folders[pass.where];
        if (!pass.copying) {
            pass.snapshot.fd = openSnapshot(where, pass.why);
            if (pass.snapshot.fd < 0)
                continue;
            const int injected = m_copyFault ? m_copyFault(where, CopyStep::Write) : 0;
            if (injected) {
                pass.why += "copy in " + where.toStdString() + " failed (" + std::strerror(injected) + "); ";
                ::close(pass.snapshot.release());
                continue;
            }
            pass.copying = std::make_unique<RangeCopy>(pass.watched.fd, pass.snapshot.fd, pass.held.st_size);
        }
        const Progress progress = pass.copying->run(slice);
        if (progress == Progress::More)
            return pass.lease == Lease::Held && !leaseIntact(pass.watched.fd) ? Prepared::Nothing : Prepared::More;
        const int error = pass.copying->error();
        pass.copying.reset();
        if (progress == Progress::Done)
            return Prepared::Next;
        pass.why += "copy in " + where.toStdString() + " failed (" + std::strerror(error) + "); ";
        ::close(pass.snapshot.release());
    }
    return Prepared::Next;
}

// Without a lease, a file that changed while it was copied is taken once it stays unchanged.
// With the copy made, the lease goes back.
FileChannel::Prepared FileChannel::takeSnapshot(Pass& pass) {
    const int fd = pass.watched.fd;
    if (pass.lease != Lease::Held) {
        struct stat after {};
        if (::fstat(fd, &after) != 0)
            return failed(std::string("cannot look at the file: ") + std::strerror(errno));
        m_lastLook = idOf<FileId>(after);
        if (!unchangedSince(after, pass.held))
            return Prepared::Nothing;
    }
    if (pass.lease == Lease::Held && pass.snapshot.fd >= 0)
        giveLeaseBack(fd);
    return beginReadAndDelete(pass, pass.snapshot.fd >= 0 ? pass.snapshot.fd : fd);
}

// What an earlier pass handed on from this same file (which it could not delete, or left when the
// program ended) goes only to the outputs that lack it, unless the file was rewritten since (or is
// another file at the same inode): then it is read from its start. The record's digest is read a
// slice at a time (Recall).
FileChannel::Prepared FileChannel::beginReadAndDelete(Pass& pass, int source) {
    const FileId& state = pass.state;
    FileHandOn::Range& range = pass.range;
    range.fd = source;
    range.end = pass.held.st_size;
    range.skipEmpty = true;
    range.longLine = [this, path = pass.path](off_t at) { tellLongLine(path, at); };
    pass.digest = std::make_unique<FileRecord::Digest>(source, 0);
    pass.digested = 0;
    if (pass.handedWhole) {
        range.from = range.end;
    } else if (m_handedOn && names(*m_handedOn, state) && m_handedOn->read <= state.size) {
        pass.recalled = m_handedOn;
        pass.stage = Pass::Stage::Recall;
        return Prepared::Next;
    }
    startHanding(pass);
    return Prepared::Next;
}

FileChannel::Prepared FileChannel::recallReadAndDelete(Pass& pass, const Slice& slice) {
    QByteArray digest;
    if (!digestSlice(pass, pass.recalled->read, slice, digest))
        return Prepared::More;
    const FileRecord& handed = *pass.recalled;
    FileHandOn::Range& range = pass.range;
    if (digest == handed.digest) {
        range.ahead = handed.places;
        range.from = handed.places.least();
        if (!handed.clean)
            tellCrash(pass.path, range.fd, range.from);
        serialAtStart(pass.path, range.fd, range.ahead, handed);
    } else {
        pass.digest = std::make_unique<FileRecord::Digest>(range.fd, 0);
    }
    return startHanding(pass);
}

bool FileChannel::finishReadAndDelete(Pass& pass) {
    const QByteArray name = QFile::encodeName(pass.path);
    const struct stat& held = pass.held;
    const FileId& state = pass.state;
    Fd& fd = pass.watched;
    const int source = pass.snapshot.fd >= 0 ? pass.snapshot.fd : fd.fd;
    if (pass.lease == Lease::Held && pass.snapshot.fd < 0)
        giveLeaseBack(fd.fd);

    // Deleted only when the path still names this file and it is as the copy found it (its size
    // and change time) under a lease taken again; else the file stays, and what it gained comes
    // at a later poll. A file that shrank or was replaced meanwhile was rewritten while its lines
    // were typed: the pass shows "Error", and the new text is read from its start.
    // A delete that the system refuses (a folder that cannot be written) fails the pass: the
    // lines went on, but the file stays, and the status says so.
    bool deleted = false;
    bool refused = false;
    bool rewritten = false;
    int deleteError = 0;
    auto unlinkFile = [&] {
        deleted = ::unlink(name.constData()) == 0;
        deleteError = errno;
        refused = !deleted && errno != ENOENT;
        return deleted;
    };
    struct stat now {};
    if (::stat(name.constData(), &now) != 0) {
        // Gone: taken away by someone else; nothing of it was left behind.
    } else if (!idOf<FileId>(now).sameFile(state)) {
        rewritten = true;
    } else if (pass.lease == Lease::Held) {
        const bool leased = takeReadLease(fd.fd, m_leases) == Lease::Held;
        struct stat again {};
        const bool sized = ::fstat(fd.fd, &again) == 0;
        if (leased && sized && unchangedSince(again, held)) {
            if (m_beforeDelete)
                m_beforeDelete(fd.fd);
            // A writer that found the file just before it went waits for the lease to be given
            // back (now: else it would wait for the system's lease break time), then writes into
            // the deleted file: its text is read from there.
            if (unlinkFile() && !leaseIntact(fd.fd)) {
                giveLeaseBack(fd.fd);
                m_unlinkedFd = fd.release();
                m_unlinkedHanded = static_cast<int64_t>(pass.handOn->read());
            }
        } else if (sized && again.st_size < held.st_size) {
            rewritten = true;
        }
    } else if (unchangedSince(now, held)) {
        unlinkFile();
    } else if (now.st_size < held.st_size) {
        rewritten = true;
    }
    if (deleted) {
        m_handedOn.reset();
        m_lastLook = {};
    } else if (!pass.handedWhole) {
        // Every line went everywhere: the whole file is handed on.
        FileRecord record;
        record.read = held.st_size;
        record.digest = pass.digest->to(held.st_size);
        record.places = FilePlaces::all(held.st_size);
        record.file = {static_cast<long long>(state.dev), static_cast<long long>(state.ino), state.birthNs,
                       state.ctimeNs};
        record.folder = pass.folder;
        if (record.digest.isEmpty())
            record.digest = digestOf(source, held.st_size);
        m_handedOn = record;
    }
    keepHandedOn(pass.folder);
    if (fd.fd >= 0)
        giveLeaseBack(fd.fd);
    if (refused)
        return fail(std::string("the file cannot be deleted: ") + std::strerror(deleteError));
    if (rewritten)
        return fail("the file was rewritten while its lines were handed on; it is read again from its start");
    return true;
}

// The text a writer put into the file it had open as the file was deleted goes on as a pass of
// its own, once the writer has closed it.
void FileChannel::drainUnlinked() {
    if (m_unlinkedFd < 0)
        return;
    Fd fd(m_unlinkedFd);
    if (takeReadLease(fd.fd, m_leases) == Lease::WriterOpen) {
        fd.release(); // its writer still has it: later
        return;
    }
    m_unlinkedFd = -1;
    struct stat st {};
    const bool sized = ::fstat(fd.fd, &st) == 0;
    giveLeaseBack(fd.fd);
    if (!sized)
        return;
    auto pass = std::make_unique<Pass>();
    pass->kind = Pass::Kind::Unlinked;
    FileHandOn::Range range;
    range.fd = fd.fd;
    range.from = static_cast<off_t>(m_unlinkedHanded);
    range.end = st.st_size;
    range.skipEmpty = true;
    range.longLine = [this](off_t at) { tellLongLine(QStringLiteral("the deleted file"), at); };
    pass->handOn = std::make_unique<FileHandOn>(m_receiver, m_clock, std::move(range));
    pass->watched.fd = fd.release();
    m_pass = std::move(pass);
    resume();
}

} // namespace corvane
