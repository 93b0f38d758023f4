#pragma once
// Windows paths of the configuration ("C:\CorvaneProduction.CFG\GENERAL.CFG") onto this machine.
// "C:\" is the drive folder: $CORVANE_DRIVE_C, else ~/.local/share/corvane-dozedezo/C; another
// letter X is the sibling folder X. A POSIX path is used as it is. Existing names are matched
// without regard to case, as on Windows; a name that does not exist keeps the spelling given.
#include <QString>
#include <string>
#include <string_view>

namespace corvane {

// What a poll of one file keeps between its looks (Drive::existsPolled).
struct PollMemo {
    std::string path;      // the file of the last "absent" answer that may be kept, as asked
    QString folder;        // its local folder
    long long change = -1; // the folder's modification time then
};

class Drive {
public:
    // An empty root takes $CORVANE_DRIVE_C or the default folder. The sandbox folder is
    // $CORVANE_DRIVE_SANDBOX (set by the tests' temporary drive, never by the program).
    explicit Drive(QString driveCRoot = {});
    // A drive whose paths must stay inside the sandbox folder (none when empty): a path that
    // leads elsewhere ("C:\..\..\x", "/etc/x", a relative name outside it) maps to
    // refusedPath(), where nothing can be read, written or deleted.
    Drive(QString driveCRoot, QString sandbox);

    static constexpr const char* kRefusedPath = "/proc/corvane-refused-path";
    const QString& sandbox() const { return m_sandbox; }

    QString driveFolder(char letter = 'C') const;
    QString toLocal(std::string_view windowsPath) const;
    bool exists(std::string_view windowsPath) const;
    // exists() for a file looked for again and again (a poll): an absent file is looked for in
    // its folder's listing (its name in any case) again only after the folder changed (a file
    // appearing, vanishing or renamed changes the folder's modification time; one stat).
    bool existsPolled(std::string_view windowsPath, PollMemo& memo) const;

    static QString defaultDriveCRoot();

private:
    QString m_root;
    QString m_sandbox;
};

// When a local file or folder last changed (its modification time), in nanoseconds since 1970;
// -1 when it cannot be read.
long long lastChangeNs(const QString& localPath);

// A name taken from a file, a package or device data, as a plain file name: empty when it
// holds a path separator, a drive colon, or is "." or "..", so it never names a path elsewhere.
std::string plainFileName(std::string_view name);

// Writes the bytes to a temporary file beside the target and renames it over the target, so
// a crash or a full disk never leaves a half-written file; the file and then its folder are
// synced, so the new file is on disk once this returns. New files are readable by their
// owner only; a regular file replaced keeps its permissions. A link at the target is replaced
// by the file, never written through (the temporary file is created new, never through a
// link). Returns false (the old file untouched) when anything fails; *error says why.
// The temporary file is "<name>.CVTMP-" and six letters or digits, a name that no person gives
// a file: a write killed before its rename leaves it, and removeTemporaryCopies() clears it.
bool writeFileAtomically(const QString& path, std::string_view bytes, QString* error = nullptr);

// Whether a file name is one of writeFileAtomically's temporary files.
bool isTemporaryCopyName(const QString& name);
// Removes the temporary files of killed atomic writes from a folder (not its subfolders); only
// those of the file `of` (any spelling) when it is given. Other files are never touched, nor
// the temporary file of a write this process still makes (on another thread).
void removeTemporaryCopies(const QString& folder, const QString& of = {});

// Creates the file at path anew with the bytes, the file and then its folder synced to disk,
// readable by its owner only. A stale entry at that name (a file or a link, not a folder) is
// removed first; the file is created without following links and only when nothing stands
// there, so no write goes through a link planted at the name. False (no file left) when
// anything fails.
bool writeNewFile(const QString& path, std::string_view bytes, QString* error = nullptr);

// Syncs a folder's entries to disk (a rename, a file created or removed in it).
void syncFolder(const QString& folder);

// Appends the bytes to the file at path, creating it (readable by its owner only) when missing.
// A link at that name is replaced by a new file, never written through; only a regular file is
// opened (a FIFO or a device there is never opened, so nothing waits), never as a controlling
// terminal. False when it fails.
bool appendToFile(const QString& path, std::string_view bytes, QString* error = nullptr);

// Reads a regular file whole, up to maxBytes. A FIFO, a device or a folder is not read (its type
// is looked at before anything is opened, so nothing is waited for); a symbolic link is followed
// only when it is the user's own (a file picked through the user's own link still reads); a
// file larger than maxBytes is not read at all. With followLink false no link is followed, not
// even the user's own (CannotOpen).
struct FileRead {
    enum class Status { Read, CannotOpen, NotAFile, TooLarge };
    Status status = Status::CannotOpen;
    std::string bytes;
    QString error;        // why it could not be opened
    bool missing = false; // CannotOpen because nothing stands at the name
    // Why the file was not read, short enough for one line of the debugger list, a message or
    // the read-only mark's tooltip: what stands at the name when it is no file ("a FIFO stands
    // at its name"), the bound it passes ("larger than 64 MiB"), or the system's refusal. Empty
    // when it was read.
    QString why;
};
FileRead readRegularFile(const QString& path, long long maxBytes, bool followLink = true);
// What readRegularFile would say of the file, without reading it (Read: it would be read; no
// bytes are given): for a reader of its own (a picture decoder) to know beforehand.
FileRead lookAtRegularFile(const QString& path, long long maxBytes, bool followLink = true);

} // namespace corvane
