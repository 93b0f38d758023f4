#include "app/PasswordWorker.h"

namespace corvane {

PasswordWorker& PasswordWorker::shared() {
    static PasswordWorker worker;
    return worker;
}

PasswordWorker::PasswordWorker() : m_thread(std::make_unique<OffThread>()) {}

PasswordWorker::~PasswordWorker() {
    *m_alive = false;
    m_queue.clear();
    // A derivation under way (four of the most rounds take many seconds) is not waited for: the
    // worker is left to the end of the process.
    if (m_running && !m_thread->waitUntil(std::chrono::steady_clock::now()))
        static_cast<void>(m_thread.release());
}

void PasswordWorker::run(const std::string& asker, std::shared_ptr<bool> alive, std::function<void()> work,
                         std::function<void()> then) {
    if (m_ended)
        return;
    Job job{asker, std::move(alive), std::move(work), std::move(then)};
    for (Job& waiting : m_queue) {
        if (waiting.asker == asker) {
            waiting = std::move(job);
            return;
        }
    }
    m_queue.push_back(std::move(job));
    if (!m_running)
        startNext();
}

void PasswordWorker::programEnds() {
    m_ended = true;
    m_queue.clear();
}

void PasswordWorker::startNext() {
    if (m_queue.empty() || m_ended)
        return;
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = true;
    // The next job begins before this one's continuation runs: a continuation may open a dialog
    // (its nested loop), and the worker does not idle meanwhile.
    m_thread->run(m_alive, std::move(job.work), [this, alive = std::move(job.alive), then = std::move(job.then)] {
        m_running = false;
        startNext();
        if (*alive && then)
            then();
    });
}

void runOffThread(const std::string& asker, std::shared_ptr<bool> alive, std::function<void()> work,
                  std::function<void()> then) {
    PasswordWorker::shared().run(asker, std::move(alive), std::move(work), std::move(then));
}

} // namespace corvane
