#include "platform/RegularFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvane {

QString OpenedFile::why() const {
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::Missing:
        return QStringLiteral("no file there");
    case Refusal::NotRegular:
        return QStringLiteral("not a regular file (a FIFO, a device or a folder is never opened)");
    case Refusal::ForeignLink:
        return QStringLiteral("a symbolic link on the way that is not the user's own, or one leading nowhere");
    case Refusal::Failed:
        break;
    }
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("it changed while it was opened");
}

QString byteSizeText(long long bytes) {
    constexpr long long kKiB = 1024;
    if (bytes > 0 && bytes % (kKiB * kKiB) == 0)
        return QString::number(bytes / (kKiB * kKiB)) + QStringLiteral(" MiB");
    if (bytes > 0 && bytes % kKiB == 0)
        return QString::number(bytes / kKiB) + QStringLiteral(" KiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

QString refusalAt(const QString& path, const OpenedFile& file) {
    if (file.refusal == OpenedFile::Refusal::NotRegular) {
        // What the name leads to (a link the user owns was followed to it).
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return QStringLiteral("a folder stands at its name");
            if (S_ISFIFO(st.st_mode))
                return QStringLiteral("a FIFO stands at its name");
            if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
                return QStringLiteral("a device stands at its name");
        }
        return QStringLiteral("it is not a regular file");
    }
    if (file.refusal == OpenedFile::Refusal::ForeignLink)
        return QStringLiteral("it is reached through a link that is not the user's own");
    if (file.refusal == OpenedFile::Refusal::Missing)
        return file.why();
    return QStringLiteral("it cannot be read (") + file.why() + QLatin1Char(')');
}

namespace {

OpenedFile refused(OpenedFile::Refusal why, int error = 0) {
    OpenedFile r;
    r.refusal = why;
    r.error = error;
    return r;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor closed when it goes out of scope.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// The end of a path walked from folder descriptors: the folder reached, the last name in it
// (never a link) and what stands there.
struct WalkedPath {
    UniqueFd folder;
    std::string name;
    bool exists = false;
    bool throughLink = false; // the last name is the target of a link (missing: a dangling link)
    struct stat st {};
};

// Whether a link may be followed: the user's own, or root's in a folder only root can write (as
// the system's links are). Another user's link could lead anywhere, chosen after the program
// looked.
bool trustedLink(const struct stat& link, int folder) {
    if (link.st_uid == ::geteuid())
        return true;
    struct stat in {};
    return link.st_uid == 0 && ::fstat(folder, &in) == 0 && in.st_uid == 0 && !(in.st_mode & (S_IWGRP | S_IWOTH));
}

void pushParts(std::vector<std::string>& pending, std::string_view path) {
    // Kept in reverse: the next name to walk is at the back.
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > begin && path.substr(begin, end - begin) != ".")
            pending.emplace_back(path.substr(begin, end - begin));
        if (slash == std::string_view::npos)
            break;
        end = slash;
    }
}

// Walks a path name by name from folder descriptors: each name is opened as it stands (O_PATH,
// never following), a link is read from the very link looked at (readlinkat on its descriptor),
// so nothing can be swapped between the look and the step. Every link on the way must be
// trusted (trustedLink); with followLast false a link at the last name is refused.
OpenedFile::Refusal walkPath(const QByteArray& path, bool followLast, WalkedPath& out, int& error) {
    error = 0;
    std::vector<std::string> pending;
    pushParts(pending, std::string_view(path.constData(), static_cast<size_t>(path.size())));
    if (pending.empty()) {
        // No name at all, or a folder ("/", "."): nothing to open.
        error = path.isEmpty() ? ENOENT : EISDIR;
        return path.isEmpty() ? OpenedFile::Refusal::Missing : OpenedFile::Refusal::NotRegular;
    }
    UniqueFd folder(::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        error = errno;
        return OpenedFile::Refusal::Failed;
    }
    int links = 0;
    bool lastFromLink = false;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        UniqueFd step(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (step.get() < 0 || ::fstat(step.get(), &st) != 0) {
            error = errno;
            if (error == ENOENT && last) {
                out.folder.reset(folder.release());
                out.name = name;
                out.exists = false;
                out.throughLink = lastFromLink;
                return OpenedFile::Refusal::None;
            }
            return error == ENOENT ? OpenedFile::Refusal::Missing : OpenedFile::Refusal::Failed;
        }
        if (S_ISLNK(st.st_mode)) {
            if ((last && !followLast) || !trustedLink(st, folder.get()))
                return OpenedFile::Refusal::ForeignLink;
            if (++links > kMaxLinks) {
                error = ELOOP;
                return OpenedFile::Refusal::Failed;
            }
            std::vector<char> target(static_cast<size_t>(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
            const ssize_t n = ::readlinkat(step.get(), "", target.data(), target.size());
            if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
                error = n < 0 ? errno : ENOENT;
                return OpenedFile::Refusal::Failed;
            }
            const std::string_view to(target.data(), static_cast<size_t>(n));
            pushParts(pending, to);
            lastFromLink = last;
            if (to.front() == '/') {
                folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.get() < 0) {
                    error = errno;
                    return OpenedFile::Refusal::Failed;
                }
            }
            if (pending.empty()) {
                // A link to "/" (or to "."): its folder is the last name.
                error = EISDIR;
                return OpenedFile::Refusal::NotRegular;
            }
            continue;
        }
        if (last) {
            out.folder.reset(folder.release());
            out.name = name;
            out.exists = true;
            out.throughLink = lastFromLink;
            out.st = st;
            return OpenedFile::Refusal::None;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = ENOTDIR;
            return OpenedFile::Refusal::Failed;
        }
        folder.reset(::openat(step.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) {
            error = errno;
            return OpenedFile::Refusal::Failed;
        }
    }
    return OpenedFile::Refusal::Failed;
}

} // namespace

OpenedFile openRegularFile(const QString& path, int flags, mode_t createMode) {
    const QByteArray name = QFile::encodeName(path);
    constexpr int kAlways = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Twice at most: a file created by someone else between the look and the create is looked
    // at again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        WalkedPath walked;
        int error = 0;
        const OpenedFile::Refusal walk = walkPath(name, !(flags & O_NOFOLLOW), walked, error);
        if (walk != OpenedFile::Refusal::None)
            return refused(
                walk == OpenedFile::Refusal::Missing && (flags & O_CREAT) ? OpenedFile::Refusal::Failed : walk, error);
        const char* last = walked.name.c_str();
        if (!walked.exists) {
            if (walked.throughLink)
                return refused(OpenedFile::Refusal::ForeignLink, ENOENT); // a link leading nowhere
            if (!(flags & O_CREAT))
                return refused(OpenedFile::Refusal::Missing, ENOENT);
            // Created new: O_EXCL with O_NOFOLLOW never goes through a link put at the name.
            const int fd = ::openat(walked.folder.get(), last, flags | O_EXCL | O_NOFOLLOW | kAlways, createMode);
            if (fd >= 0) {
                OpenedFile r;
                r.fd = fd;
                r.refusal = OpenedFile::Refusal::None;
                return r;
            }
            if (errno == EEXIST)
                continue;
            return refused(OpenedFile::Refusal::Failed, errno);
        }
        if (!S_ISREG(walked.st.st_mode))
            return refused(OpenedFile::Refusal::NotRegular);
        // The last name is opened in the folder reached, without following: a link put there
        // since the walk is refused.
        const int fd = ::openat(walked.folder.get(), last, (flags & ~(O_CREAT | O_EXCL)) | kAlways | O_NOFOLLOW);
        if (fd < 0)
            return refused(errno == ELOOP ? OpenedFile::Refusal::ForeignLink : OpenedFile::Refusal::Failed, errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !sameFile(st, walked.st)) {
            ::close(fd);
            return refused(S_ISREG(st.st_mode) ? OpenedFile::Refusal::Failed : OpenedFile::Refusal::NotRegular);
        }
        OpenedFile r;
        r.fd = fd;
        r.refusal = OpenedFile::Refusal::None;
        return r;
    }
    return refused(OpenedFile::Refusal::Failed, EEXIST);
}

