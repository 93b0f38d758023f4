#include "channels/FileChannelFiles.h"

#include "platform/Ansi.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <vector>

namespace corvane::filechannel {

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
bool lastLineEnd(int fd, off_t size, off_t& after, char only) {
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

// When the open file was made, in nanoseconds since 1970; -1 where the file system keeps no
// birth time.
int64_t birthTimeOf(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return -1;
    return static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

std::string nativePath(const QString& path) {
    return qStringToAnsi(QDir::toNativeSeparators(path));
}

} // namespace corvane::filechannel
