#pragma once
// What the parts of the file channel share: the pass under way (FileChannel::Pass) with the
// descriptors and work files it holds. Used by the channel's own sources only.
#include "channels/FileChannel.h"
#include "channels/FileChannelFiles.h"
#include "channels/FileHandOn.h"
#include "channels/FileRecord.h"

#include <QFile>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace filechannel {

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

// How often an incremental pass copies a file that changed while it was copied, before it leaves
// it to a later poll.
constexpr int kCopyAttempts = 3;

// What the next start does without the incremental mode's record.
constexpr const char* kPositionNext = "a start after a stop or a crash hands every line after the previous look "
                                      "(FILE_LST.TMP) on again, to every output";

} // namespace filechannel

// The pass under way: what it reads, what it hands on, and what its record names. Before its
// lines go on, a pass prepares them a slice at a time (its stage), so that a file of any size
// never holds the window thread: read-and-delete copies the file; the incremental mode measures
// it, copies it, checks a copy during which the file was written, and compares the copy with the
// previous look; both then read the record's digest over what an earlier pass handed on.
struct FileChannel::Pass {
    using Fd = filechannel::Fd;
    using Lease = filechannel::Lease;
    using WorkFile = filechannel::WorkFile;
    enum class Kind { ReadAndDelete, Incremental, Unlinked };
    enum class Stage { Snapshot, Measure, Copy, Appended, Compare, Lines, Recall, Hand };
    Kind kind = Kind::ReadAndDelete;
    Stage stage = Stage::Hand;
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
    // The work of the stage under way, and what it found.
    int where = 0;   // read-and-delete: the copy is tried beside the file (0), then in the temporary folder
    int attempt = 0; // the incremental mode: copies made so far of a file that changed while copied
    std::unique_ptr<filechannel::RangeCopy> copying;
    std::unique_ptr<filechannel::RangeCompare> comparing;
    std::unique_ptr<filechannel::LineEndSearch> searching;
    std::unique_ptr<FileLines> fresher;  // the copy's lines from the first that may differ
    std::unique_ptr<FileLines> previous; // the previous look's, beside them
    bool lineBegins = true;              // the next piece of the copy begins a line
    struct stat after {};                // the file after its copy
    off_t cut = 0;                       // where the copy of a file written meanwhile ends
    // The lines to go on, and the record whose digest is checked before (up to its `read`).
    FileHandOn::Range range;
    std::optional<FileRecord> recalled;
    off_t digested = 0; // how far the digest has read
    bool crashed = false;
};

} // namespace corvane
