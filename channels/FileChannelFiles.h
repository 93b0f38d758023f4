#pragma once
// The file helpers of the file channel's passes: read leases on the watched file, ranges of files
// copied, compared and digested a part at a time, and a file's identity.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace corvane::filechannel {

enum class Lease { Held, WriterOpen, Unavailable };

// Takes a read lease on the file (Unavailable when leases are not `allowed` or cannot be had).
Lease takeReadLease(int fd, bool allowed);
void giveLeaseBack(int fd);
// Whether no writer asked to open the file since the lease was taken.
bool leaseIntact(int fd);

// Long work on files goes in slices, so that the window thread answers its events between them: a
// slice ends once kTime has passed, looked at after each part of kFilePart bytes (whole: never).
class Slice {
public:
    static constexpr std::chrono::milliseconds kTime{20};
    Slice() : m_end(std::chrono::steady_clock::now() + kTime) {}
    static Slice whole() {
        Slice s;
        s.m_end = std::chrono::steady_clock::time_point::max();
        return s;
    }
    bool over() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

enum class Progress { More, Done, Failed };

// Copies the first `size` bytes of one file to the start of another, a part at a time; Failed
// (`error` says why) when they cannot all be read or written.
class RangeCopy {
public:
    RangeCopy(int from, int to, off_t size) : m_from(from), m_to(to), m_size(size) {}
    Progress run(const Slice& slice);
    int error() const { return m_error; }

private:
    int m_from;
    int m_to;
    off_t m_size;
    off_t m_at = 0;
    int m_error = 0;
    std::vector<char> m_buffer;
};

// Where the first `size` bytes of two files first differ, once Done: `size` when they do not, or
// less when one cannot be read that far.
class RangeCompare {
public:
    RangeCompare(int a, int b, off_t size) : m_a(a), m_b(b), m_size(size) {}
    Progress run(const Slice& slice);
    off_t differing() const { return m_differing; }

private:
    int m_a;
    int m_b;
    off_t m_size;
    off_t m_at = 0;
    off_t m_differing = 0;
    std::vector<char> m_mine;
    std::vector<char> m_other;
};

// Where the last line end (CR or LF, or only `only` when given) of the first `size` bytes lies
// (the offset after it; 0 when none), once Done; Failed when they cannot be read.
class LineEndSearch {
public:
    LineEndSearch(int fd, off_t size, char only = 0) : m_fd(fd), m_end(size), m_only(only) {}
    Progress run(const Slice& slice);
    off_t after() const { return m_after; }

private:
    int m_fd;
    off_t m_end;
    char m_only;
    off_t m_after = 0;
    std::vector<char> m_buffer;
};

// The same at once (for what runs only when the user switches modes).
bool copyRange(int from, int to, off_t size);
bool lastLineEnd(int fd, off_t size, off_t& after, char only = 0);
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
