#include "channels/FileChannel.h"

#include "pipeline/DebugLog.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Colour.h"
#include "platform/ControlSet.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/EventLoop.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// A file descriptor closed on every way out of a pass (closing also gives a lease back).
struct Fd {
    explicit Fd(int d) : fd(d) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { return std::exchange(fd, -1); }
    int fd;
};

// A work file removed unless the pass that made it succeeded.
struct WorkFile {
    explicit WorkFile(QString p) : path(std::move(p)) {}
    ~WorkFile() {
        if (!kept)
            QFile::remove(path);
    }
    QString path;
    bool kept = false;
};

enum class Lease { Held, WriterOpen, Unavailable };

// A read lease is granted only while no one has the file open for writing; a writer that opens
// it afterwards waits until the lease is given back. The kernel announces that wait with a
// signal: SIGURG, which is ignored, in place of SIGIO, which would end the program. Leases are
// refused on files of other users and on some file systems: the caller then falls back to
// watching the file for one poll (as it does when leases are not `allowed`).
Lease takeReadLease(int fd, bool allowed) {
    if (!allowed)
        return Lease::Unavailable;
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return Lease::Unavailable;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return Lease::Held;
    return errno == EAGAIN || errno == EBUSY ? Lease::WriterOpen : Lease::Unavailable;
}

void giveLeaseBack(int fd) { ::fcntl(fd, F_SETLEASE, F_UNLCK); }

// Whether no writer asked to open the file since the lease was taken.
bool leaseIntact(int fd) { return ::fcntl(fd, F_GETLEASE) == F_RDLCK; }

// Reads a range of a file in bounded parts and cuts it into lines (ending at CR LF, CR or LF).
// A line longer than a part is given in parts of at most `limit` bytes, so no line is ever held
// whole: a 300 MB file with no line end costs one part of memory.
class LineStream {
public:
    LineStream(int fd, off_t from, off_t end, size_t limit) : m_fd(fd), m_pos(from), m_end(end), m_limit(limit) {}

    // The next piece of a line: false at the end of the range (or on a read error: failed()).
    // `ended` tells whether the piece ends its line (its line end taken, or the range ended).
    bool next(std::string& piece, bool& ended) {
        piece.clear();
        ended = false;
        if (!fill())
            return false;
        for (;;) {
            if (!fill()) {
                ended = true; // the last line of the range, without its end
                return true;
            }
            const char* begin = m_buffer.data() + m_at;
            const size_t room = m_limit - piece.size();
            const size_t span = std::min(room, m_buffer.size() - m_at);
            size_t i = 0;
            while (i < span && begin[i] != '\r' && begin[i] != '\n')
                ++i;
            piece.append(begin, i);
            m_at += i;
            if (i < span) {
                takeLineEnd();
                ended = true;
                return true;
            }
            if (piece.size() == m_limit) {
                // A line end right after a full part belongs to that part.
                ended = !fill() || takeLineEnd();
                return true;
            }
        }
    }
    // Where the next piece starts in the file.
    off_t offset() const { return m_pos - static_cast<off_t>(m_buffer.size() - m_at); }
    void seek(off_t at) {
        m_pos = at;
        m_buffer.clear();
        m_at = 0;
    }
    bool failed() const { return m_failed; }

private:
    // Takes CR LF, CR or LF at the reading position; false when none is there.
    bool takeLineEnd() {
        const char c = m_buffer[m_at];
        if (c != '\r' && c != '\n')
            return false;
        ++m_at;
        if (c == '\r' && fill() && m_buffer[m_at] == '\n')
            ++m_at;
        return true;
    }
    // Whether a byte is at hand (reading the next part of the range when needed).
    bool fill() {
        if (m_at < m_buffer.size())
            return true;
        m_buffer.clear();
        m_at = 0;
        if (m_failed || m_pos >= m_end)
            return false;
        m_buffer.resize(static_cast<size_t>(std::min<off_t>(kReadPart, m_end - m_pos)));
        ssize_t n;
        do
            n = ::pread(m_fd, m_buffer.data(), m_buffer.size(), m_pos);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            m_failed = n < 0;
            m_end = m_pos; // a file that shrank meanwhile ends here
            m_buffer.clear();
            return false;
        }
        m_buffer.resize(static_cast<size_t>(n));
        m_pos += n;
        return true;
    }

    static constexpr off_t kReadPart = 64 * 1024;
    int m_fd;
    off_t m_pos;
    off_t m_end;
    size_t m_limit;
    std::string m_buffer;
    size_t m_at = 0;
    bool m_failed = false;
};

