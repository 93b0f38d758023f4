#include "channels/FileChannel.h"

#include "channels/FileHandOn.h"
#include "config/ConfigStore.h"
#include "pipeline/DebugLog.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/OutputAccount.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/RegularFile.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlSet.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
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

void giveLeaseBack(int fd) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

// Whether no writer asked to open the file since the lease was taken.
bool leaseIntact(int fd) {
    return ::fcntl(fd, F_GETLEASE) == F_RDLCK;
}

// Where the last line end (CR or LF, or only `only` when given) of the first `size` bytes lies
// (the offset after it); 0 when none.
bool lastLineEnd(int fd, off_t size, off_t& after, char only = 0) {
    std::vector<char> buffer(kFilePart);
    for (off_t end = size; end > 0;) {
        const off_t from = std::max<off_t>(0, end - static_cast<off_t>(buffer.size()));
        const ssize_t n = readAt(fd, buffer.data(), static_cast<size_t>(end - from), from);
        if (n != end - from)
            return false;
        for (ssize_t i = n; i > 0; --i) {
            const char c = buffer[static_cast<size_t>(i - 1)];
            if (only ? c == only : c == '\r' || c == '\n') {
                after = from + i;
                return true;
            }
        }
        end = from;
    }
    after = 0;
    return true;
}

// Copies the first `size` bytes of one file to the start of another, a part at a time; false
// (errno says why) when they cannot all be read or written.
bool copyRange(int from, int to, off_t size) {
    off_t reached = 0;
    int writeError = 0;
    const bool read = readParts(
        from, 0, size,
        [&](std::string_view part, off_t at) {
            if (writeAt(to, part.data(), part.size(), at))
                return true;
            writeError = errno;
            return false;
        },
        &reached);
    if (writeError)
        errno = writeError;
    else if (read && reached != size)
        errno = EIO; // the file shrank meanwhile
    return read && reached == size;
}

// Where the first `size` bytes of two files first differ (`size` when they do not, or less when
// one cannot be read that far).
off_t firstDifference(int a, int b, off_t size) {
    std::vector<char> other(kFilePart);
    off_t differing = size;
    off_t reached = 0;
    readParts(
        a, 0, size,
        [&](std::string_view part, off_t at) {
            const ssize_t n = readAt(b, other.data(), part.size(), at);
            const size_t common = n < 0 ? 0 : static_cast<size_t>(n);
            const auto end = part.begin() + static_cast<std::ptrdiff_t>(std::min(common, part.size()));
            const auto mine = std::mismatch(part.begin(), end, other.begin()).first;
            if (mine == part.end())
                return true;
            differing = at + static_cast<off_t>(mine - part.begin());
            return false;
        },
        &reached);
    return std::min(differing, reached);
}

// A digest of the first `size` bytes of a file; empty when they cannot all be read.
QByteArray digestOf(int fd, off_t size) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    off_t reached = 0;
    const bool read = readParts(
        fd, 0, size,
        [&](std::string_view part, off_t) {
            hash.addData(QByteArrayView(part.data(), static_cast<qsizetype>(part.size())));
            return true;
        },
        &reached);
    return read && reached == size ? hash.result() : QByteArray();
}

// Whether a file is still as it was looked at: the same file, size and change time (every write,
// truncation or rewrite moves the change time).
bool unchangedSince(const struct stat& now, const struct stat& then) {
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
           now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec;
}

template <typename Id> Id idOf(const struct stat& s) {
    return Id{s.st_dev,
              s.st_ino,
              static_cast<int64_t>(s.st_size),
              static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec,
              static_cast<int64_t>(s.st_ctim.tv_sec) * 1000000000 + s.st_ctim.tv_nsec,
              -1};
}

// When the open file was made, in nanoseconds since 1970; -1 where the file system keeps no
// birth time.
int64_t birthTimeOf(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return -1;
    return static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

// How often an incremental pass copies a file that changed while it was copied, before it leaves
// it to a later poll.
constexpr int kCopyAttempts = 3;

constexpr std::string_view kSequence = "DATETIMESEQ";

} // namespace

// The pass under way: what it reads, what it hands on, and what its record names.
struct FileChannel::Pass {
    enum class Kind { ReadAndDelete, Incremental, Unlinked };
    Kind kind = Kind::ReadAndDelete;
    QString path;   // the watched file
    QString folder; // its folder, with the separator
    Fd watched{-1};
    Fd snapshot{-1}; // read-and-delete's private copy
    Lease lease = Lease::Unavailable;
    struct stat held {}; // the file as the pass took it
    FileId state;        // read-and-delete: the file's identity, with its birth time
    bool handedWhole = false;
    // The incremental mode: the previous look, the pass's copy and how much of it was taken.
    Fd list{-1};
    Fd fresh{-1};
    std::unique_ptr<WorkFile> copy;
    off_t taken = 0;
    struct stat old {};
    // Both: the lines, from where the record's digest begins.
    std::unique_ptr<FileHandOn> handOn;
    std::unique_ptr<FileRecord::Digest> digest;
    off_t from = 0;
    FilePlaces recorded;   // the places of the last record written
    double recordedAt = 0; // when it was written (or the pass began)
    std::string why;       // why no private copy could be made
};

