#include "channels/UsbScaleThread.h"

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane {

struct UsbScaleThread::Shared {
    struct Entry {
        Job job;
        std::weak_ptr<const void> owner;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> jobs;
    QObject* receiver = nullptr; // null once the window side is gone
    bool started = false;
    bool closing = false;
    // Counts down on the window thread as each job's result arrives (set by the window side).
    std::function<void(Done)> deliver;
};

void UsbScaleThread::serve(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        Shared::Entry entry;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->closing || !shared->jobs.empty(); });
            if (shared->closing)
                return;
            entry = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        Done done;
        if (!entry.owner.expired()) {
            try {
                done = entry.job();
            } catch (...) {
                done = nullptr; // the owner gets no result; the thread goes on
            }
        }
        // What the job held (a device handle, the library's object) is let go here, before its
        // result runs, so the window side sees it gone once the result has arrived.
        entry.job = nullptr;
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->receiver) {
            QMetaObject::invokeMethod(
                shared->receiver,
                [deliver = shared->deliver, done = std::move(done), owner = std::move(entry.owner)]() mutable {
                    deliver(owner.expired() ? Done() : std::move(done));
                },
                Qt::QueuedConnection);
        }
    }
}

UsbScaleThread::UsbScaleThread() : m_shared(std::make_shared<Shared>()), m_receiver(std::make_unique<QObject>()) {
    m_shared->receiver = m_receiver.get();
    m_shared->deliver = [this](Done done) {
        --m_pending;
        if (done)
            done();
    };
}

UsbScaleThread::~UsbScaleThread() {
    std::deque<Shared::Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->receiver = nullptr;
        m_shared->closing = true;
        dropped.swap(m_shared->jobs);
    }
    m_shared->wake.notify_all();
    // Deleting the receiver drops the results already queued for it.
    m_receiver.reset();
}

void UsbScaleThread::run(Job job, std::weak_ptr<const void> owner) {
    ++m_pending;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->jobs.push_back({std::move(job), std::move(owner)});
        start = !std::exchange(m_shared->started, true);
    }
    if (start) // the first job starts the thread; a program without a USB scale has none
        std::thread([shared = m_shared] { serve(shared); }).detach();
    m_shared->wake.notify_one();
}

} // namespace corvane
