#pragma once
// The program asked to end from outside (SIGTERM, SIGINT, SIGHUP). The signal handler only sets
// the flag (a lock-free atomic store is async-signal-safe); the long loops that never return to
// the event loop (typing a long line, its busy waits) read it at every step, so the unload, which
// runs from the event loop, starts within the stop's bound.
//
// Typing is the one exception to "at once": a line whose keys are under way goes on to its end
// for a while (the line-finishing bound), so that a till is not left with half an entry that the
// next start's first line would be glued to; no new line begins. The typing asks
// typingMustEnd() at every key and in its waits: it ends only once that bound has passed (or the
// moment the program's own end fixed, endTypingBy, has come).
#include <chrono>
#include <optional>

namespace corvane {

// Async-signal-safe.
void requestUnload() noexcept;
bool unloadRequested() noexcept;
// When the first request came (the stop deadline counts from it); nothing before.
std::optional<std::chrono::steady_clock::time_point> unloadRequestedAt() noexcept;

// How long after a request to end a line under way may still be typed (0, the default: none).
void setLineFinishBound(std::chrono::milliseconds bound) noexcept;
// The program's end fixed when the typing stops at the latest (a stop that came by no signal).
void endTypingBy(std::chrono::steady_clock::time_point moment) noexcept;
// True once the typing must end: a request to end came and its line-finishing bound has passed,
// or the moment given to endTypingBy has come.
bool typingMustEnd() noexcept;
// For tests: no request, no bound, no moment.
void resetUnloadRequestForTests() noexcept;

} // namespace corvane
