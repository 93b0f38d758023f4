#pragma once
// Waits, from a test's own connection, until the client of a window has handled everything sent
// to it before: it answers a _NET_WM_PING (the program's window answers once its event loop
// runs again).
#include <chrono>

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

} // namespace corvane::test
