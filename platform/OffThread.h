#pragma once
// A worker thread of its own for work that would stall the window thread beyond its bound (a
// password derivation, a record synced to a busy disk). One job at a time, in the order given;
// each job's result goes on on the window thread, through a continuation posted back there. Make
// it on the window thread (its continuations are delivered there).
#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class OffThread {
public:
    OffThread();
    // Waits for every job given (their continuations do not run).
    ~OffThread() = default;
    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;

    // Runs work on the worker, then then() on the window thread, unless *alive has turned false
    // meanwhile (its owner has gone). work must touch nothing but what it was given.
    void run(std::shared_ptr<bool> alive, std::function<void()> work, std::function<void()> then);
    // Waits, at most until the deadline, until every job given has run (their continuations
    // still come through the event loop). True when none is left.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);

private:
    // The pool goes first at the end (it waits for a job under way), the receiver after it.
    QObject m_receiver;
    QThreadPool m_pool;
};

} // namespace corvane
