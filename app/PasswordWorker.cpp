#include "app/PasswordWorker.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

namespace corvane {

namespace {

// The worker and the object on the window thread its results are posted to (made at the first
// job, from the window thread). The pool goes first at the end (it waits for a job under way),
// the receiver after it.
struct Worker {
    QObject receiver;
    QThreadPool pool;
    Worker() { pool.setMaxThreadCount(1); }
};

Worker& worker() {
    static Worker w;
    return w;
}

} // namespace

void runOffThread(std::shared_ptr<bool> alive, std::function<void()> work, std::function<void()> then) {
    Worker& w = worker();
    QObject* receiver = &w.receiver;
    w.pool.start([work = std::move(work), then = std::move(then), receiver, alive = std::move(alive)]() mutable {
        work();
        QMetaObject::invokeMethod(
            receiver,
            [then = std::move(then), alive] {
                if (*alive)
                    then();
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvane
