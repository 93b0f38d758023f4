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
// again at every poll. Nothing is renamed away from a writer. The incremental mode copies the
// file with the lease given back; a copy during which a writer only appended counts (the file
// still begins with it, up to its last line end), one whose beginning changed is made again. It
// hands on complete lines only, the last line without its end once no writer has the file open.
// Lines end at CR LF, CR or LF; each goes on whole up to 1 MiB, a longer one in parts of 1 MiB,
// told. When read mode starts on the file that write mode was writing,
// FILE_LST.TMP becomes a copy of it as it is: only lines added later go on. A failed pass says
// why in the debugger list, once.
//
// A pass is a state, not a loop: it hands on what its outputs take now (FileHandOn), and the
// channel's timer resumes it when there is room, when the pace of the incremental mode lets the
// next line go, or to see its lines arrive. Nothing waits in place: the event loop runs inside a
// pass only in its lines' own calls, and no pass resumes while a line it handed on is still in
// its call. A pass that ends on a file written meanwhile is followed at once by the next one (not
// at the next poll), which hands on only what the record's digest does not cover. A line has
// left the program for an output only once it arrived there (typed, on the device, taken by the
// peers) or was dropped and told; the file is deleted, and FILE_LST.TMP moves past a line, only
// once it has left for every output it goes to. The record keeps each
// output's own place and follows the lines as they arrive (at most once a second while a pass
// runs: a flood does not wait for a sync every few lines), so a crash repeats at most about the
// last second (and what passed while the last record was on its way to the
// disk): read-and-delete keeps it in FILE_DEL.TMP, the incremental
// mode in FILE_POS.TMP beside FILE_LST.TMP (places in the pass's copy; FILE_LST.TMP itself moves
// at the end of a pass and at the end of the program). At the end of the program (programEnds,
// once the outputs have finished) the record is written once, and a start gives each output
// what it lacks: a line some outputs had goes again only to the others. The keyboard keeps what
// it did not type (the queue hands it back untyped); the TCP peers and the plugin link are given
// nothing again: what they had not taken is dropped and told. A start after a crash says from
// which line the file goes on (the debugger list and stderr). Every record is written by the one
// atomic writer (synced before its rename, the folder after), off the window thread (RecordWriter:
// in order, the newest of a record kept; a pass never waits for it, the end does, within the
// stop's bound); a record read back is read as it will land. One that cannot be written is told
// once (the debugger list, the file section's tooltip, stderr at the end) with what a start would
// do, and one that cannot be read is told at the start, the lines going again from the place
// before it. Where the serial device took part of a line, the end's record says so, naming the
// rest given to SERIAL_TAIL.TMP (its token): the start that finds that rest on the disk counts the
// line as on the device (the rest goes first); one that does not (the rest refused, or not on the
// disk when the program ended) sends the line again whole and tells the broken piece. The stop
// tells only what it knows: a record not on the disk within its bound is told so, and the next
// start goes by what it finds there; a start that finds the record of a pass under way (a crash,
// or an end whose record did not land) tells the lines that may come again and, where no rest of
// a torn line landed, that the serial device may hold the beginning of a line.
//
// Only a regular file is read (a FIFO or a device shows "Error" and is never opened: its type is
// looked at first), opened without waiting and never as a controlling terminal, and through
// symbolic links only when every link of the chain is the user's own (RegularFile). Files are
// read in parts, and the incremental mode compares the copy with FILE_LST.TMP side by side, so a
// file of any size costs the same memory. A file of any size costs no stall either: every copy,
// comparison, digest and hand-on goes in slices of about 20 ms, the window thread answering its
// events between them, and the request to end stops a pass between two slices. The work files are never written through
// a link at their names. Write mode opens its target the same way (a FIFO, a device or another user's link is refused:
// "Error", and the debugger list says so), never waiting.
//
// The writer's 1 ms period (a "DATETIMESEQ" path) runs only while the buffer holds data: the
// timer is disabled while it has nothing to write and enabled by every text the router adds.
#include "channels/FileRecord.h"
#include "channels/RecordWriter.h"
#include "platform/Drive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

class QDate;

