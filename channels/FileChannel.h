#pragma once
// The file channel: one text file exchanged with other programs. Read mode (TIM_FILE, 300 ms)
// hands the file's lines to GEST_RX_DATA with the source "FIL", either reading the whole file
// and deleting it, or handing on only the lines that are new since the previous look (its memory
// is FILE_LST.TMP beside the file). Write mode (TIM_FILE_OUT) appends the output buffer (the
// timer's Tag, filled by the output router) to the file, under a generated name when the path
// holds "DATETIMESEQ". AFF_FILE_STATUS shows the state.
//
// A file that another program still writes is not taken half-written. Read-and-delete takes a
// file only while no one has it open for writing (a read lease), or, where leases cannot be had,
// once it stayed unchanged for one poll; it hands on the lines of a private copy made while the
// lease holds writers back (writers may append while the lines are typed, and one that rewrites
// the file meanwhile mixes nothing into them). The copy is made beside the file, else in the
// temporary folder (no room beside it), as a named file removed at once where a file system
// refuses files without a name; where no copy can be made at all, the lines are read from the
// file itself, its lease kept meanwhile. It deletes the file only when the file is still as the
// copy found it (size and change time); otherwise the file stays and what was handed on is
// remembered with a digest (also in FILE_DEL.TMP beside it, or in the instance folder where the
// watched folder cannot be written, for the next start), so the next pass hands on only the rest,
// or the whole file again when it was rewritten or is another file (its birth time tells a file
// written anew at the same inode). A file handed on whole that stays as it was is not copied
// again at every poll. Nothing is renamed
// away from a writer. The incremental mode copies the file with the lease given back; a copy
// during which a writer only appended counts (the file still begins with it, up to its last line
// end), one whose beginning changed is made again. It hands on complete lines only, the last line
// without its end once no writer has the file open. Lines end at CR LF, CR or LF. A pass ends at
// the request to end (SIGTERM): the file is not deleted, and only what was handed on is recorded
// (FILE_LST.TMP, or the remembered part), so the next start hands on the rest once. When read
// mode starts on the file that write mode was writing, FILE_LST.TMP becomes a copy of it as it
// is: only lines added later go on. A failed pass says why in the debugger list, once.
//
// Only a regular file is read (a FIFO or a device shows "Error" and is never opened: its type is
// looked at first), opened without waiting and never as a controlling terminal, and through
// symbolic links only when every link of the chain is the user's own (RegularFile). Files are read in parts, and the
// incremental mode compares the copy with FILE_LST.TMP side by side, so a file of any size costs
// the same memory. The work files are never written through a link at their names. Write mode
// opens its target the same way (a FIFO, a device or another user's link is refused: "Error",
// and the debugger list says so), never waiting.
//
// The writer's 1 ms period (a "DATETIMESEQ" path) runs only while the buffer holds data: the
// timer is disabled while it has nothing to write and enabled by every text the router adds.
#include "platform/Drive.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class QDate;

namespace corvane {

class Clock;
class ControlSet;
class LinesInFlight;
class DebugLog;
class Dialogs;
class LineReceiver;

class FileChannel {
public:
    static constexpr uint32_t kPresentGreen = 0x80FF80;
    static constexpr const char* kListFile = "FILE_LST.TMP";
    static constexpr const char* kCopyFile = "FILE_CPY.TMP";
    // What read-and-delete handed on of a file that stayed (its length and digest), so a start
    // after an end in the middle of a pass hands on only the rest.
    static constexpr const char* kHandedFile = "FILE_DEL.TMP";
    static constexpr const char* kPickerCaption = "Chose input File";
    // The file is read and handed on in parts: no part handed on is longer (a longer line goes
    // on in parts), and memory stays flat whatever the file's size.
    static constexpr size_t kMaxPart = 64 * 1024;
    // Room the outputs must have beyond a line's own length before it goes on: what the
    // pipeline may add (prefix, suffix, replacements).
    static constexpr size_t kRoomMargin = kMaxPart;
    // The longest a wait for the outputs sleeps between two looks (yielding between them).
    static constexpr unsigned long kWaitMs = 5;

    FileChannel(ControlSet& main, const Clock& clock);
    ~FileChannel();
    FileChannel(const FileChannel&) = delete;
    FileChannel& operator=(const FileChannel&) = delete;

    void setReceiver(LineReceiver* receiver) { m_receiver = receiver; }
    // Where paths are found (none: the default drive folder).
    void setDrive(const Drive* drive) { m_drive = drive; }
    void setDebugLog(DebugLog* debug) { m_debug = debug; }
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    // Without read leases (as for files of other users, or file systems without them), a file is
    // taken once it stayed unchanged for one poll.
    void setLeasesAllowed(bool allowed) { m_leases = allowed; }
    // For tests: runs in a read-and-delete pass just before the delete, with the file's
    // descriptor (its lease held).
    void setBeforeDelete(std::function<void(int fd)> hook) { m_beforeDelete = std::move(hook); }
    // For tests: runs in an incremental pass just before each copy of the file is made (its lease
    // given back, as a writer may write then).
    void setBeforeCopy(std::function<void()> hook) { m_beforeCopy = std::move(hook); }
    // For tests: the request to end (by default the program's, set by SIGTERM), read before
    // every line a pass hands on.
    void setEndRequested(std::function<bool()> ended) { m_endRequested = std::move(ended); }
    // For tests: an error injected into the making of read-and-delete's private copy (0: none),
    // for the folder where it is tried and the step.
    enum class CopyStep { UnnamedOpen, Write };
    void setCopyFault(std::function<int(const QString& folder, CopyStep step)> fault) {
        m_copyFault = std::move(fault);
    }
    // Connects INP_FILE_DIR's handler and the writer's wake-up.
    void install();

