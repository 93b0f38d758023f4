#pragma once
// Waits, from a test's own connection, until the client of a window has handled everything sent
// to it before: it answers a _NET_WM_PING (the program's window answers once its event loop
// runs again).
#include <chrono>
#include <functional>

typedef struct _XDisplay Display;

namespace corvane::test {

enum class ClientSync {
    Answered, // the client has handled everything sent before
    NoPing,   // nothing to ask: the window does not answer pings
    NoAnswer, // the client supports pings but did not answer within the bound
};

// Pings the client of one top-level window (of another process) on the caller's connection and
// waits for the answer; other events read meanwhile are dropped.
ClientSync syncWithClient(Display* d, unsigned long window, std::chrono::milliseconds bound);

// Pings the client of the window (the program's own) about every 50 ms, on a connection of its
// own, until `done` says so (or a minute passes), calling `meanwhile` between pings: the slowest
// answer in ms, or -1 when one did not come within 5 s.
long long slowestAnswerUntil(unsigned long window, const std::function<bool()>& done,
                             const std::function<void()>& meanwhile = {});

} // namespace corvane::test
