#include "platform/Drive.h"

#include "platform/Ansi.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

bool Drive::exists(std::string_view windowsPath) const {
    return QFileInfo::exists(toLocal(windowsPath));
}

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
    const long long now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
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

namespace {

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

constexpr const char* kTemporaryInfix = ".CVTMP-";

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

} // namespace

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool isTemporaryCopyName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^.+\\.CVTMP-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

namespace {
// The temporary files this process's atomic writes are making right now (by device and inode):
// records are written on a thread of their own, and a sweep for leftovers on the window thread
// must not take a temporary file from under a write that is still under way. The lock is held
// while a temporary file is created and listed, and for a whole sweep, so a sweep sees every
// temporary file it finds either listed or left by a write that has ended.
struct TemporariesInProgress {
    std::mutex lock;
    std::set<std::pair<dev_t, ino_t>> files;
};

TemporariesInProgress& inProgress() {
    static TemporariesInProgress temporaries;
    return temporaries;
}

// A temporary file made for one write, listed while it lasts.
class TemporaryFile {
public:
    explicit TemporaryFile(QByteArray name) : m_name(std::move(name)) {
        TemporariesInProgress& temporaries = inProgress();
        const std::lock_guard<std::mutex> guard(temporaries.lock);
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
        struct stat st {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) {
            m_id = {st.st_dev, st.st_ino};
            temporaries.files.insert(m_id);
        }
    }
    ~TemporaryFile() {
        TemporariesInProgress& temporaries = inProgress();
        const std::lock_guard<std::mutex> guard(temporaries.lock);
        temporaries.files.erase(m_id);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int fd() const { return m_fd; }
    const QByteArray& name() const { return m_name; }

private:
    QByteArray m_name;
    int m_fd = -1;
    std::pair<dev_t, ino_t> m_id{0, 0};
};
} // namespace

void removeTemporaryCopies(const QString& folder, const QString& of) {
    QDir dir(folder);
    TemporariesInProgress& temporaries = inProgress();
    const std::lock_guard<std::mutex> guard(temporaries.lock);
    const QStringList entries =
        dir.entryList({QStringLiteral("*") + QLatin1String(kTemporaryInfix) + QStringLiteral("*")},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries) {
        if (!isTemporaryCopyName(e))
            continue;
        const QString name = e.left(e.size() - 6 - int(std::strlen(kTemporaryInfix)));
        if (!of.isEmpty() && name.compare(of, Qt::CaseInsensitive) != 0)
            continue;
        struct stat st {};
        const QByteArray path = QFile::encodeName(dir.filePath(e));
        if (::lstat(path.constData(), &st) == 0 && temporaries.files.count({st.st_dev, st.st_ino}))
            continue; // a write of this process is still making it
        dir.remove(e);
    }
}

bool writeFileAtomically(const QString& path, std::string_view bytes, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    // A replaced regular file keeps its permissions; whatever else stands there does not lend its own.
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    // mkostemp creates the temporary name with O_CREAT | O_EXCL: never through a link.
    const TemporaryFile made(target + kTemporaryInfix + "XXXXXX");
    const int fd = made.fd();
    const QByteArray& temporary = made.name();
    if (fd < 0) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    bool ok = writeFully(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    // rename() replaces the entry at the target itself: a link there is replaced, not followed.
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        if (error)
            *error = errnoText(code);
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

bool writeNewFile(const QString& path, std::string_view bytes, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    bool ok = writeFully(fd, bytes) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(name.constData());
        if (error)
            *error = errnoText(code);
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

bool appendToFile(const QString& path, std::string_view bytes, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // A link at the name is replaced by a new file (the type is looked at before anything is
    // opened); the opener refuses a link put there in between, and anything but a regular file.
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(name.constData());
    const OpenedFile file = appendToRegularFile(path, bytes, S_IRUSR | S_IWUSR);
    if (file.refusal != OpenedFile::Refusal::None && error)
        *error = file.refusal == OpenedFile::Refusal::NotRegular ? errnoText(EINVAL) : file.why();
    return file.refusal == OpenedFile::Refusal::None;
}

namespace {

void cannotRead(FileRead& result, int code) {
    result.error = errnoText(code);
    result.why = QStringLiteral("it cannot be read (") + result.error + QLatin1Char(')');
}

void tooLarge(FileRead& result, long long maxBytes) {
    result.status = FileRead::Status::TooLarge;
    result.why = QStringLiteral("larger than ") + byteSizeText(maxBytes);
}

// Opens the file as readRegularFile reads it: the descriptor when it may be read (the caller's
// to close), -1 with the result saying why not.
int openToRead(const QString& path, long long maxBytes, bool followLink, FileRead& result) {
    // The type is looked at first (a FIFO is never opened: it would wait for a writer), a link
    // followed only when it is the user's own.
    const OpenedFile file = openRegularFile(path, O_RDONLY | (followLink ? 0 : O_NOFOLLOW));
    if (file.fd < 0) {
        if (file.refusal == OpenedFile::Refusal::NotRegular)
            result.status = FileRead::Status::NotAFile;
        else
            result.error = file.error ? errnoText(file.error) : file.why();
        result.missing = file.refusal == OpenedFile::Refusal::Missing;
        result.why = refusalAt(path, file);
        return -1;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        const int code = errno;
        ::close(file.fd);
        cannotRead(result, code);
        return -1;
    }
    if (st.st_size > maxBytes) {
        ::close(file.fd);
        tooLarge(result, maxBytes);
        return -1;
    }
    return file.fd;
}

} // namespace

FileRead readRegularFile(const QString& path, long long maxBytes, bool followLink) {
    FileRead result;
    const int fd = openToRead(path, maxBytes, followLink, result);
    if (fd < 0)
        return result;
    // Read in parts; a file that grows past the bound meanwhile is refused as well.
    std::string bytes;
    off_t reached = 0;
    const bool read = readParts(
        fd, 0, static_cast<off_t>(maxBytes) + 1,
        [&](std::string_view part, off_t) {
            bytes.append(part);
            return true;
        },
        &reached);
    const int code = errno;
    ::close(fd);
    if (!read) {
        cannotRead(result, code);
        return result;
    }
    if (reached > static_cast<off_t>(maxBytes)) {
        tooLarge(result, maxBytes);
        return result;
    }
    result.status = FileRead::Status::Read;
    result.bytes = std::move(bytes);
    return result;
}

FileRead lookAtRegularFile(const QString& path, long long maxBytes, bool followLink) {
    FileRead result;
    const int fd = openToRead(path, maxBytes, followLink, result);
    if (fd >= 0) {
        ::close(fd);
        result.status = FileRead::Status::Read;
    }
    return result;
}

} // namespace corvane
