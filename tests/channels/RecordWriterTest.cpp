// The records' writer on real files in a temporary folder: jobs run off the window thread one at
// a time in the order given, a record's newest job takes the place of one not begun (and no
// earlier one lands after it), a failure is told with why, and the end waits for what was given
// within its bound, telling what is left as not written. A gate (a job that waits until the test
// opens it) holds the worker where a case needs jobs to queue: no case waits for a time.
#include "channels/RecordWriter.h"
#include "tests/support/TempDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

using Clock = std::chrono::steady_clock;

// A bound a busy machine meets: the cases below never wait for it unless they fail.
Clock::time_point generous() {
    return Clock::now() + std::chrono::seconds(60);
}

// Holds the worker until opened (or destroyed).
class Gate {
public:
    Gate() : m_opened(m_open.get_future().share()) {}
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    // The job, run once the gate opens.
    RecordWriter::Job held(RecordWriter::Job job) const {
        return [opened = m_opened, job = std::move(job)] {
            opened.wait();
            return job();
        };
    }
    // A job of its own that holds the worker.
    void hold(RecordWriter& writer) {
        writer.give(QStringLiteral("gate"), std::nullopt, held([] { return RecordWriter::Outcome{}; }));
    }
    void open() {
        if (!m_isOpen.exchange(true))
            m_open.set_value();
    }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened;
    std::atomic<bool> m_isOpen{false};
};

std::string contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
}

// What the jobs did, in the order they ran on the worker (each job counts itself in).
struct RunOrder {
    std::shared_ptr<std::atomic<int>> next = std::make_shared<std::atomic<int>>(0);
    // A job that writes `bytes` at `path` and tells, in its error, when it ran.
    RecordWriter::Job job(const QString& path, const std::string& bytes) const {
        return [next = next, path, bytes] {
            const int at = (*next)++;
            QFile f(path);
            RecordWriter::Outcome outcome;
            outcome.ok =
                f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
            outcome.error = QString::number(at);
            return outcome;
        };
    }
};

} // namespace

// Jobs of different records run in the order given and are told in that order, on the window
// thread; giving a job never waits for the worker (here held by the gate all the while).
TEST(RecordWriter, JobsRunAndAreToldInTheOrderGiven) {
    TempDrive drive;
    RecordWriter writer;
    Gate gate;
    gate.hold(writer);
    RunOrder order;
    std::vector<std::string> told;
    for (const char* name : {"A.TMP", "B.TMP", "C.TMP"}) {
        writer.give(drive.root() + "/" + name, QByteArray(name), order.job(drive.root() + "/" + name, name),
                    [&told, name](const RecordWriter::Outcome& outcome) {
                        told.push_back(std::string(name) + "@" + outcome.error.toStdString());
                    });
    }
    EXPECT_TRUE(writer.busy());
    EXPECT_TRUE(told.empty()) << "told before the worker ran it";
    gate.open();
    ASSERT_TRUE(writer.finish(generous()));
    EXPECT_EQ(told, (std::vector<std::string>{"A.TMP@0", "B.TMP@1", "C.TMP@2"}));
    EXPECT_FALSE(writer.busy());
    for (const char* name : {"A.TMP", "B.TMP", "C.TMP"})
        EXPECT_EQ(contents(drive.root() + "/" + name), name);
}

