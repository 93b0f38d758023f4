#pragma once
// The file helpers of the file channel's passes: read leases on the watched file, ranges of files
// copied, compared and digested a part at a time, and a file's identity.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace corvane::filechannel {

enum class Lease { Held, WriterOpen, Unavailable };

// Takes a read lease on the file (Unavailable when leases are not `allowed` or cannot be had).
Lease takeReadLease(int fd, bool allowed);
void giveLeaseBack(int fd);
// Whether no writer asked to open the file since the lease was taken.
bool leaseIntact(int fd);

// Where the last line end (CR or LF, or only `only` when given) of the first `size` bytes lies
// (the offset after it); 0 when none.
bool lastLineEnd(int fd, off_t size, off_t& after, char only = 0);
// Copies the first `size` bytes of one file to the start of another, a part at a time; false
// (errno says why) when they cannot all be read or written.
bool copyRange(int from, int to, off_t size);
// Where the first `size` bytes of two files first differ (`size` when they do not, or less when
// one cannot be read that far).
off_t firstDifference(int a, int b, off_t size);
// A digest of the first `size` bytes of a file; empty when they cannot all be read.
QByteArray digestOf(int fd, off_t size);

// Whether a file is still as it was looked at: the same file, size and change time (every write,
// truncation or rewrite moves the change time).
bool unchangedSince(const struct stat& now, const struct stat& then);
// A file's identity as the channel keeps it (FileChannel::FileId), without its birth time.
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
int64_t birthTimeOf(int fd);

// A path as the user writes it (the system's separators), for what is told.
std::string nativePath(const QString& path);

} // namespace corvane::filechannel
