#include "platform/UnloadRequest.h"

#include <atomic>
#include <cstdint>
#include <time.h>

namespace corvane {

namespace {
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only set a lock-free atomic");
std::atomic<bool> g_unloadRequested{false};
// Nanoseconds of the monotonic clock (steady_clock's own on Linux) at the first request; 0: none.
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "a signal handler may only set a lock-free atomic");
std::atomic<std::int64_t> g_requestedAtNs{0};
// Set from the window thread only, read by the typing on the same thread.
std::chrono::steady_clock::duration g_lineFinishBound{};
std::optional<std::chrono::steady_clock::time_point> g_endTypingBy;
} // namespace

void requestUnload() noexcept {
    // clock_gettime is async-signal-safe; steady_clock::now() is not promised to be.
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) == 0) {
        std::int64_t none = 0;
        const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
        g_requestedAtNs.compare_exchange_strong(none, ns > 0 ? ns : 1, std::memory_order_relaxed);
    }
    g_unloadRequested.store(true, std::memory_order_relaxed);
}

std::optional<std::chrono::steady_clock::time_point> unloadRequestedAt() noexcept {
    const std::int64_t ns = g_requestedAtNs.load(std::memory_order_relaxed);
    if (ns == 0)
        return std::nullopt;
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
}

bool unloadRequested() noexcept {
    return g_unloadRequested.load(std::memory_order_relaxed);
}

void setLineFinishBound(std::chrono::milliseconds bound) noexcept {
    g_lineFinishBound = bound;
}

void endTypingBy(std::chrono::steady_clock::time_point moment) noexcept {
    if (!g_endTypingBy || moment < *g_endTypingBy)
        g_endTypingBy = moment;
}

bool typingMustEnd() noexcept {
    const bool requested = unloadRequested();
    if (!requested && !g_endTypingBy)
        return false;
    if (requested && g_lineFinishBound == std::chrono::steady_clock::duration{})
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (g_endTypingBy && now >= *g_endTypingBy)
        return true;
    if (!requested)
        return false;
    const auto at = unloadRequestedAt();
    return !at || now >= *at + g_lineFinishBound;
}

void resetUnloadRequestForTests() noexcept {
    g_unloadRequested.store(false, std::memory_order_relaxed);
    g_requestedAtNs.store(0, std::memory_order_relaxed);
    g_lineFinishBound = {};
    g_endTypingBy.reset();
}

} // namespace corvane