// A record given again before its job began keeps only the newest: the older never runs nor is
// told, and what is read back meanwhile (onItsWay) is the newest. One given while its earlier
// job is under way follows it, so the earlier never lands after it. A removal is a job like a
// write, in the same order.
TEST(RecordWriter, TheNewestOfARecordIsWrittenAndNeverOvertaken) {
    TempDrive drive;
    const QString record = drive.root() + "/FILE_POS.TMP";
    struct Case {
        const char* name;
        bool underWay; // the first write is under way when the others come
        bool removeLast;
        std::string expected;
        int runs; // writes of the record that ran
        std::vector<std::string> told;
    } cases[] = {
        {"all waiting", false, false, "3", 1, {"3"}},
        {"the first under way", true, false, "3", 2, {"1", "3"}},
        {"removed last", false, true, "<none>", 0, {"removed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record);
        RecordWriter writer;
        RunOrder order;
        Gate gate;
        std::vector<std::string> told;
        const auto tell = [&told](const char* what) {
            return [&told, what](const RecordWriter::Outcome& outcome) {
                told.push_back(what + std::string(outcome.ok ? "" : " failed"));
            };
        };
        if (c.underWay) {
            writer.give(record, QByteArray("1"), gate.held(order.job(record, "1")), tell("1"));
        } else {
            gate.hold(writer);
            writer.give(record, QByteArray("1"), order.job(record, "1"), tell("1"));
        }
        writer.give(record, QByteArray("2"), order.job(record, "2"), tell("2"));
        writer.give(record, QByteArray("3"), order.job(record, "3"), tell("3"));
        if (c.removeLast)
            writer.remove(record, tell("removed"));
        std::optional<QByteArray> newest;
        ASSERT_TRUE(writer.onItsWay(record, newest));
        EXPECT_EQ(newest, c.removeLast ? std::optional<QByteArray>() : std::optional<QByteArray>("3"));
        gate.open();
        ASSERT_TRUE(writer.finish(generous()));
        EXPECT_EQ(contents(record), c.expected);
        EXPECT_EQ(*order.next, c.runs);
        EXPECT_EQ(told, c.told);
        EXPECT_FALSE(writer.onItsWay(record, newest));
    }
}

// A write that fails is told with why (the old record untouched), and the jobs after it still
// run: a folder at a record's name, a record in a folder that does not exist.
TEST(RecordWriter, AFailedWriteIsToldAndTheNextGoesOn) {
    TempDrive drive;
    ASSERT_TRUE(QDir().mkpath(drive.root() + "/FILE_DEL.TMP"));
    RecordWriter writer;
    struct Told {
        QString path;
        RecordWriter::Outcome outcome;
    };
    std::vector<Told> told;
    const QString paths[] = {drive.root() + "/FILE_DEL.TMP", drive.root() + "/missing/FILE_POS.TMP",
                             drive.root() + "/SERIAL_TAIL.TMP"};
    for (const QString& path : paths)
        writer.write(path, "record\n", [&told, path](const RecordWriter::Outcome& outcome) {
            told.push_back({path, outcome});
        });
    ASSERT_TRUE(writer.finish(generous()));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_FALSE(told[0].outcome.ok);
    EXPECT_EQ(told[0].outcome.error, QStringLiteral("Is a directory"));
    EXPECT_FALSE(told[1].outcome.ok);
    EXPECT_EQ(told[1].outcome.error, QStringLiteral("No such file or directory"));
    EXPECT_TRUE(told[2].outcome.ok);
    EXPECT_EQ(contents(paths[2]), "record\n");
    EXPECT_TRUE(QFileInfo(paths[0]).isDir()) << "what stands at the name is left as it was";
}

// The end waits for what was given: all of it when the worker gets there within the bound. Past
// the bound (the worker held), every job not told yet is told as not written, those not begun
// never run, and the one under way lands or not on its own.
TEST(RecordWriter, TheEndWaitsForWhatWasGivenWithinItsBound) {
    TempDrive drive;
    const QString first = drive.root() + "/FILE_DEL.TMP";
    const QString second = drive.root() + "/SERIAL_TAIL.TMP";
    {
        RecordWriter writer;
        writer.write(first, "kept\n");
        writer.write(second, "tail\n");
        EXPECT_TRUE(writer.finish(generous()));
        EXPECT_EQ(contents(first), "kept\n");
        EXPECT_EQ(contents(second), "tail\n");
    }
    QFile::remove(first);
    QFile::remove(second);
    Gate gate;
    {
        RecordWriter writer;
        std::vector<std::string> told;
        const auto tell = [&told](const RecordWriter::Outcome& outcome) {
            told.push_back(outcome.ok ? "written" : outcome.error.toStdString());
        };
        RunOrder order;
        writer.give(first, QByteArray("held\n"), gate.held(order.job(first, "held\n")), tell);
        writer.write(second, "tail\n", tell);
        // The bound is already past: nothing here waits for a time.
        EXPECT_FALSE(writer.finish(Clock::now()));
        EXPECT_EQ(told, (std::vector<std::string>{RecordWriter::kLate, RecordWriter::kLate}));
        EXPECT_TRUE(writer.busy()) << "the job under way is left to land";
        gate.open();
        // It lands on its own; nothing more is told.
        EXPECT_TRUE(writer.finish(generous()));
        EXPECT_EQ(told.size(), 2u);
    }
    EXPECT_EQ(contents(first), "held\n");
    EXPECT_FALSE(QFile::exists(second)) << "a job not begun at the bound ran";
}
