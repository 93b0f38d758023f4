#pragma once
// The file channel's record of where a watched file's lines have arrived, output by output, so
// that a start after a stop or a crash gives each output what it lacks, once. It names the part
// of the file handed on ([from, read), known by its digest) and per output the place up to which
// every line has arrived there. It is written by the one atomic writer (writeFileAtomically: the
// data synced before the rename, the folder after; never through a link) on the records' worker
// thread (RecordWriter), and says whether the
// program ended cleanly (a record left by a crash is the last one written while the lines went
// on), and whether the serial device holds a broken piece of the line at its place: the line it
// took only part of at the end. Where that line's rest was given to SERIAL_TAIL.TMP, the record
// names that rest (a token of the end, also in the tail's header) and where the line ends: a start
// that finds that rest on the disk sends it first and counts the line as on the device; one that
// does not sends the line again whole, told, as when no rest could be kept.
//
// Two forms, one line of blank-separated fields each:
// - beside a file read and deleted (FILE_DEL.TMP), naming the file by device, inode, birth time
//   and change time (and the watched folder, for a record kept in the instance folder); `from`
//   is 0: the digest covers the file's beginning. The form written before places were kept per
//   output (7 fields, no version) is read as every output at its `read`.
// - beside the previous look of the incremental mode (FILE_POS.TMP), naming the previous look
//   by its size and modification time; [from, read) is a part of the pass's copy that follows it.
// Both end with the broken piece's fields: 1 or 0, the device's path and the separator sent
// before the line, each in hex ("-" for none) (version 3); then the kept rest's token in hex ("-"
// for none) and where the torn line ends (version 4).
#include "channels/FileHandOn.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace corvane {

// Opens a work file beside the watched one (FILE_LST.TMP, a record...) without following a link
// at its name (someone else's link in a shared folder would have the program write where the link
// points) and only when it is a regular file (a FIFO would block; a device at that name is not
// opened at all). -1 with errno EEXIST when something else stands at the name.
int openWorkFile(const QString& path, int flags);

class FileRecord {
public:
    static constexpr const char* kPositionFile = "FILE_POS.TMP";

    off_t from = 0;
    off_t read = 0;
    QByteArray digest; // SHA-256 of the file's bytes [from, read)
    FilePlaces places;
    bool clean = true;
    // Read-and-delete: device, inode, birth time (-1: none), change time in ns. Incremental: the
    // previous look's size and modification time in ns.
    std::array<long long, 4> file{};
    QString folder; // read-and-delete: the watched folder
    // The serial device holds the beginning of the line at its place without its end, on this
    // device; the separator goes to it before the line is sent again (none: the port's lines
    // have no one fixed end).
    bool broken = false;
    QByteArray brokenDevice;
    QByteArray separator;
    // The line's rest went to SERIAL_TAIL.TMP under this token (empty: it could not be kept), and
    // the line ends at tornEnd (past the serial place).
    QByteArray tailToken;
    off_t tornEnd = 0;

    QByteArray deleteRecordText() const;
    static std::optional<FileRecord> fromDeleteRecord(const QByteArray& text);
    QByteArray positionText() const;
    static std::optional<FileRecord> fromPosition(const QByteArray& text);

    // The record at a path, as text (empty when none, not a regular file, or too long).
    static QByteArray readText(const QString& path);
    // Whether something stands at the path (a record, or anything else at its name).
    static bool present(const QString& path);
    // Removes a record (a regular file only: nothing else at its name is touched).
    static void remove(const QString& path);

    // The digest of a range of a file, kept as the range grows (each byte read once).
    class Digest {
    public:
        Digest(int fd, off_t from) : m_fd(fd), m_to(from) {}
        // The digest of [from, to); empty when the file cannot be read that far.
        QByteArray to(off_t to);

    private:
        int m_fd;
        off_t m_to;
        bool m_failed = false;
        QCryptographicHash m_hash{QCryptographicHash::Sha256};
    };
};

} // namespace corvane
