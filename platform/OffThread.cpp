#include "platform/OffThread.h"

#include <QMetaObject>
#include <algorithm>

namespace corvane {

OffThread::OffThread() {
    m_pool.setMaxThreadCount(1);
}

void OffThread::run(std::shared_ptr<bool> alive, std::function<void()> work, std::function<void()> then) {
    QObject* receiver = &m_receiver;
    m_pool.start([work = std::move(work), then = std::move(then), receiver, alive = std::move(alive)]() mutable {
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

bool OffThread::waitUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return m_pool.waitForDone(static_cast<int>(std::clamp<long long>(left.count(), 0, 24LL * 3600 * 1000)));
}

} // namespace corvane