namespace corvane {

class Clock;
class ControlSet;
class DebugLog;
class Dialogs;
class LineReceiver;
namespace filechannel {
class Slice;
}

class FileChannel {
public:
    static constexpr uint32_t kPresentGreen = 0x80FF80;
    static constexpr const char* kListFile = "FILE_LST.TMP";
    static constexpr const char* kCopyFile = "FILE_CPY.TMP";
    // Where read-and-delete keeps what it handed on of a file that stayed, and where each
    // output's lines arrived, so a start after an end in the middle of a pass gives each output
    // only what it lacks.
    static constexpr const char* kHandedFile = "FILE_DEL.TMP";
    // Where the incremental mode keeps the places beyond FILE_LST.TMP.
    static constexpr const char* kPositionFile = FileRecord::kPositionFile;
    // The unwritten rest of a line the serial device took only part of at the end, in the
    // instance folder: sent first at the next start.
    static constexpr const char* kSerialTailFile = "SERIAL_TAIL.TMP";
    static constexpr const char* kPickerCaption = "Chose input File";
    // The file is read in parts, and a line goes on whole up to this many bytes: a longer line
    // goes on in parts of this size, each as a line, and is told (the debugger list, the file
    // section's tooltip); memory stays flat whatever the file's size.
    static constexpr size_t kMaxLine = FileHandOn::kMaxLine;
    // The record follows the lines as they arrive, at most this often while a pass runs.
    static constexpr double kRecordSeconds = 1.0;
    // How long the channel's timer waits at most between two looks while the outputs hold a
    // pass (the wait grows while nothing moves).
    static constexpr int kWaitMs = 10;
    // What one step of a pass reads at most beyond its last line (a slice of its record's digest).
    static constexpr off_t kStepBytes = 1024 * 1024;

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
    // every line a pass hands on. Asked to end, a pass hands on nothing more and waits for
    // programEnds.
    void setEndRequested(std::function<bool()> ended) { m_endRequested = std::move(ended); }
    // For tests: an error injected into the making of read-and-delete's private copy (0: none),
    // for the folder where it is tried and the step.
    enum class CopyStep { UnnamedOpen, Write };
    void setCopyFault(std::function<int(const QString& folder, CopyStep step)> fault) {
        m_copyFault = std::move(fault);
    }
    // Connects INP_FILE_DIR's handler and the writer's wake-up.
    void install();

    // The poll: starts a pass, or resumes the one under way.
    void TIM_FILE_Timer();
    void TIM_FILE_OUT_Timer();
    void INP_FILE_DIR_Change();
    // The picker F_CHOSE_FILE: the chosen file's path goes into INP_FILE_DIR.
    void B_FILE_CHOSE_Click();

    // Whether a pass is under way and goes on by itself (begun, not ended, not stopped by the
    // request to end, which leaves it to programEnds).
    bool passRunning() const { return m_pass != nullptr && !m_stopped; }
    // The serial device at the end: it took only part of a text (torn). Its rest was given to
    // SERIAL_TAIL.TMP under `token` (whether it lands there is for the next start to find), or
    // none was given (empty token): then `kept` says whether it is on the disk already.
    struct SerialEnd {
        bool torn = false;
        bool kept = false;
        std::string device;    // the device's path
        std::string separator; // what goes to it before the line is sent again (empty: nothing)
        std::string token;     // names the rest given to SERIAL_TAIL.TMP at this end
    };
    // The program ends, once the outputs have finished what they were given: the record of the
    // pass under way is written, once, and nothing is handed on any more. A torn line whose rest
    // is on the disk (kept) counts as arrived at the device; otherwise the record notes the broken
    // piece, with the token of a rest given, and the next start sends the line again whole, told,
    // unless it finds that rest. True when the torn text is a line of the pass (false: another
    // text, or nothing torn).
    // The records are waited for until `until` (none: the stop's bound from now); past it, what
    // is left is told as not on the disk yet.
    bool programEnds(const SerialEnd& serial, RecordWriter::Deadline until = {});
    void programEnds(bool serialTorn) { programEnds(SerialEnd{serialTorn, serialTorn, {}, {}, {}}); }
    // Where the records go to the disk, off the window thread (the serial device's torn tail too).
    RecordWriter& records() { return m_records; }
    // Whether a record given to the writer has not been told written yet.
    bool recordsPending() const { return m_records.busy(); }
    // Where a start tells that the serial device holds a broken piece of the line that goes
    // again (the port's tooltip; the separator goes to that device before the line).
    using BrokenPiece =
        std::function<void(const std::string& told, const std::string& device, const std::string& separator)>;
    void setBrokenPiece(BrokenPiece brokenPiece) { m_brokenPiece = std::move(brokenPiece); }
    // A start found the rest of a line torn at the last end on the disk (SERIAL_TAIL.TMP), under
    // this token (empty: one kept before tokens): it goes to the device first.
    void keptTailFound(const QByteArray& token) {
        m_tailFound = true;
        m_tailToken = token;
    }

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
    struct Pass;

