#include "platform/RegularFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
        return QStringLiteral("a symbolic link that is not the user's own, or leads nowhere");
    case Refusal::Failed:
        break;
    }
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("it changed while it was opened");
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

} // namespace

OpenedFile openRegularFile(const QString& path, int flags, mode_t createMode) {
    const QByteArray name = QFile::encodeName(path);
    constexpr int kAlways = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Twice at most: a file created by someone else between the look and the create is looked
    // at again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat link {};
        if (::lstat(name.constData(), &link) != 0) {
            if (errno != ENOENT)
                return refused(OpenedFile::Refusal::Failed, errno);
            if (!(flags & O_CREAT))
                return refused(OpenedFile::Refusal::Missing, ENOENT);
            // Created new: O_EXCL with O_NOFOLLOW never goes through a link put at the name.
            const int fd = ::open(name.constData(), flags | O_EXCL | O_NOFOLLOW | kAlways, createMode);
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
        const bool isLink = S_ISLNK(link.st_mode);
        // O_NOFOLLOW in flags: no link at all, not even the user's own.
        if (isLink && (link.st_uid != ::geteuid() || (flags & O_NOFOLLOW)))
            return refused(OpenedFile::Refusal::ForeignLink);
        struct stat target = link;
        if (isLink && ::stat(name.constData(), &target) != 0)
            return refused(OpenedFile::Refusal::ForeignLink, errno);
        if (!S_ISREG(target.st_mode))
            return refused(OpenedFile::Refusal::NotRegular);
        const int fd = ::open(name.constData(), (flags & ~(O_CREAT | O_EXCL)) | kAlways | (isLink ? 0 : O_NOFOLLOW));
        if (fd < 0)
            return refused(errno == ELOOP ? OpenedFile::Refusal::ForeignLink : OpenedFile::Refusal::Failed, errno);
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && sameFile(st, target);
        if (ok && isLink) {
            // The link must still be the user's and still lead to the file opened.
            struct stat again {};
            struct stat now {};
            ok = ::lstat(name.constData(), &again) == 0 && S_ISLNK(again.st_mode) && again.st_uid == ::geteuid() &&
                 ::stat(name.constData(), &now) == 0 && sameFile(now, st);
        }
        if (!ok) {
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

OpenedFile appendToRegularFile(const QString& path, std::string_view bytes, mode_t createMode) {
    OpenedFile file = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, createMode);
    if (file.fd < 0)
        return file;
    if (!writeFully(file.fd, bytes)) {
        file.refusal = OpenedFile::Refusal::Failed;
        file.error = errno;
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