// Where the last line end of the first `size` bytes lies (the offset after it); 0 when none.
bool lastLineEnd(int fd, off_t size, off_t& after) {
    char buffer[64 * 1024];
    off_t end = size;
    while (end > 0) {
        const off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof buffer));
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(end - from), from);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != end - from)
            return false;
        for (ssize_t i = n; i > 0; --i) {
            if (buffer[i - 1] == '\r' || buffer[i - 1] == '\n') {
                after = from + i;
                return true;
            }
        }
        end = from;
    }
    after = 0;
    return true;
}

// Copies the first `size` bytes of one file to the start of another, a part at a time.
bool copyRange(int from, int to, off_t size) {
    char buffer[64 * 1024];
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(from, buffer, static_cast<size_t>(std::min<off_t>(sizeof buffer, size - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
        at += n;
    }
    return true;
}

// A digest of the first `size` bytes of a file; empty when they cannot all be read.
QByteArray digestOf(int fd, off_t size) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(std::min<off_t>(sizeof buffer, size - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        hash.addData(QByteArrayView(buffer, n));
        at += n;
    }
    return hash.result();
}

// Whether a file is still as it was looked at: the same file, size and change time (every write,
// truncation or rewrite moves the change time).
bool unchangedSince(const struct stat& now, const struct stat& then) {
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
           now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec;
}

// A file without a name for a private copy, gone once closed: beside the watched file, else in
// the temporary folder (a folder that cannot be written).
int unnamedTemporary(const QString& folder) {
    for (const QString& where : {folder, QDir::tempPath()}) {
        const int fd = ::open(QFile::encodeName(where).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

// Opens a file beside the watched one without following a link at its name (someone else's link
// in a shared folder would have the program write where the link points) and only when it is a
// regular file (a FIFO would block; a device at that name is not opened at all: a serial port's
// lines would toggle at every poll).
int openWorkFile(const QString& path, int flags) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::lstat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
        errno = EEXIST; // something else is at the name
        return -1;
    }
    const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

template <typename Id> Id idOf(const struct stat& s) {
    return Id{s.st_dev, s.st_ino, static_cast<int64_t>(s.st_size),
              static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec,
              static_cast<int64_t>(s.st_ctim.tv_sec) * 1000000000 + s.st_ctim.tv_nsec};
}

// How often an incremental pass copies a file that changed while it was copied, before it leaves
// it to a later poll.
constexpr int kCopyAttempts = 3;

constexpr std::string_view kSequence = "DATETIMESEQ";

} // namespace

FileChannel::FileChannel(ControlSet& main, const Clock& clock) : m_main(main), m_clock(clock) {}

FileChannel::~FileChannel() {
    if (m_outObserver)
        m_main.get("TIM_FILE_OUT").removeObserver(m_outObserver);
    if (m_unlinkedFd >= 0)
        ::close(m_unlinkedFd);
}

void FileChannel::install() {
    m_main.get("INP_FILE_DIR").setHandler([this] { INP_FILE_DIR_Change(); });
    INP_FILE_DIR_Change();
    m_outObserver = m_main.get("TIM_FILE_OUT").addObserver([this](Control::Property p) {
        if (p == Control::Property::Tag || p == Control::Property::Interval)
            followOutput();
        // The writer may sleep at once: the new mode's status is shown now.
        if (p == Control::Property::Interval && m_main.get("TIM_FILE_OUT").interval() > 0)
            showOutputStatus();
    });
    followOutput();
}

QString FileChannel::local(std::string_view path) const {
    if (m_drive)
        return m_drive->toLocal(path);
    return Drive().toLocal(path);
}

void FileChannel::INP_FILE_DIR_Change() {
    const std::string& path = m_main.text("INP_FILE_DIR");
    m_main.get("INP_FILE_DIR").setToolTip(path);
    m_main.get("B_FILE_CHOSE").setToolTip(path);
    // The 1 ms writer sleeps while it has nothing to write: a new path's status is shown now.
    if (const Control* out = m_main.find("TIM_FILE_OUT"); out && out->interval() > 0 && !out->enabled())
        showOutputStatus();
}

void FileChannel::B_FILE_CHOSE_Click() {
    if (!m_dialogs)
        return;
    // The picker opens in the folder of the present path, when there is one.
    QString start = QFileInfo(local(m_main.text("INP_FILE_DIR"))).absolutePath();
    if (!QFileInfo(start).isDir())
        start = m_drive ? m_drive->driveFolder('C') : Drive().driveFolder('C');
    std::string chosen = m_dialogs->fileOpen(kPickerCaption, "", qStringToAnsi(start));
    if (chosen.empty())
        return;
    // A doubled separator (a file in a folder's root) is reduced to one.
    for (const char* twice : {"//", "\\\\"})
        for (size_t at; (at = chosen.find(twice)) != std::string::npos;)
            chosen.erase(at, 1);
    m_main.setText("INP_FILE_DIR", chosen);
}

void FileChannel::setStatus(const char* text, uint32_t colour) {
    Control& status = m_main.get("AFF_FILE_STATUS");
    if (status.text() != text)
        status.setText(text);
    if (status.backColor() != colour)
        status.setBackColor(colour);
}

std::string FileChannel::generatedName(const QDate& date, double secondsSinceMidnight, std::string_view prefix) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%09.3f", static_cast<double>(static_cast<float>(secondsSinceMidnight)));
    std::string name = date.toString(QStringLiteral("yyyyMMdd")).toStdString();
    for (const char* c = clock; *c; ++c)
        if (*c != '.')
            name += *c;
    for (char c : prefix) {
        const auto code = static_cast<unsigned char>(c);
        // The path separator would turn the name into a path.
        if (code >= 48 && code <= 122 && c != '\\')
            name += c;
    }
    return name;
}

void FileChannel::handOn(std::string line) {
    if (m_receiver)
        m_receiver->GEST_RX_DATA(line, "FIL");
}

void FileChannel::waitYielding(double seconds) {
    const double start = m_clock.secondsSinceMidnight();
    for (;;) {
        const double now = m_clock.secondsSinceMidnight();
        if (now < start || now - start >= seconds)
            return;
        yieldToEventLoop();
        QThread::msleep(1);
    }
}

// --- Read mode ---

// The watched path opened for reading, or -1. Its type is known before it is opened: only a
// regular file is opened (a FIFO would block the program until a writer came; a serial device
// would have its lines toggled at every poll, which resets many devices; a terminal could become
// the program's controlling terminal), without waiting and never as a controlling terminal, and
// checked again once open. A symbolic link at the path is followed only when it belongs to the
// user running the program: someone else's link in a drop folder could point at the user's
// private files, whose text would then be typed or sent.
int FileChannel::openWatched(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0)
        return -1;
    const bool isLink = S_ISLNK(link.st_mode);
    if (isLink && link.st_uid != ::geteuid())
        return -1;
    struct stat target = link;
    if (isLink && ::stat(name.constData(), &target) != 0)
        return -1;
    if (!S_ISREG(target.st_mode))
        return -1;
    Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (isLink ? 0 : O_NOFOLLOW)));
    struct stat st {};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != target.st_dev ||
        st.st_ino != target.st_ino)
        return -1;
    if (isLink) {
        // The link must still be the user's and still lead to the file opened.
        struct stat again {};
        struct stat now {};
        if (::lstat(name.constData(), &again) != 0 || !S_ISLNK(again.st_mode) || again.st_uid != ::geteuid() ||
            ::stat(name.constData(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
            return -1;
    }
    return fd.release();
}

void FileChannel::TIM_FILE_Timer() {
    if (m_main.get("TIM_FILE").interval() == 0)
        return;
    // A pass yields to the event loop; no poll starts before it has ended.
    if (m_inPass)
        return;
    m_inPass = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_inPass};

    drainUnlinked();
    const std::string path = trimBlanks(m_main.text("INP_FILE_DIR"));
    if (path.empty()) {
        setStatus("-----", Colours::SystemButtonFace);
        return;
    }
    // Polled every 300 ms: an absent file is looked for again only after its folder changed.
    const bool seen = m_drive ? m_drive->existsPolled(path, m_poll) : Drive().existsPolled(path, m_poll);
    const QString file = seen ? local(path) : QString();
    const QFileInfo info(file);
    if (!seen || !info.exists() || info.isDir()) {
        setStatus("Not Found", Colours::SystemButtonFace);
        return;
    }
    // A FIFO, a device or a link that is not the user's is not read; it is looked at again at
    // the next poll.
    Fd fd(openWatched(file));
    if (fd.fd < 0) {
        setStatus("Error", m_main.get("ROUGE").backColor());
        return;
    }
    setStatus("Present", kPresentGreen);
    const bool erase =
        m_main.value("SW_FILE_READ_ERASE") == 1 || upperCaseAnsi(path).find("XPEFILE") != std::string::npos;
    if (!(erase ? readAndDelete(file, fd.release()) : incremental(file, fd.release())))
        setStatus("Error", m_main.get("ROUGE").backColor());
}

bool FileChannel::handOnLines(int fd, off_t from, off_t end, off_t& read) {
    LineStream lines(fd, from, end, kMaxPart);
    std::string piece;
    bool ended = false;
    while (lines.next(piece, ended))
        if (!piece.empty())
            handOn(std::move(piece));
    read = lines.offset();
    return !lines.failed();
}

bool FileChannel::readAndDelete(const QString& path, int opened) {
    const QByteArray name = QFile::encodeName(path);
    Fd fd(opened);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        return false;
    const FileId id = idOf<FileId>(st);
    const Lease lease = takeReadLease(fd.fd, m_leases);
    const bool steady = id == m_lastLook;
    m_lastLook = id;
    if (lease == Lease::WriterOpen)
        return true; // taken at a later poll, once its writer has closed it
    if (lease == Lease::Unavailable && !steady)
        return true; // taken once it stayed unchanged for one poll

    // The pass hands on one state of the file: a private copy made while the lease holds writers
    // back (without a lease: one during which the file did not change). The lines are handed on
    // from the copy with the lease given back, so writers wait only for the copy, not while the
    // lines are typed, and one that rewrites the file meanwhile mixes nothing into them.
    Fd snapshot(unnamedTemporary(QFileInfo(path).absolutePath()));
    struct stat held {};
    bool copied = snapshot.fd >= 0 && ::fstat(fd.fd, &held) == 0 && copyRange(fd.fd, snapshot.fd, held.st_size);
    bool changedMeanwhile = false;
    if (copied && lease != Lease::Held) {
        struct stat after {};
        copied = ::fstat(fd.fd, &after) == 0;
        changedMeanwhile = copied && !unchangedSince(after, held);
        m_lastLook = idOf<FileId>(after);
    }
    if (lease == Lease::Held)
        giveLeaseBack(fd.fd);
    if (!copied)
        return false;
    if (changedMeanwhile)
        return true; // taken once it stays unchanged
    const FileId state = idOf<FileId>(held);

    // What an earlier pass handed on from this same file (which it could not delete) is not
    // handed on again, unless the file was rewritten since: then it is read from its start.
    off_t from = 0;
    if (m_handedOn.file.sameFile(state) && m_handedOn.file.size <= state.size &&
        digestOf(snapshot.fd, static_cast<off_t>(m_handedOn.file.size)) == m_handedOn.digest)
        from = static_cast<off_t>(m_handedOn.file.size);
    off_t taken = 0;
    if (!handOnLines(snapshot.fd, from, held.st_size, taken))
        return false;

    // Deleted only when the path still names this file and it is as the copy found it (its size
    // and change time) under a lease taken again; else the file stays, and what it gained comes
    // at a later poll. A file that shrank or was replaced meanwhile was rewritten while its lines
    // were typed: the pass shows "Error", and the new text is read from its start.
    // A delete that the system refuses (a folder that cannot be written) fails the pass: the
    // lines went on, but the file stays, and the status says so.
    bool deleted = false;
    bool refused = false;
    bool rewritten = false;
    auto unlinkFile = [&] {
        deleted = ::unlink(name.constData()) == 0;
        refused = !deleted && errno != ENOENT;
        return deleted;
    };
    struct stat now {};
    if (::stat(name.constData(), &now) != 0) {
        // Gone: taken away by someone else; nothing of it was left behind.
    } else if (!idOf<FileId>(now).sameFile(state)) {
        rewritten = true;
    } else if (lease == Lease::Held) {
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
                m_unlinkedHanded = static_cast<int64_t>(taken);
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
        m_handedOn = {};
        m_lastLook = {};
    } else {
        m_handedOn = {state, digestOf(snapshot.fd, held.st_size)};
    }
    if (fd.fd >= 0)
        giveLeaseBack(fd.fd);
    for (int i = 0; i < 100; ++i)
        yieldToEventLoop();
    return !refused && !rewritten;
}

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
    off_t taken = 0;
    if (sized)
        handOnLines(fd.fd, static_cast<off_t>(m_unlinkedHanded), st.st_size, taken);
}