    QString local(std::string_view path) const;
    void setStatus(const char* text, uint32_t colour);
    // Both passes take over the descriptor of the watched file and begin a pass (m_pass), which
    // resume() carries on; one that cannot begin leaves why in m_passError.
    bool readAndDelete(const QString& path, int fd);
    bool incremental(const QString& path, int fd);
    // A pass prepares its lines a slice at a time (Pass::Stage): More (come back), Next (the next
    // stage may go on in this slice), Ready (the lines go on), Nothing (nothing to hand on: the
    // file is as the previous look saw it, or taken at a later poll), Failed (m_passError says
    // why).
    enum class Prepared { More, Next, Ready, Nothing, Failed };
    void prepareSlice();
    Prepared failed(std::string why);
    // Read-and-delete: its private copy (FILE_CPY.TMP beside it, or in the temporary folder), then
    // the record of what an earlier pass handed on.
    Prepared prepareReadAndDelete(Pass& pass, const filechannel::Slice& slice);
    int openSnapshot(const QString& where, std::string& why);
    Prepared snapshotSlice(Pass& pass, const filechannel::Slice& slice);
    Prepared takeSnapshot(Pass& pass);
    Prepared beginReadAndDelete(Pass& pass, int source);
    Prepared recallReadAndDelete(Pass& pass, const filechannel::Slice& slice);
    // The incremental mode: what is taken of the file, its copy (FILE_CPY.TMP, made again while a
    // writer rewrites its beginning), where it first differs from the previous look (pass.from),
    // then the record beside the previous look.
    Prepared prepareIncremental(Pass& pass, const filechannel::Slice& slice);
    Prepared measureSlice(Pass& pass, const filechannel::Slice& slice);
    Prepared startCopy(Pass& pass);
    Prepared copySlice(Pass& pass, const filechannel::Slice& slice);
    Prepared appendedSlice(Pass& pass, const filechannel::Slice& slice);
    Prepared copyAgain(Pass& pass);
    Prepared madeCopy(Pass& pass);
    Prepared compareSlice(Pass& pass, const filechannel::Slice& slice);
    Prepared linesSlice(Pass& pass, const filechannel::Slice& slice);
    Prepared beginIncremental(Pass& pass);
    Prepared recallIncremental(Pass& pass, const filechannel::Slice& slice);
    // The digest of the pass's lines up to `to`, read a slice at a time: true once it is there.
    bool digestSlice(Pass& pass, off_t to, const filechannel::Slice& slice, QByteArray& digest);
    // The lines go on (Ready).
    Prepared startHanding(Pass& pass);
    void resume();
    FileHandOn::State step(FileHandOn& handOn);
    // The channel's timer comes back in `ms`: to resume the pass under way, or, with none, to
    // begin the next one.
    void schedule(int ms);
    // Whether the watched file was written while the pass handed it on (it is still there).
    static bool writtenMeanwhile(const Pass& pass);
    // Every line of the pass has arrived everywhere: the file goes (read-and-delete), or
    // FILE_LST.TMP becomes the pass's copy. False (m_passError says why) when that fails.
    bool finishReadAndDelete(Pass& pass);
    bool finishIncremental(Pass& pass);
    void endPass(bool ok);
    // The record of the pass, once it moved enough since the last one (or at once: `now`);
    // clean: the program ends as it should.
    void keepRecord(Pass& pass, bool now, bool clean = false);
    void showWait(const std::string& note);
    // A line of the pass longer than kMaxLine goes on in parts: told once per line.
    void tellLongLine(const QString& path, off_t at);
    // The file section's tooltip: what the pass waits for, and a record that cannot be written
    // or read.
    void showNotes();
    // Writes a record through the one atomic writer; one that cannot be written is told once
    // (the debugger list, the tooltip; stderr at the end) with what the next start will do.
    // `landed` (when given) hears whether it is on the disk.
    void writeRecord(const QString& path, const QByteArray& text, const std::string& next,
                     std::function<void(bool landed)> landed = {});
    void recordWritten();
    // Refused, or not on the disk within the stop's bound (late).
    void recordRefused(const QString& path, const RecordWriter::Outcome& outcome, const std::string& next);
    void tellRefusedAtEnd(RecordWriter::Deadline until);
    // The incremental mode's end: the places beyond the previous look, then the look moved.
    void endIncremental(Pass& pass, RecordWriter::Deadline until);
    // The broken piece of the end in a record.
    void markBroken(FileRecord& record) const;
    // A record read at a start; one that stands there and cannot be read is told once, with what
    // the pass does instead (`instead`).
    std::optional<FileRecord> readRecord(const QString& path, bool position, const std::string& instead);
    // What a start makes of the serial device's line in the record it goes on from: a torn
    // line's rest found on the disk counts the line as on the device (the place moves past it);
    // else the broken piece is told (tellBroken), or, after an end that left the record of a
    // pass under way and no rest, that the device may hold one (the separator not sent: no piece
    // is known).
    void serialAtStart(const QString& path, int fd, FilePlaces& ahead, const FileRecord& record);
    // A start found that the serial device holds the beginning of the line at `at` without its
    // end: told, and the separator goes to the device before the line.
    void tellBroken(const QString& path, int fd, off_t at, const FileRecord& record);
    void tellEverywhere(const std::string& said, const char* kind);
    // A start after a crash says from which line the file goes on.
    void tellCrash(const QString& path, int fd, off_t from);
    static constexpr off_t kCountedBytes = 16 * 1024 * 1024;
    static std::string lineAt(int fd, off_t from);
    bool fail(std::string why);
    void reportReadFailure();
    bool endRequested() const;
    // The read-and-delete record is kept beside the file (FILE_DEL.TMP), or, where that folder
    // cannot be written, in the instance folder, naming the watched folder; none: removed.
    void keepHandedOn(const QString& folder);
    void recallHandedOn(const QString& folder);
    QString instanceRecord() const;
    static bool names(const FileRecord& record, const FileId& id);
    int freshCopyFile(const QString& folder);
    int openList(const QString& folder);
    // When read mode starts on the file that write mode was writing, the previous look becomes
    // the file as it is: only lines added later go on.
    void readModeStarted();
    bool takeAsSeen(const QString& path);
    void drainUnlinked();
    void followOutput();
    void showOutputStatus();
    static bool outputRefused(const QString& path);

