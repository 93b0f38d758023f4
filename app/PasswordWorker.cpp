#include "app/PasswordWorker.h"

#include "platform/OffThread.h"

namespace corvane {

void runOffThread(std::shared_ptr<bool> alive, std::function<void()> work, std::function<void()> then) {
    // Made at the first job, from the window thread.
    static OffThread worker;
    worker.run(std::move(alive), std::move(work), std::move(then));
}

} // namespace corvane