bool FileChannel::incremental(const QString& path, int opened) {
    Fd watched(opened);
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // The previous look, created empty when missing; never through a link at its name.
    Fd list(openWorkFile(folder + QLatin1String(kListFile), O_RDONLY | O_CREAT));
    if (list.fd < 0)
        return false;
    struct stat old {};
    if (::fstat(list.fd, &old) != 0)
        return false;

    // The fresh copy is made with the lease given back (writers do not wait for it), so it
    // counts only when the file kept its size and change time while it was made; else it is
    // made again, and a file that keeps changing is left to a later poll.
    WorkFile copy(folder + QLatin1String(kCopyFile));
    const QByteArray copyName = QFile::encodeName(copy.path);
    Fd fresh(-1);
    struct stat st {};
    off_t taken = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kCopyAttempts)
            return true;
        if (::fstat(watched.fd, &st) != 0)
            return false;
        const FileId id = idOf<FileId>(st);
        const Lease lease = takeReadLease(watched.fd, m_leases);
        // A last line without its end is taken only once no one writes the file any more.
        const bool tailCounts = lease == Lease::Held || (lease == Lease::Unavailable && id == m_lastLook);
        m_lastLook = id;
        // What this pass takes: the file as it is while the lease holds writers back, less a last
        // line still being written.
        taken = st.st_size;
        const bool measured = tailCounts || lastLineEnd(watched.fd, st.st_size, taken);
        if (lease == Lease::Held)
            giveLeaseBack(watched.fd);
        if (!measured)
            return false;

        // A change: what is taken differs in length from the previous look, or the file was
        // written since (the previous look carries the file's modification time).
        const bool changed = old.st_size != taken || old.st_mtim.tv_sec != st.st_mtim.tv_sec ||
                             old.st_mtim.tv_nsec != st.st_mtim.tv_nsec;
        if (!changed)
            return true;

        if (fresh.fd < 0) {
            // Whatever lies at the copy's name goes first, then it is made anew, so no link
            // placed there is written through (one placed in between fails the pass).
            if (::unlink(copyName.constData()) != 0 && errno != ENOENT)
                return false;
            fresh.fd = openWorkFile(copy.path, O_RDWR | O_CREAT | O_EXCL);
            if (fresh.fd < 0) {
                copy.kept = errno == EEXIST; // not ours: left alone
                return false;
            }
        } else if (::ftruncate(fresh.fd, 0) != 0) {
            return false;
        }
        if (m_beforeCopy)
            m_beforeCopy();
        if (!copyRange(watched.fd, fresh.fd, taken))
            return false;
        struct stat after {};
        if (::fstat(watched.fd, &after) != 0)
            return false;
        if (unchangedSince(after, st))
            break;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fresh.fd, times) != 0)
        return false;

    // Both files are read side by side, a part at a time: the lines of the copy that follow the
    // first one differing from the previous look are handed on, each with a CR.
    LineStream fresher(fresh.fd, 0, taken, kMaxPart - 1);
    LineStream previous(list.fd, 0, old.st_size, kMaxPart - 1);
    bool same = true;
    std::string piece;
    std::string before;
    bool ended = false;
    bool beforeEnded = false;
    off_t lineStart = 0;
    while (same) {
        lineStart = fresher.offset();
        // Line by line, part by part: a line is the same when all its parts are.
        bool lineSame = true;
        bool any = false;
        do {
            if (!fresher.next(piece, ended)) {
                ended = true;
                break;
            }
            any = true;
            if (!previous.next(before, beforeEnded) || before != piece || beforeEnded != ended)
                lineSame = false;
        } while (lineSame && !ended);
        if (!any)
            break; // every line of the copy was seen before
        if (!lineSame) {
            same = false;
            fresher.seek(lineStart); // the whole line goes on, from its start
        }
    }
    if (fresher.failed() || previous.failed())
        return false;
    if (!same) {
        while (fresher.next(piece, ended)) {
            if (!ended) {
                handOn(std::move(piece));
                continue;
            }
            handOn(piece + "\r");
            waitYielding(0.1);
        }
        if (fresher.failed())
            return false;
    }
    if (::rename(copyName.constData(), QFile::encodeName(folder + QLatin1String(kListFile)).constData()) != 0)
        return false;
    copy.kept = true;
    return true;
}

