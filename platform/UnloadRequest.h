#pragma once
// The program asked to end from outside (SIGTERM, SIGINT, SIGHUP). The signal handler only sets
// the flag (a lock-free atomic store is async-signal-safe); the long loops that never return to
// the event loop (typing a long line, its busy waits) read it at every step and end, so the
// unload, which runs from the event loop, starts at once.
#include <chrono>
#include <optional>

namespace corvane {

// Async-signal-safe.
void requestUnload() noexcept;
bool unloadRequested() noexcept;
// When the first request came (the stop deadline counts from it); nothing before.
std::optional<std::chrono::steady_clock::time_point> unloadRequestedAt() noexcept;

} // namespace corvane
