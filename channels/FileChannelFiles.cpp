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

Progress RangeCopy::run(const Slice& slice) {
    m_buffer.resize(kFilePart);
    while (m_at < m_size) {
        const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kFilePart), m_size - m_at));
        const ssize_t n = readAt(m_from, m_buffer.data(), want, m_at);
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO; // EIO: the file shrank meanwhile
            return Progress::Failed;
        }
        if (!writeAt(m_to, m_buffer.data(), static_cast<size_t>(n), m_at)) {
            m_error = errno;
            return Progress::Failed;
        }
        m_at += n;
        if (m_at < m_size && slice.over())
            return Progress::More;
    }
    return Progress::Done;
}

Progress RangeCompare::run(const Slice& slice) {
    m_mine.resize(kFilePart);
    m_other.resize(kFilePart);
    while (m_at < m_size) {
        const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kFilePart), m_size - m_at));
        const ssize_t n = readAt(m_a, m_mine.data(), want, m_at);
        const ssize_t o = n > 0 ? readAt(m_b, m_other.data(), static_cast<size_t>(n), m_at) : 0;
        const size_t mine = n < 0 ? 0 : static_cast<size_t>(n);
        const size_t common = std::min(mine, o < 0 ? size_t{0} : static_cast<size_t>(o));
        const auto first =
            std::mismatch(m_mine.begin(), m_mine.begin() + static_cast<std::ptrdiff_t>(common), m_other.begin());
        const off_t same = static_cast<off_t>(first.first - m_mine.begin());
        if (same < static_cast<off_t>(want)) {
            m_differing = m_at + same; // a difference, or the end of what one of them holds
            return Progress::Done;
        }
        m_at += same;
        if (m_at < m_size && slice.over())
            return Progress::More;
    }
    m_differing = m_size;
    return Progress::Done;
}

Progress LineEndSearch::run(const Slice& slice) {
    m_buffer.resize(kFilePart);
    while (m_end > 0) {
        const off_t from = std::max<off_t>(0, m_end - static_cast<off_t>(m_buffer.size()));
        const ssize_t n = readAt(m_fd, m_buffer.data(), static_cast<size_t>(m_end - from), from);
        if (n != m_end - from)
            return Progress::Failed;
        for (ssize_t i = n; i > 0; --i) {
            const char c = m_buffer[static_cast<size_t>(i - 1)];
            if (m_only ? c == m_only : c == '\r' || c == '\n') {
                m_after = from + i;
                return Progress::Done;
            }
        }
        m_end = from;
        if (m_end > 0 && slice.over())
            return Progress::More;
    }
    m_after = 0;
    return Progress::Done;
}

bool lastLineEnd(int fd, off_t size, off_t& after, char only) {
    LineEndSearch search(fd, size, only);
    if (search.run(Slice::whole()) != Progress::Done)
        return false;
    after = search.after();
    return true;
}

off_t firstDifference(int a, int b, off_t size) {
    RangeCompare compare(a, b, size);
    compare.run(Slice::whole());
    return compare.differing();
}

bool copyRange(int from, int to, off_t size) {
    RangeCopy copy(from, to, size);
    if (copy.run(Slice::whole()) == Progress::Done)
        return true;
    errno = copy.error();
    return false;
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