FileChannel::FileChannel(ControlSet& main, const Clock& clock) : m_main(main), m_clock(clock) {
    m_resume.setSingleShot(true);
    QObject::connect(&m_resume, &QTimer::timeout, [this] {
        if (m_pass)
            resume();
        else
            TIM_FILE_Timer(); // a pass ended on a file written meanwhile: the next begins now
    });
}

FileChannel::~FileChannel() {
    if (m_outObserver)
        m_main.get("TIM_FILE_OUT").removeObserver(m_outObserver);
    if (m_readObserver)
        m_main.get("TIM_FILE").removeObserver(m_readObserver);
    if (m_unlinkedFd >= 0)
        ::close(m_unlinkedFd);
}

void FileChannel::install() {
    m_main.get("INP_FILE_DIR").setHandler([this] { INP_FILE_DIR_Change(); });
    INP_FILE_DIR_Change();
    m_outObserver = m_main.get("TIM_FILE_OUT").addObserver([this](Control::Property p) {
        if (p == Control::Property::Tag || p == Control::Property::Interval)
            followOutput();
        // What write mode wrote to, for read mode starting on the same file.
        if (p == Control::Property::Interval && m_main.get("TIM_FILE_OUT").interval() == 0 &&
            m_main.get("TIM_FILE").interval() == 0)
            m_writtenPath = trimBlanks(m_main.text("INP_FILE_DIR"));
        // The writer may sleep at once: the new mode's status is shown now.
        if (p == Control::Property::Interval && m_main.get("TIM_FILE_OUT").interval() > 0)
            showOutputStatus();
    });
    m_readObserver = m_main.get("TIM_FILE").addObserver([this](Control::Property p) {
        if (p == Control::Property::Interval && m_main.get("TIM_FILE").interval() > 0)
            readModeStarted();
    });
    followOutput();
}

void FileChannel::readModeStarted() {
    // A pass still under way (read mode left and taken up again while it waited) keeps its look.
    if (m_pass)
        return;
    const Control& out = m_main.get("TIM_FILE_OUT");
    const std::string path = trimBlanks(m_main.text("INP_FILE_DIR"));
    const std::string written = out.interval() > 0 ? path : m_writtenPath;
    m_writtenPath.clear();
    // Read-and-delete hands the whole file on, as ever.
    const bool erase =
        m_main.value("SW_FILE_READ_ERASE") == 1 || upperCaseAnsi(path).find("XPEFILE") != std::string::npos;
    if (path.empty() || erase || written.empty() || local(written) != local(path))
        return;
    if (!takeAsSeen(local(path)) && m_debug && !m_passError.empty())
        m_debug->ADD_DEBUG("cannot take " + path + " as read: " + m_passError, "FILE ERROR:");
    m_passError.clear();
}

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

QString FileChannel::local(std::string_view path) const {
    if (m_drive)
        return m_drive->toLocal(path);
    return Drive().toLocal(path);
}

