#pragma once
// The one worker thread of the password derivations: every check of a typed word against a stored
// hash and every new hash runs here, never on the window thread (one takes tens of milliseconds
// at the rounds a new hash takes, seconds at the most a stored one may hold). Each job's result
// goes on on the window thread, through a continuation posted back there.
//
// It keeps its own queue, on the window thread, as the channels' record writer does: one job at
// a time on the worker, in the order given, and a job given by an asker whose earlier job has not
// begun takes that job's place (the lock's check of the box's text: only the text in the box now
// matters). Askers are told apart by name: the password editor's checks are never dropped by the
// lock's. At the end of the program the jobs not begun are dropped and the one under way is not
// waited for: the process ends while it runs (it holds all it touches).
#include "platform/OffThread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class PasswordWorker {
public:
    // The program's one worker, made at the first job, from the window thread.
    static PasswordWorker& shared();

    PasswordWorker();
    // The jobs not begun never run; one under way is left to the end of the process.
    ~PasswordWorker();
    PasswordWorker(const PasswordWorker&) = delete;
    PasswordWorker& operator=(const PasswordWorker&) = delete;

    // Runs work on the worker, then then() on the window thread, unless *alive has turned false
    // meanwhile (its owner has gone). work must touch nothing but what it was given. A job of the
    // same asker not begun yet is replaced (never told).
    void run(const std::string& asker, std::shared_ptr<bool> alive, std::function<void()> work,
             std::function<void()> then);
    // The program ends: the jobs not begun are dropped, and nothing given from now on runs.
    void programEnds();

    // A job given and not told yet (one under way or waiting).
    bool busy() const { return m_running || !m_queue.empty(); }
    // How many jobs wait, not begun.
    std::size_t waiting() const { return m_queue.size(); }

private:
    struct Job {
        std::string asker;
        std::shared_ptr<bool> alive;
        std::function<void()> work;
        std::function<void()> then;
    };
    void startNext();

    std::deque<Job> m_queue; // not begun
    bool m_running = false;
    bool m_ended = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<OffThread> m_thread;
};

// The shared worker's run().
void runOffThread(const std::string& asker, std::shared_ptr<bool> alive, std::function<void()> work,
                  std::function<void()> then);

} // namespace corvane
