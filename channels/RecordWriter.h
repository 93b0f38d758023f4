#pragma once
// Where the channels' records (the file channel's FILE_DEL.TMP and FILE_POS.TMP, the serial
// device's torn tail) go to the disk: off the window thread, since each is synced (the data
// before the rename, the folder after) and a sync on a disk that other programs fill may take
// most of a second, far more than the window may stall for.
//
// One job runs at a time, on a worker of its own (an OffThread), in the order given. A job given
// for a record whose earlier job has not begun takes that job's place: only the newest of a
// record is written, and no earlier one ever lands after it. What a job did is told on the window
// thread, in the same order, by the job's `done`; one whose job was replaced is never told.
// Whatever needs a record on the disk waits for its `done`, never for a time; whatever reads a
// record back asks onItsWay first, so it never reads an older record than the one given last.
// The temporary file of a write on its way is never cleared meanwhile (it would fail the write).
//
// At the end, finish() waits for what was given, within a bound: past it, each job not told yet
// is told as not written, those not begun never run, and the one under way is left to land or
// not before the process is gone (the rename is atomic: the next start finds that record or the
// one before it, never half of one).
//
// For tests of the stop, CORVANE_HOLD_RECORDS names a folder: while a file named ALL, or named as
// a record's file (FILE_DEL.TMP, SERIAL_TAIL.TMP...), stands in it, the writes of those records
// wait before they begin, as a write does on a disk that takes seconds to sync.
#include "platform/OffThread.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class RecordWriter {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    struct Outcome {
        bool ok = true;
        QString error; // why it failed
        // The write failed and an earlier record stays where the job wrote (the job's say).
        bool earlierKept = false;
        // Not told written within the end's bound (finish): it may still land, or not.
        bool late = false;
    };
    // Runs on the worker: it touches nothing but what it holds.
    using Job = std::function<Outcome()>;
    using Done = std::function<void(const Outcome&)>;

    RecordWriter();
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // A job for the record at `key` (its path) that leaves `newest` there (none: no record).
    void give(const QString& key, std::optional<QByteArray> newest, Job job, Done done = {});
    // The record's bytes, through the one atomic writer (writeFileAtomically).
    void write(const QString& path, const QByteArray& bytes, Done done = {});
    // The record goes (a regular file only: nothing else at its name is touched).
    void remove(const QString& path, Done done = {});

    // A job given and not told yet.
    bool busy() const { return m_running || !m_queue.empty(); }
    // Whether a job for the record at `key` has not been told yet; `newest` is then what the last
    // one given leaves there.
    bool onItsWay(const QString& key, std::optional<QByteArray>& newest) const;
    // Waits, at most until the deadline, until every job given has been told (the `done`s run
    // here). True when all were; else what is left is told as not written (see above).
    bool finish(Deadline deadline);
    static constexpr const char* kLate = "not written within the stop's bound";

private:
    struct Entry {
        QString key;
        std::optional<QByteArray> newest;
        Job job;
        Done done;
    };
    void startNext();
    void jobEnded(std::uint64_t serial);
    void abandon();

    std::deque<Entry> m_queue; // not begun
    bool m_running = false;    // a job is under way (or done, not told yet)
    bool m_abandoned = false;  // finish() left a job under way
    std::uint64_t m_serial = 0;
    std::shared_ptr<Outcome> m_outcome; // filled by the job under way
    QString m_runningKey;
    std::optional<QByteArray> m_runningNewest;
    Done m_runningDone;
    QString m_hold; // the tests' hold folder (CORVANE_HOLD_RECORDS), empty: none
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<OffThread> m_thread;
};

} // namespace corvane