    ControlSet& m_main;
    const Clock& m_clock;
    const Drive* m_drive = nullptr;
    LineReceiver* m_receiver = nullptr;
    DebugLog* m_debug = nullptr;
    Dialogs* m_dialogs = nullptr;
    bool m_leases = true;
    RecordWriter m_records;
    std::unique_ptr<Pass> m_pass;         // the pass under way
    bool m_stepping = false;              // a step of it runs (its lines' calls may yield)
    bool m_stopped = false;               // the pass stopped at the request to end
    bool m_ended = false;                 // programEnds ran: nothing more is handed on or recorded
    int m_idle = 0;                       // looks in a row that saw nothing move
    QTimer m_resume;                      // resumes the pass
    PollMemo m_poll;                      // the watched file's
    FileId m_lastLook;                    // the watched file at the previous poll (where leases cannot be had)
    std::optional<FileRecord> m_handedOn; // what read-and-delete handed on of a file still there
    QByteArray m_keptRecord;              // the record last written, not written again while it is the same
    std::string m_waitNote;               // what the file section's tooltip says the pass waits for
    std::string m_longNote;               // the last line told too long, until a new pass begins
    // A record that cannot be written or read, with what follows (the tooltip's); the record last
    // refused (told once while it is refused); the records told unreadable since the start.
    std::string m_recordNote;
    QString m_refusedRecord;
    QStringList m_unreadableTold;
    // The device holds a broken piece of the pass's line (its rest not on the disk at the end),
    // which ends at m_tornEnd.
    std::optional<SerialEnd> m_brokenAtEnd;
    off_t m_tornEnd = 0;
    BrokenPiece m_brokenPiece;
    // This start found the rest of a line torn at the last end, under m_tailToken.
    bool m_tailFound = false;
    QByteArray m_tailToken;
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
