#include "platform/UnloadRequest.h"

#include <atomic>

namespace corvane {

namespace {
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only set a lock-free atomic");
std::atomic<bool> g_unloadRequested{false};
} // namespace

void requestUnload() noexcept {
    g_unloadRequested.store(true, std::memory_order_relaxed);
}

bool unloadRequested() noexcept {
    return g_unloadRequested.load(std::memory_order_relaxed);
}

} // namespace corvane