    void TIM_FILE_Timer();
    void TIM_FILE_OUT_Timer();
    void INP_FILE_DIR_Change();
    // The picker F_CHOSE_FILE: the chosen file's path goes into INP_FILE_DIR.
    void B_FILE_CHOSE_Click();

    // The name "DATETIMESEQ" stands for: the date as YYYYMMDD, the clock (seconds since midnight
    // at single precision) as "00000.000" without its point, and the prefix's characters of
    // codes 48 to 122 except the path separator "\".
    static std::string generatedName(const QDate& date, double secondsSinceMidnight, std::string_view prefix);

private:
    struct FileId {
        dev_t dev = 0;
        ino_t ino = 0;
        int64_t size = -1;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0; // the change time: any write, truncation or rename moves it
        // The birth time (-1 where the file system keeps none): a file removed and written again
        // at the same path often gets the same inode, never the same birth time.
        int64_t birthNs = -1;
        bool operator==(const FileId&) const = default;
        bool sameFile(const FileId& o) const { return dev == o.dev && ino == o.ino; }
    };
    // What was handed on from a file that stayed: its first `size` bytes, known by their digest,
    // so a file rewritten meanwhile (even to a larger size) is read again from its start. The
    // file is known by its device, inode and birth time (where there is none, by its change
    // time: it must not have been written since).
    struct HandedOn {
        FileId file;
        QByteArray digest;
        bool names(const FileId& id) const;
    };

    QString local(std::string_view path) const;
    void setStatus(const char* text, uint32_t colour);
    // Both passes take over the descriptor of the watched file; a failed pass leaves why in
    // m_passError.
    bool readAndDelete(const QString& path, int fd);
    bool incremental(const QString& path, int fd);
    bool fail(std::string why);
    void reportReadFailure();
    bool endRequested() const;
    int snapshotOf(int fd, off_t size, const QString& folder, std::string& why);
    // The record is kept beside the file (FILE_DEL.TMP), or, where that folder cannot be written,
    // in the instance folder, naming the watched folder.
    void keepHandedOn(const QString& folder);
    void recallHandedOn(const QString& folder);
    QString instanceRecord() const;
    int freshCopyFile(const QString& folder);
    int openList(const QString& folder);
    // When read mode starts on the file that write mode was writing, the previous look becomes
    // the file as it is: only lines added later go on.
    void readModeStarted();
    bool takeAsSeen(const QString& path);
    // Hands on the non-empty lines of a range of the file; `read`: where the handing on stopped
    // (`stopped`: at the request to end).
    bool handOnLines(int fd, off_t from, off_t end, off_t& read, bool& stopped);
    void drainUnlinked();
    void handOn(std::string line);
    void waitYielding(double seconds);
    // A line goes on only while the outputs it goes to have room for it (and what the pipeline
    // may add to it), so a file is read no faster than its slowest output takes it; a pass waits
    // until what it handed on has left the program before it deletes the file or moves its
    // previous look past it. Both return false when asked to end meanwhile.
    bool waitForRoom(size_t bytes);
    bool waitUntilLeft(LinesInFlight& lines);
    // Asked to end: the outputs finish what a device was given; where in the file everything
    // handed on has left the program (the rest comes at the next start).
    off_t leftAtEnd(LinesInFlight& lines);
    static void waitAMoment(size_t room, size_t& lastRoom, unsigned long& idleMs);
    void followOutput();
    void showOutputStatus();
    static bool outputRefused(const QString& path);

    ControlSet& m_main;
    const Clock& m_clock;
    const Drive* m_drive = nullptr;
    LineReceiver* m_receiver = nullptr;
    DebugLog* m_debug = nullptr;
    Dialogs* m_dialogs = nullptr;
    bool m_inPass = false;
    bool m_leases = true;
    PollMemo m_poll; // the watched file's
    FileId m_lastLook; // the watched file at the previous poll (where leases cannot be had)
    HandedOn m_handedOn; // a file handed on but not deleted yet
    QByteArray m_keptRecord; // the record last written, not written again while it is the same
    // A file deleted while a writer was opening it: kept open, its later text is handed on once
    // the writer has closed it.
    int m_unlinkedFd = -1;
    int64_t m_unlinkedHanded = 0;
    bool m_writeFailing = false;
    bool m_outputRefused = false; // the last write found something that is not written to
    std::string m_passError;      // why the pass in progress failed
    std::string m_readFailure;    // the failure last written to the debugger list
    std::string m_writtenPath;    // what write mode wrote to, until read mode starts
    int m_outObserver = 0;
    int m_readObserver = 0;
    std::function<bool()> m_endRequested;
    std::function<int(const QString&, CopyStep)> m_copyFault;
    std::function<void(int fd)> m_beforeDelete;
    std::function<void()> m_beforeCopy;
};

} // namespace corvane