OpenedFile::Refusal regularFileRefusal(const QString& path) {
    WalkedPath walked;
    int error = 0;
    const OpenedFile::Refusal walk = walkPath(QFile::encodeName(path), true, walked, error);
    if (walk != OpenedFile::Refusal::None)
        return walk;
    if (!walked.exists)
        return walked.throughLink ? OpenedFile::Refusal::ForeignLink : OpenedFile::Refusal::Missing;
    return S_ISREG(walked.st.st_mode) ? OpenedFile::Refusal::None : OpenedFile::Refusal::NotRegular;
}

OpenedFile appendToRegularFile(const QString& path, std::string_view bytes, mode_t createMode) {
    OpenedFile file = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, createMode);
    if (file.fd < 0)
        return file;
    // A write that fails part way (a full disk, a size limit) is taken back: the file is cut to
    // its size before the attempt, so the caller may write the same bytes again later and each
    // reaches the file once, whole. (A writer appending to the same file at that moment would
    // lose its text too: output files are the program's own.)
    struct stat before {};
    const bool sized = ::fstat(file.fd, &before) == 0;
    if (!writeFully(file.fd, bytes)) {
        file.refusal = OpenedFile::Refusal::Failed;
        file.error = errno;
        if (sized)
            while (::ftruncate(file.fd, before.st_size) != 0 && errno == EINTR) {
            }
    }
    if (::close(file.fd) != 0 && file.refusal == OpenedFile::Refusal::None) {
        file.refusal = OpenedFile::Refusal::Failed;
        file.error = errno;
    }
    file.fd = -1;
    return file;
}

ssize_t readAt(int fd, char* buffer, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool writeAt(int fd, const char* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeFully(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readParts(int fd, off_t from, off_t end, const std::function<bool(std::string_view part, off_t at)>& part,
               off_t* reached) {
    std::vector<char> buffer(kFilePart);
    off_t at = from;
    bool ok = true;
    while (at < end) {
        const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kFilePart), end - at));
        const ssize_t n = readAt(fd, buffer.data(), want, at);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n > 0 && !part(std::string_view(buffer.data(), static_cast<size_t>(n)), at)) {
            at += n;
            ok = false;
            break;
        }
        at += n;
        if (static_cast<size_t>(n) < want)
            break; // the end of the file
    }
    if (reached)
        *reached = at;
    return ok;
}

} // namespace corvane