void FileChannel::INP_FILE_DIR_Change() {
    const std::string& path = m_main.text("INP_FILE_DIR");
    m_main.get("INP_FILE_DIR").setToolTip(path);
    m_main.get("B_FILE_CHOSE").setToolTip(path);
    // A new path is tried afresh (and a failure to write it said anew).
    m_outputRefused = false;
    m_writeFailing = false;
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

void FileChannel::TIM_FILE_Timer() {
    if (m_main.get("TIM_FILE").interval() == 0)
        return;
    // No poll starts while a pass is under way: the tick carries it on.
    if (m_pass) {
        resume();
        return;
    }
    if (m_ended || endRequested())
        return;
    drainUnlinked();
    if (m_pass)
        return;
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
    // A FIFO, a device or a link that is not the user's is never opened (its type is looked at
    // first); it is looked at again at the next poll.
    const OpenedFile watched = openRegularFile(file, O_RDONLY);
    bool ok = watched.fd >= 0;
    if (!ok) {
        m_passError = watched.why().toStdString();
    } else {
        setStatus("Present", kPresentGreen);
        const bool erase =
            m_main.value("SW_FILE_READ_ERASE") == 1 || upperCaseAnsi(path).find("XPEFILE") != std::string::npos;
        ok = erase ? readAndDelete(file, watched.fd) : incremental(file, watched.fd);
    }
    if (!ok) {
        endPass(false);
        return;
    }
    if (m_pass)
        resume();
    else
        m_readFailure.clear();
}

void FileChannel::schedule(int ms) {
    m_resume.start(std::max(0, ms));
}

// One step of the pass under way: it hands on what its outputs take now, then comes back by the
// channel's timer: at once while lines move, a little later while nothing does, when the pace
// lets the next line go. Never inside a step (a line's call that yields), never once the program
// is ending (the end writes the record).
void FileChannel::resume() {
    if (!m_pass || m_stepping || m_ended || m_stopped)
        return;
    if (endRequested()) {
        m_stopped = true; // the end writes the record
        return;
    }
    // A line it handed on that is still in its call (a question open, a yield): nothing of the
    // file overtakes it or answers its question; the call's end lets the timer come back.
    if (m_receiver && m_receiver->lineCallRunning(m_pass->handOn->lastCall())) {
        schedule(kWaitMs);
        return;
    }
    m_resume.stop();
    FileHandOn::State state;
    {
        m_stepping = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{m_stepping};
        state = m_pass->handOn->step([this] { return m_ended || endRequested(); });
    }
    // The program ended inside a line's call: its end recorded everything.
    if (m_ended || !m_pass)
        return;
    Pass& pass = *m_pass;
    const bool moved = pass.handOn->moved();
    m_idle = moved ? 0 : std::min(m_idle + 1, kWaitMs);
    switch (state) {
    case FileHandOn::State::Done: {
        showWait({});
        const bool ok = pass.kind == Pass::Kind::ReadAndDelete ? finishReadAndDelete(pass)
                        : pass.kind == Pass::Kind::Incremental ? finishIncremental(pass)
                                                               : true;
        // A file that grew while its lines were handed on is not left for the next poll: the
        // next pass begins at once (its record's digest says what of it went already).
        const bool again = ok && writtenMeanwhile(pass);
        endPass(ok);
        if (again)
            schedule(0);
        return;
    }
    case FileHandOn::State::Failed:
        fail(pass.kind == Pass::Kind::Incremental ? "the copy cannot be read"
                                                  : "cannot read the file" + (pass.why.empty() ? "" : ": " + pass.why));
        endPass(false);
        return;
    case FileHandOn::State::Stopped:
        m_stopped = true; // the end writes the record
        return;
    case FileHandOn::State::Pace:
        keepRecord(pass, false);
        showWait({});
        schedule(static_cast<int>(pass.handOn->paceLeft() * 1000 + 0.999));
        return;
    case FileHandOn::State::Room:
    case FileHandOn::State::Arrival: {
        keepRecord(pass, false);
        const Output output = pass.handOn->waitingFor();
        const OutputAccount* account = m_receiver ? m_receiver->outputAccount(output) : nullptr;
        const std::string holdUp = account ? account->holdUp() : std::string();
        showWait(std::string("waiting for ") + outputName(output) + (holdUp.empty() ? "" : ": " + holdUp));
        schedule(m_idle);
        return;
    }
    }
}

bool FileChannel::writtenMeanwhile(const Pass& pass) {
    if (pass.kind == Pass::Kind::Unlinked)
        return false;
    struct stat now {};
    if (::stat(QFile::encodeName(pass.path).constData(), &now) != 0)
        return false;
    const struct stat& held = pass.held;
    return now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
           (now.st_size != held.st_size || now.st_mtim.tv_sec != held.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != held.st_mtim.tv_nsec);
}

void FileChannel::endPass(bool ok) {
    m_resume.stop();
    showWait({});
    m_pass.reset();
    m_stopped = false;
    m_idle = 0;
    if (ok) {
        m_readFailure.clear();
        return;
    }
    setStatus("Error", m_main.get("ROUGE").backColor());
    reportReadFailure();
}

// While a pass waits for an output, the file section's tooltip says which; its caption stays.
void FileChannel::showWait(const std::string& note) {
    if (note == m_waitNote)
        return;
    m_waitNote = note;
    showNotes();
}

void FileChannel::showNotes() {
    std::string note = m_waitNote;
    if (!m_recordNote.empty())
        note += (note.empty() ? "" : "; ") + m_recordNote;
    m_main.get("AFF_FILE_STATUS").setToolTipNote(note);
}

void FileChannel::tellEverywhere(const std::string& said, const char* kind) {
    if (m_debug)
        m_debug->ADD_DEBUG(said, kind);
    std::fprintf(stderr, "selvarin: %s\n", said.c_str());
}

namespace {
std::string nativePath(const QString& path) {
    return qStringToAnsi(QDir::toNativeSeparators(path));
}
// What the next start does without the incremental mode's record.
constexpr const char* kPositionNext = "a start after a stop or a crash hands every line after the previous look "
                                      "(FILE_LST.TMP) on again, to every output";
} // namespace

void FileChannel::writeRecord(const QString& path, const QByteArray& text, const std::string& next) {
    m_records.write(path, text, [this, path, next](const RecordWriter::Outcome& outcome) {
        if (outcome.ok)
            recordWritten();
        else
            recordRefused(path, outcome.error, next);
    });
}

void FileChannel::recordWritten() {
    if (m_refusedRecord.isEmpty())
        return;
    m_refusedRecord.clear();
    m_recordNote.clear();
    showNotes();
}

void FileChannel::recordRefused(const QString& path, const QString& error, const std::string& next) {
    const std::string said =
        "the record " + nativePath(path) + " cannot be written (" + qStringToAnsi(error) + "): " + next;
    // Told once while the same record is refused; the tooltip keeps it meanwhile, and the end
    // says it on stderr.
    if (m_refusedRecord != path && m_debug)
        m_debug->ADD_DEBUG(said, "FILE ERROR:");
    m_refusedRecord = path;
    m_recordNote = said;
    showNotes();
}

std::optional<FileRecord> FileChannel::readRecord(const QString& path, bool position, const std::string& instead) {
    // A record on its way to the disk is read as it will be there (never an older one); else what
    // a write killed before its rename left beside the record goes first.
    std::optional<QByteArray> newest;
    const bool coming = m_records.onItsWay(path, newest);
    if (!coming) {
        const QFileInfo info(path);
        removeTemporaryCopies(info.absolutePath(), info.fileName());
    }
    const QByteArray text = coming ? newest.value_or(QByteArray()) : FileRecord::readText(path);
    std::optional<FileRecord> record = position ? FileRecord::fromPosition(text) : FileRecord::fromDeleteRecord(text);
    if (record || !(coming ? newest.has_value() : FileRecord::present(path)) || m_unreadableTold.contains(path))
        return record;
    m_unreadableTold.append(path);
    const std::string said = "the record " + nativePath(path) + " cannot be read: " + instead;
    tellEverywhere(said, "FILE ERROR:");
    m_recordNote = said;
    showNotes();
    return record;
}

void FileChannel::tellBroken(const QString& path, int fd, off_t at, const FileRecord& record) {
    const std::string device = record.brokenDevice.toStdString();
    const std::string separator = record.separator.toStdString();
    std::string said = "the serial device " + device + " holds the beginning of line " +
                       std::to_string(linesBefore(fd, at) + 1) + " of " + nativePath(path) +
                       " without its end (its rest could not be kept at the last end): the line goes again whole";
    said += separator.empty() ? ", glued to that beginning (the port's lines have no one fixed end)"
                              : ", after the lines' end \"" + separator + "\" that closes the broken piece";
    // The port's tooltip keeps it, and says it on stderr; without a port, stderr here.
    if (m_brokenPiece) {
        if (m_debug)
            m_debug->ADD_DEBUG(said, "SERIAL ERROR:");
        m_brokenPiece(said, device, separator);
    } else {
        tellEverywhere(said, "SERIAL ERROR:");
    }
}

void FileChannel::keepRecord(Pass& pass, bool now, bool clean) {
    if (pass.kind == Pass::Kind::Unlinked || !pass.digest)
        return;
    const FilePlaces places = pass.handOn->places();
    const off_t read = pass.handOn->read();
    const double t = m_clock.secondsSinceMidnight();
    if (!now) {
        if (places == pass.recorded)
            return;
        off_t moved = 0;
        for (const Output output : kOutputs)
            moved = std::max(moved, places[output] - pass.recorded[output]);
        // A clock below the last record (past midnight) counts as a second gone.
        if (moved < kRecordBytes && t >= pass.recordedAt && t - pass.recordedAt < kRecordSeconds)
            return;
    }
    FileRecord record;
    record.from = pass.from;
    record.read = read;
    record.digest = pass.digest->to(read);
    record.places = places;
    record.clean = clean;
    if (m_brokenAtEnd) {
        record.broken = true;
        record.brokenDevice = QByteArray::fromStdString(m_brokenAtEnd->device);
        record.separator = QByteArray::fromStdString(m_brokenAtEnd->separator);
    }
    if (record.digest.isEmpty())
        return; // the file cannot be read that far: no record is better than a wrong one
    pass.recorded = places;
    pass.recordedAt = t;
    if (pass.kind == Pass::Kind::ReadAndDelete) {
        record.file = {static_cast<long long>(pass.state.dev), static_cast<long long>(pass.state.ino),
                       pass.state.birthNs, pass.state.ctimeNs};
        record.folder = pass.folder;
        m_handedOn = record;
        keepHandedOn(pass.folder);
        return;
    }
    record.file = {static_cast<long long>(pass.old.st_size),
                   static_cast<long long>(pass.old.st_mtim.tv_sec) * 1000000000 + pass.old.st_mtim.tv_nsec};
    writeRecord(pass.folder + QLatin1String(kPositionFile), record.positionText(), kPositionNext);
}

// Lines end at LF, CR LF or CR: the lines before `from` are counted as the reading counts them.
long long FileChannel::linesBefore(int fd, off_t from) {
    long long lines = 0;
    char last = 0;
    readParts(fd, 0, from, [&](std::string_view part, off_t) {
        for (const char c : part) {
            if (c == '\n' ? last != '\r' : c == '\r')
                ++lines;
            last = c;
        }
        return true;
    });
    return lines;
}

void FileChannel::tellCrash(const QString& path, int fd, off_t from) {
    const std::string said = "the program did not end as it should: " + nativePath(path) + " goes on from line " +
                             std::to_string(linesBefore(fd, from) + 1) +
                             "; lines of its last second before that end may come twice";
    // Also on stderr: the debugger list soon scrolls it away while the file runs.
    tellEverywhere(said, "FILE:");
}

bool FileChannel::programEnds(const SerialEnd& serial, RecordWriter::Deadline until) {
    if (m_ended)
        return false;
    m_ended = true;
    m_resume.stop();
    if (until == RecordWriter::Deadline{})
        until = std::chrono::steady_clock::now() + ProgramState::kStopBound - ProgramState::kEndReserve;
    if (!m_pass || m_pass->kind == Pass::Kind::Unlinked) {
        tellRefusedAtEnd(until);
        return false;
    }
    Pass& pass = *m_pass;
    FileHandOn& handOn = *pass.handOn;
    // The serial device has part of a line. Its rest kept, it goes first at the next start, so
    // the line counts as arrived; not kept, the line goes again whole and the record says that
    // the device holds a broken piece of it.
    const bool tornLine = serial.torn && handOn.serialTookPartOfALine(serial.kept);
    if (tornLine && !serial.kept)
        m_brokenAtEnd = serial;
    // The TCP peers and the plugin link are given nothing again: what they had not taken is told.
    for (const Output output : {Output::Tcp, Output::Plugin}) {
        const size_t dropped = handOn.dropUnarrived(output);
        if (dropped == 0)
            continue;
        const std::string said = std::to_string(dropped) + (dropped == 1 ? " line" : " lines") + " of " +
                                 qStringToAnsi(QDir::toNativeSeparators(pass.path)) + " not taken by " +
                                 outputName(output) + " before the end: dropped";
        if (m_debug)
            m_debug->ADD_DEBUG(said, "FILE ERROR:");
        std::fprintf(stderr, "selvarin: %s\n", said.c_str());
    }
    if (pass.kind == Pass::Kind::ReadAndDelete) {
        keepRecord(pass, true, true);
        tellRefusedAtEnd(until);
        return tornLine;
    }
    // The incremental mode: the previous look moves to where every output has the lines; the
    // places beyond it go beside it.
    const FilePlaces places = handOn.places();
    const off_t least = places.least();
    FileRecord record;
    record.from = least;
    record.read = handOn.read();
    record.places = places;
    record.digest = FileRecord::Digest(pass.fresh.fd, least).to(record.read);
    if (m_brokenAtEnd) {
        record.broken = true;
        record.brokenDevice = QByteArray::fromStdString(m_brokenAtEnd->device);
        record.separator = QByteArray::fromStdString(m_brokenAtEnd->separator);
    }
    const struct timespec times[2] = {pass.held.st_atim, pass.held.st_mtim};
    struct stat cut {};
    if (::ftruncate(pass.fresh.fd, least) != 0 || ::futimens(pass.fresh.fd, times) != 0 ||
        ::fstat(pass.fresh.fd, &cut) != 0) {
        tellRefusedAtEnd(until);
        return tornLine; // the previous look stays as it was, and the record of the pass with it
    }
    record.file = {static_cast<long long>(cut.st_size),
                   static_cast<long long>(cut.st_mtim.tv_sec) * 1000000000 + cut.st_mtim.tv_nsec};
    const QString position = pass.folder + QLatin1String(kPositionFile);
    if ((places.most() > least || record.broken) && !record.digest.isEmpty())
        writeRecord(position, record.positionText(), kPositionNext);
    else
        m_records.remove(position);
    // The previous look moves only once the places beyond it are on the disk (or told refused).
    m_records.finish(until);
    if (::rename(QFile::encodeName(pass.copy->path).constData(),
                 QFile::encodeName(pass.folder + QLatin1String(kListFile)).constData()) == 0)
        pass.copy->kept = true;
    tellRefusedAtEnd(until);
    return tornLine;
}

// The records given to their worker are waited for, within the stop's bound; past it, what is
// left is told as not written. A record still refused at the end is said on stderr too: nobody
// may look at the window then.
void FileChannel::tellRefusedAtEnd(RecordWriter::Deadline until) {
    m_records.finish(until);
    if (!m_refusedRecord.isEmpty())
        std::fprintf(stderr, "selvarin: %s\n", m_recordNote.c_str());
}

// --- Read mode ---

// A pass that fails says why, once: the debugger list gets one line per failure (the same
// failure at every poll is not written again), the status shows "Error".
bool FileChannel::fail(std::string why) {
    m_passError = std::move(why);
    return false;
}

void FileChannel::reportReadFailure() {
    if (m_passError.empty())
        m_passError = "the pass failed";
    if (m_passError != m_readFailure && m_debug)
        m_debug->ADD_DEBUG("cannot read " + trimBlanks(m_main.text("INP_FILE_DIR")) + ": " + m_passError,
                           "FILE ERROR:");
    m_readFailure = m_passError;
    m_passError.clear();
}

bool FileChannel::endRequested() const {
    return m_endRequested ? m_endRequested() : unloadRequested();
}

// A private copy of the first `size` bytes of the file, gone once closed: a file without a name
// beside the watched file, else in the temporary folder (a folder that cannot be written, or a
// disk without room for it); where a file system refuses files without a name (network and FUSE
// file systems), a named one, removed as soon as it is made. -1 when no copy could be made
// anywhere; `why` then says what went wrong.
int FileChannel::snapshotOf(int fd, off_t size, const QString& folder, std::string& why) {
    const auto fault = [&](const QString& where, CopyStep step) { return m_copyFault ? m_copyFault(where, step) : 0; };
    for (const QString& where : {folder, QDir::tempPath()}) {
        const QByteArray place = QFile::encodeName(where);
        int copy = -1;
        int injected = fault(where, CopyStep::UnnamedOpen);
        if (!injected)
            copy = ::open(place.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        const int unnamedError = injected ? injected : errno;
        if (copy < 0 && (unnamedError == EOPNOTSUPP || unnamedError == EISDIR || unnamedError == EINVAL)) {
            QByteArray name = place + "/" + kCopyFile + ".XXXXXX";
            copy = ::mkostemp(name.data(), O_CLOEXEC); // created new: never through a link
            if (copy >= 0)
                ::unlink(name.constData());
        }
        if (copy < 0) {
            why += "no copy in " + where.toStdString() + " (" + std::strerror(unnamedError) + "); ";
            continue;
        }
        Fd snapshot(copy);
        injected = fault(where, CopyStep::Write);
        if (!injected && copyRange(fd, snapshot.fd, size))
            return snapshot.release();
        why += "copy in " + where.toStdString() + " failed (" + std::strerror(injected ? injected : errno) + "); ";
    }
    return -1;
}

bool FileChannel::names(const FileRecord& record, const FileId& id) {
    if (record.digest.isEmpty() || static_cast<long long>(id.dev) != record.file[0] ||
        static_cast<long long>(id.ino) != record.file[1])
        return false;
    if (record.file[2] >= 0 || id.birthNs >= 0)
        return record.file[2] == id.birthNs;
    return record.file[3] == id.ctimeNs;
}

// The record in the instance folder, for a watched folder that cannot be written.
QString FileChannel::instanceRecord() const {
    const std::string folder = ConfigStore::instanceFolderOf(m_main);
    return folder.empty() ? QString() : local(folder + "\\" + kHandedFile);
}

namespace {
// Whether the record in the instance folder is the one of this watched folder.
bool instanceNamesFolder(const QString& instance, const QString& folder) {
    if (instance.isEmpty())
        return false;
    const std::optional<FileRecord> kept = FileRecord::fromDeleteRecord(FileRecord::readText(instance));
    return kept && kept->folder == folder;
}

// The read-and-delete record, on the records' worker: beside the file, else in the instance
// folder. Where neither can be written, the outcome says whether a start would find an older
// record of the file.
RecordWriter::Outcome writeHandedOn(const QString& name, const QString& instance, const QString& folder,
                                    const QByteArray& record) {
    const std::string_view text(record.constData(), static_cast<size_t>(record.size()));
    RecordWriter::Outcome outcome;
    if (writeFileAtomically(name, text, &outcome.error)) {
        if (instanceNamesFolder(instance, folder))
            FileRecord::remove(instance);
        return outcome;
    }
    if (!instance.isEmpty() && writeFileAtomically(instance, text))
        return outcome;
    outcome.ok = false;
    outcome.earlierKept = FileRecord::fromDeleteRecord(FileRecord::readText(name)) ||
                          (!instance.isEmpty() && FileRecord::fromDeleteRecord(FileRecord::readText(instance)));
    return outcome;
}
} // namespace

// What read-and-delete handed on of a file it has not deleted yet is kept beside it, so that a
// start after an end in the middle of a pass gives each output only what it lacks; where the
// watched folder refuses it (one the program may read but not write), in the instance folder.
// Where neither can be written, the record stays in memory, told with what a start after a stop
// or a crash would do.
void FileChannel::keepHandedOn(const QString& folder) {
    const QString name = folder + QLatin1String(kHandedFile);
    const QString instance = instanceRecord();
    if (!m_handedOn) {
        m_keptRecord.clear();
        m_records.give(name, std::nullopt, [name, instance, folder] {
            FileRecord::remove(name);
            if (instanceNamesFolder(instance, folder))
                FileRecord::remove(instance);
            return RecordWriter::Outcome{};
        });
        return;
    }
    const QByteArray record = m_handedOn->deleteRecordText();
    if (record == m_keptRecord)
        return;
    m_keptRecord = record;
    m_records.give(
        name, record, [name, instance, folder, record] { return writeHandedOn(name, instance, folder, record); },
        [this, name, record](const RecordWriter::Outcome& outcome) {
            if (outcome.ok) {
                recordWritten();
                return;
            }
            if (m_keptRecord == record)
                m_keptRecord.clear(); // tried again at the next record
            recordRefused(name, outcome.error,
                          outcome.earlierKept
                              ? "a start after a stop or a crash gives the outputs again what they had since the "
                                "last record kept"
                              : "a start after a stop or a crash gives every output the file again from its start");
        });
}

void FileChannel::recallHandedOn(const QString& folder) {
    if (m_handedOn)
        return;
    const char* instead = "the file is handed on from its start, to every output";
    std::optional<FileRecord> kept = readRecord(folder + kHandedFile, false, instead);
    // A record on its way beside the file also decides the one in the instance folder.
    std::optional<QByteArray> newest;
    if (!kept && !m_records.onItsWay(folder + kHandedFile, newest)) {
        const QString instance = instanceRecord();
        if (!instance.isEmpty())
            kept = readRecord(instance, false, instead);
        if (kept && kept->folder != folder)
            kept.reset();
    }
    if (kept)
        kept->folder = folder;
    m_handedOn = kept;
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
    // back (without a lease: one during which the file did not change). The lines are handed on
    // from the copy with the lease given back, so writers wait only for the copy, not while the
    // lines are typed, and one that rewrites the file meanwhile mixes nothing into them. Where no
    // copy can be made at all, the lines are read from the file itself, its lease kept meanwhile.
    auto pass = std::make_unique<Pass>();
    pass->kind = Pass::Kind::ReadAndDelete;
    pass->path = path;
    pass->folder = folder;
    pass->lease = lease;
    if (::fstat(fd.fd, &pass->held) != 0)
        return fail(std::string("cannot look at the file: ") + std::strerror(errno));
    const struct stat& held = pass->held;
    FileId& state = pass->state;
    state = idOf<FileId>(held);
    state.birthNs = birthTimeOf(fd.fd);
    // A file handed on whole and not written since (one that could not be deleted: a folder the
    // program may read but not write) is not copied or read again; only its delete is tried.
    recallHandedOn(folder);
    pass->handedWhole = m_handedOn && names(*m_handedOn, state) && m_handedOn->read == state.size &&
                        m_handedOn->file[3] == state.ctimeNs && m_handedOn->places.least() == m_handedOn->read;
    if (!pass->handedWhole)
        pass->snapshot.fd = snapshotOf(fd.fd, held.st_size, QFileInfo(path).absolutePath(), pass->why);
    const int source = pass->snapshot.fd >= 0 ? pass->snapshot.fd : fd.fd;
    bool changedMeanwhile = false;
    if (lease != Lease::Held) {
        struct stat after {};
        if (::fstat(fd.fd, &after) != 0)
            return fail(std::string("cannot look at the file: ") + std::strerror(errno));
        changedMeanwhile = !unchangedSince(after, held);
        m_lastLook = idOf<FileId>(after);
    }
    if (lease == Lease::Held && pass->snapshot.fd >= 0)
        giveLeaseBack(fd.fd);
    if (changedMeanwhile)
        return true; // taken once it stays unchanged

    pass->watched.fd = fd.release();
    beginReadAndDelete(std::move(pass), source);
    return true;
}

// What an earlier pass handed on from this same file (which it could not delete, or left when the
// program ended) goes only to the outputs that lack it, unless the file was rewritten since (or is
// another file at the same inode): then it is read from its start.
void FileChannel::beginReadAndDelete(std::unique_ptr<Pass> pass, int source) {
    const FileId& state = pass->state;
    FileHandOn::Range range;
    range.fd = source;
    range.end = pass->held.st_size;
    range.skipEmpty = true;
    pass->digest = std::make_unique<FileRecord::Digest>(source, 0);
    bool crashed = false;
    if (pass->handedWhole) {
        range.from = range.end;
    } else if (m_handedOn && names(*m_handedOn, state) && m_handedOn->read <= state.size) {
        if (pass->digest->to(m_handedOn->read) == m_handedOn->digest) {
            range.ahead = m_handedOn->places;
            range.from = m_handedOn->places.least();
            crashed = !m_handedOn->clean;
            if (m_handedOn->broken)
                tellBroken(pass->path, source, range.ahead[Output::Serial], *m_handedOn);
        } else {
            pass->digest = std::make_unique<FileRecord::Digest>(source, 0);
        }
    }
    if (crashed)
        tellCrash(pass->path, source, range.from);
    pass->recorded = range.ahead;
    pass->recordedAt = m_clock.secondsSinceMidnight();
    pass->handOn = std::make_unique<FileHandOn>(m_receiver, m_clock, std::move(range));
    m_pass = std::move(pass);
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
    pass->handOn = std::make_unique<FileHandOn>(m_receiver, m_clock, std::move(range));
    pass->watched.fd = fd.release();
    m_pass = std::move(pass);
    resume();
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
            if (position->broken)
                tellBroken(pass->path, fresh, position->places[Output::Serial], *position);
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

// --- Write mode ---

void FileChannel::followOutput() {
    // The 1 ms period of generated names runs only while there is something to write.
    Control& timer = m_main.get("TIM_FILE_OUT");
    const bool run = timer.interval() != 1 || !timer.tag().empty();
    if (timer.enabled() != run)
        timer.setEnabled(run);
}

// Whether an output file at the path would be refused: something that is not a regular file
// (a FIFO or a device would block or be written to), or a link that is not the user's own.
bool FileChannel::outputRefused(const QString& path) {
    // Nothing there is no refusal: the file is created at the next write.
    const OpenedFile::Refusal refusal = regularFileRefusal(path);
    return refusal == OpenedFile::Refusal::NotRegular || refusal == OpenedFile::Refusal::ForeignLink;
}

void FileChannel::showOutputStatus() {
    const std::string& path = m_main.text("INP_FILE_DIR");
    const bool named = !trimBlanks(path).empty();
    const QString target = named ? local(path) : QString();
    // Lines dropped from the kept output (its bound) show until the file is written again.
    const bool dropped = !m_main.get("AFF_FILE_STATUS").tag().empty();
    if (dropped || (named && (m_outputRefused || outputRefused(target)))) {
        setStatus("Error", m_main.get("ROUGE").backColor());
        return;
    }
    const bool exists = named && QFileInfo::exists(target);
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
    const size_t size = timer.tag().size();
    // Opened as the watched file is: a link only when it is the user's own, a regular file only,
    // never waiting (a FIFO or a device at the name is not written to).
    OpenedFile written;
    if (!trimBlanks(target).empty())
        written = appendToRegularFile(local(target), timer.tag());
    if (written.refusal != OpenedFile::Refusal::None) {
        // The buffer stays and is written at a later tick; the log says so once per failure.
        const std::string why = trimBlanks(target).empty() ? "no path" : written.why().toStdString();
        if (!m_writeFailing && m_debug)
            m_debug->ADD_DEBUG("cannot write " + target + " (" + why + "), " + std::to_string(size) + " byte(s) kept",
                               "FILE ERROR:");
        m_writeFailing = true;
        const bool refused =
            written.refusal == OpenedFile::Refusal::NotRegular || written.refusal == OpenedFile::Refusal::ForeignLink;
        if (refused != m_outputRefused) {
            m_outputRefused = refused;
            showOutputStatus();
        }
        return;
    }
    m_writeFailing = false;
    Control& status = m_main.get("AFF_FILE_STATUS");
    const bool dropped = !status.tag().empty();
    if (dropped) {
        // Said once more after the burst, where it does not scroll out of the list at once.
        if (m_debug)
            m_debug->ADD_DEBUG("the file output is written again; " + status.tag() +
                                   " line(s) were dropped while it could not be",
                               "FILE ERROR:");
        status.setTag({});
        status.setToolTipNote({});
    }
    if (m_outputRefused || dropped) {
        m_outputRefused = false;
        showOutputStatus();
    }
    std::string rest = timer.tag().substr(size);
    timer.setTag(std::move(rest));
}

} // namespace corvane
