#include "channels/RecordWriter.h"

#include "channels/FileRecord.h"
#include "platform/Drive.h"

#include <QFileInfo>
#include <QThread>
#include <string_view>

namespace corvane {

namespace {
// The tests' hold on the writes of a record (see the header).
void waitWhileHeld(const QString& hold, const QString& key) {
    if (hold.isEmpty())
        return;
    const QString named = hold + QLatin1Char('/') + QFileInfo(key).fileName();
    const QString all = hold + QStringLiteral("/ALL");
    while (QFileInfo::exists(named) || QFileInfo::exists(all))
        QThread::msleep(10);
}
} // namespace

RecordWriter::RecordWriter()
    : m_hold(qEnvironmentVariable("CORVANE_HOLD_RECORDS")), m_thread(std::make_unique<OffThread>()) {}

RecordWriter::~RecordWriter() {
    *m_alive = false;
    // A job left under way at the end is not waited for again: the worker is left to the end of
    // the process (the job holds all it touches).
    if (m_abandoned) {
        if (!m_thread->waitUntil(std::chrono::steady_clock::now()))
            static_cast<void>(m_thread.release());
        return;
    }
    // Else what was given still goes to the disk (nothing is told any more); the worker's end
    // waits for it.
    for (Entry& entry : m_queue)
        m_thread->run(
            m_alive, [job = std::move(entry.job)] { job(); }, [] {});
}

void RecordWriter::give(const QString& key, std::optional<QByteArray> newest, Job job, Done done) {
    for (Entry& entry : m_queue) {
        if (entry.key == key) {
            entry = {key, std::move(newest), std::move(job), std::move(done)};
            return;
        }
    }
    m_queue.push_back({key, std::move(newest), std::move(job), std::move(done)});
    if (!m_running)
        startNext();
}

void RecordWriter::write(const QString& path, const QByteArray& bytes, Done done) {
    give(
        path, bytes,
        [path, bytes] {
            Outcome outcome;
            outcome.ok = writeFileAtomically(
                path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &outcome.error);
            return outcome;
        },
        std::move(done));
}

void RecordWriter::remove(const QString& path, Done done) {
    give(
        path, std::nullopt,
        [path] {
            FileRecord::remove(path);
            return Outcome{};
        },
        std::move(done));
}

void RecordWriter::startNext() {
    if (m_queue.empty())
        return;
    Entry entry = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = true;
    m_runningKey = entry.key;
    m_runningNewest = std::move(entry.newest);
    m_runningDone = std::move(entry.done);
    m_outcome = std::make_shared<Outcome>();
    const std::uint64_t serial = ++m_serial;
    m_thread->run(
        m_alive,
        [job = std::move(entry.job), outcome = m_outcome, hold = m_hold, key = entry.key] {
            waitWhileHeld(hold, key);
            *outcome = job();
        },
        [this, serial] { jobEnded(serial); });
}

// The job ended: its outcome is told, and the next begins. Reached through the event loop, or
// from finish() first (then the continuation finds nothing left to tell).
void RecordWriter::jobEnded(std::uint64_t serial) {
    if (!m_running || serial != m_serial)
        return;
    m_running = false;
    const Outcome outcome = *m_outcome;
    const Done done = std::move(m_runningDone);
    m_runningDone = {};
    startNext();
    if (done)
        done(outcome);
}

bool RecordWriter::onItsWay(const QString& key, std::optional<QByteArray>& newest) const {
    for (const Entry& entry : m_queue) {
        if (entry.key == key) {
            newest = entry.newest;
            return true;
        }
    }
    if (!m_running || m_runningKey != key)
        return false;
    newest = m_runningNewest;
    return true;
}

bool RecordWriter::finish(Deadline deadline) {
    while (m_running) {
        if (!m_thread->waitUntil(deadline)) {
            abandon();
            return false;
        }
        jobEnded(m_serial);
    }
    return true;
}

void RecordWriter::abandon() {
    m_abandoned = true;
    Outcome late;
    late.ok = false;
    late.error = QString::fromLatin1(kLate);
    late.earlierKept = true; // whatever stood there stays, unless the job under way still lands
    late.late = true;
    std::deque<Entry> left;
    left.swap(m_queue);
    if (const Done done = std::move(m_runningDone); done) {
        m_runningDone = {};
        done(late);
    }
    for (const Entry& entry : left)
        if (entry.done)
            entry.done(late);
}

} // namespace corvane
