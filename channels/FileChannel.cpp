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

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QThread>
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

bool readFrom(int fd, off_t offset, std::string& out) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

bool readFile(const QString& path, std::string& out) {
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.fd >= 0 && readFrom(fd.fd, 0, out);
}

bool writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

template <typename Id> Id idOf(const struct stat& s) {
    return Id{s.st_dev, s.st_ino, static_cast<int64_t>(s.st_size),
              static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
}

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
    setStatus("Present", kPresentGreen);
    const bool erase =
        m_main.value("SW_FILE_READ_ERASE") == 1 || upperCaseAnsi(path).find("XPEFILE") != std::string::npos;
    if (!(erase ? readAndDelete(file) : incremental(file)))
        setStatus("Error", m_main.get("ROUGE").backColor());
}

bool FileChannel::readAndDelete(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0)
        return false;
    const FileId id = idOf<FileId>(st);
    const Lease lease = takeReadLease(fd.fd, m_leases);
    const bool steady = id == m_lastLook;
    m_lastLook = id;
    if (lease == Lease::WriterOpen)
        return true; // taken at a later poll, once its writer has closed it
    if (lease == Lease::Unavailable && !steady)
        return true; // taken once it stayed unchanged for one poll

    std::string content;
    const bool read = readFrom(fd.fd, 0, content);
    // Writers wait while the lease is held: not while the lines are typed.
    if (lease == Lease::Held)
        giveLeaseBack(fd.fd);
    if (!read)
        return false;
    // What an earlier pass handed on from this same file (which it could not delete) is not
    // handed on again.
    size_t from = 0;
    if (m_handedOn.sameFile(id) && static_cast<size_t>(m_handedOn.size) <= content.size())
        from = static_cast<size_t>(m_handedOn.size);
    for (std::string& line : splitTextLines(std::string_view(content).substr(from)))
        if (!line.empty())
            handOn(std::move(line));

    // Deleted only when the path still names this file and no writer has come since the read;
    // else the file stays, and its later lines come at a later poll.
    // A delete that the system refuses (a folder that cannot be written) fails the pass: the
    // lines went on, but the file stays, and the status says so.
    bool deleted = false;
    bool refused = false;
    auto unlinkFile = [&] {
        deleted = ::unlink(name.constData()) == 0;
        refused = !deleted && errno != ENOENT;
        return deleted;
    };
    struct stat now {};
    if (::stat(name.constData(), &now) == 0 && idOf<FileId>(now).sameFile(id)) {
        if (lease == Lease::Held) {
            struct stat held {};
            if (takeReadLease(fd.fd, m_leases) == Lease::Held && ::fstat(fd.fd, &held) == 0 &&
                static_cast<size_t>(held.st_size) == content.size()) {
                if (m_beforeDelete)
                    m_beforeDelete(fd.fd);
                // A writer that found the file just before it went waits for the lease to be
                // given back (now: else it would wait for the system's lease break time), then
                // writes into the deleted file: its text is read from there.
                if (unlinkFile() && !leaseIntact(fd.fd)) {
                    giveLeaseBack(fd.fd);
                    m_unlinkedFd = fd.release();
                    m_unlinkedHanded = static_cast<int64_t>(content.size());
                }
            }
        } else if (idOf<FileId>(now) == id) {
            unlinkFile();
        }
    }
    if (deleted) {
        m_handedOn = {};
        m_lastLook = {};
    } else {
        m_handedOn = FileId{id.dev, id.ino, static_cast<int64_t>(content.size()), id.mtimeNs};
    }
    if (fd.fd >= 0)
        giveLeaseBack(fd.fd);
    for (int i = 0; i < 100; ++i)
        yieldToEventLoop();
    return !refused;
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
    std::string rest;
    const bool read = readFrom(fd.fd, static_cast<off_t>(m_unlinkedHanded), rest);
    giveLeaseBack(fd.fd);
    if (!read)
        return;
    for (std::string& line : splitTextLines(rest))
        if (!line.empty())
            handOn(std::move(line));
}

bool FileChannel::incremental(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QString list = folder + QLatin1String(kListFile);
    if (!QFile::exists(list) && !writeFile(list, {}))
        return false;

    const QByteArray name = QFile::encodeName(path);
    std::string content;
    struct stat st {};
    bool tailCounts = false;
    {
        Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0)
            return false;
        const FileId id = idOf<FileId>(st);
        const Lease lease = takeReadLease(fd.fd, m_leases);
        // A last line without its end is taken only once no one writes the file any more.
        tailCounts = lease == Lease::Held || (lease == Lease::Unavailable && id == m_lastLook);
        m_lastLook = id;
        const bool read = readFrom(fd.fd, 0, content);
        if (lease == Lease::Held)
            giveLeaseBack(fd.fd);
        if (!read)
            return false;
    }
    std::string tail;
    std::vector<std::string> lines = splitTextLines(content, &tail);
    if (tailCounts && !tail.empty())
        lines.push_back(tail);
    else
        content.resize(content.size() - tail.size());

    // A change: what is taken differs in length from the previous look, or the file was written
    // since (the previous look carries the file's modification time).
    struct stat old {};
    if (::stat(QFile::encodeName(list).constData(), &old) != 0)
        return false;
    const bool changed = static_cast<size_t>(old.st_size) != content.size() ||
                         old.st_mtim.tv_sec != st.st_mtim.tv_sec || old.st_mtim.tv_nsec != st.st_mtim.tv_nsec;
    if (!changed)
        return true;

    WorkFile copy(folder + QLatin1String(kCopyFile));
    if (!writeFile(copy.path, content))
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, QFile::encodeName(copy.path).constData(), times, 0) != 0)
        return false;
    std::string previous;
    if (!readFile(list, previous))
        return false;
    const std::vector<std::string> oldLines = splitTextLines(previous);

    bool same = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (same && (i >= oldLines.size() || oldLines[i] != lines[i]))
            same = false;
        if (same)
            continue;
        handOn(lines[i] + "\r");
        waitYielding(0.1);
    }
    if (::rename(QFile::encodeName(copy.path).constData(), QFile::encodeName(list).constData()) != 0)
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