// --- Write mode ---

void FileChannel::followOutput() {
    // The 1 ms period of generated names runs only while there is something to write.
    Control& timer = m_main.get("TIM_FILE_OUT");
    const bool run = timer.interval() != 1 || !timer.tag().empty();
    if (timer.enabled() != run)
        timer.setEnabled(run);
}

void FileChannel::showOutputStatus() {
    const std::string& path = m_main.text("INP_FILE_DIR");
    const bool exists = !trimBlanks(path).empty() && QFileInfo::exists(local(path));
    setStatus(exists ? "Present" : "No File", exists ? kPresentGreen : Colours::SystemButtonFace);
}

void FileChannel::TIM_FILE_OUT_Timer() {
    Control& timer = m_main.get("TIM_FILE_OUT");
    if (timer.interval() == 0)
        return;
    showOutputStatus();
    if (timer.tag().empty())
        return;
    std::string target = m_main.text("INP_FILE_DIR");
    if (target.find(kSequence) != std::string::npos) {
        const std::string generated =
            generatedName(m_clock.now().date(), m_clock.secondsSinceMidnight(), m_main.text("INP_PREFIX"));
        for (size_t at = target.find(kSequence); at != std::string::npos;
             at = target.find(kSequence, at + generated.size()))
            target.replace(at, kSequence.size(), generated);
        m_main.get("TIM_TX_TCP").setInterval(1);
        timer.setInterval(1);
    }
    const std::string buffer = timer.tag();
    bool ok = !trimBlanks(target).empty();
    QFile file(local(target));
    if (ok)
        ok = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok)
        ok = file.write(buffer.data(), static_cast<qint64>(buffer.size())) == static_cast<qint64>(buffer.size());
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    if (!ok) {
        // The buffer stays and is written at a later tick; the log says so once per failure.
        if (!m_writeFailing && m_debug)
            m_debug->ADD_DEBUG("cannot write " + target + ", " + std::to_string(buffer.size()) + " byte(s) kept",
                               "FILE ERROR:");
        m_writeFailing = true;
        return;
    }
    m_writeFailing = false;
    timer.setTag(timer.tag().substr(buffer.size()));
}

} // namespace corvane
