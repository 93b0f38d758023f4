#pragma once
// Files opened and read as the program takes outside files: a path is opened only when it names
// a regular file (a FIFO would block the opener until a peer came; a serial device would have
// its lines toggled, which resets many devices; a terminal could become the program's
// controlling terminal), its type looked at before the open and checked again on the open
// descriptor, never waiting and never as a controlling terminal; a symbolic link is followed
// only when every link of the path is the user's own, or root's in a folder only root can write
// (someone else's link in a shared folder could lead to the user's private files, to be read or
// written). The path is walked name by name from folder descriptors, so no link can be swapped
// in between the look and the open; the last name is opened in the folder reached, without
// following. And the positioned reads and writes that every
// file loop of the program goes through (interrupted and short calls are taken up again).
#include <QString>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace corvane {

struct OpenedFile {
    enum class Refusal {
        None,        // opened
        Missing,     // nothing at the path (and no O_CREAT)
        NotRegular,  // a FIFO, a device, a folder or a socket
        ForeignLink, // a symbolic link of another user on the way (or one leading nowhere)
        Failed,      // the system refused (error says why), or the path changed during the open
    };
    int fd = -1;
    Refusal refusal = Refusal::Failed;
    int error = 0; // the system's error number of the failed call
    // Why the file was not opened, as a short text for the debugger list.
    QString why() const;
};

// Why a file was not opened, short enough for one line of the read-only mark's tooltip on a small
// screen, naming what stands at the path when that is not a file ("a FIFO stands at its name").
QString refusalAt(const QString& path, const OpenedFile& file);

// A size bound as a person reads it: "64 MiB", "1 KiB", "200 bytes".
QString byteSizeText(long long bytes);

// Opens path (flags: the access mode, with O_APPEND, O_TRUNC or O_CREAT as wanted; O_NOFOLLOW
// refuses a link at the last name, the user's own too): only a regular file. With O_CREAT a
// missing file is created new (never through a link at its name) with createMode (less the
// umask). The descriptor is the caller's to close.
OpenedFile openRegularFile(const QString& path, int flags, mode_t createMode = 0600);

// What openRegularFile would say of the path without opening anything: None for a regular file
// reached through trusted links only, Missing when nothing is there (one could be created).
OpenedFile::Refusal regularFileRefusal(const QString& path);

// Appends the bytes to the file at path, opened as openRegularFile opens it (a regular file
// only, a link only when it is the user's own, nothing waited for), created when missing with
// createMode (less the umask). The result's refusal is None when all was written; otherwise it
// (and error) say why not, and the file is as it was before: what a failed write (a full disk)
// put in is cut off again, so the same bytes may be written again later and each reaches the
// file once, whole. Every output file of the program (File Write, {TX_FILE[, the logs) is
// written so.
OpenedFile appendToRegularFile(const QString& path, std::string_view bytes, mode_t createMode = 0666);

// Reads `size` bytes at `offset`: fewer only at the end of the file; -1 on a read error.
ssize_t readAt(int fd, char* buffer, size_t size, off_t offset);
// Writes all `size` bytes at `offset`; false on a write error (errno says which).
bool writeAt(int fd, const char* data, size_t size, off_t offset);

// Writes all of `bytes` at the descriptor's position (at the end for O_APPEND); false on a
// write error (errno says which).
bool writeFully(int fd, std::string_view bytes);

// Reads the range [from, end) of a file in parts of at most kFilePart bytes, handing each to
// `part` with its offset, until the range or the file ends or `part` returns false. Returns
// false on a read error or when `part` stopped; *reached (when given) tells where the reading
// stopped, so a caller that needs the whole range compares it with `end`.
constexpr size_t kFilePart = 64 * 1024;
bool readParts(int fd, off_t from, off_t end, const std::function<bool(std::string_view part, off_t at)>& part,
               off_t* reached = nullptr);

} // namespace corvane
