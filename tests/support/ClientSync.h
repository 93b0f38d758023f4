#pragma once
// Waits, from a test's own connection, until the client of a window has handled everything sent
// to it before: it answers a _NET_WM_PING (the program's window answers once its event loop
// runs again).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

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

// Whether the program of the window (another process) has handled everything sent to it before
// and what it posted to itself meanwhile: two pings answered in turn, on a connection of its own.
bool clientCaughtUp(unsigned long window, std::chrono::milliseconds bound = std::chrono::seconds(30));

// Whether the window manager, then the program of the window, have handled everything sent to
// them before (an input event, a focus change), and the window manager then what the program
// asked of it meanwhile: a check after it sees the state that followed the event.
bool allCaughtUp(unsigned long programWindow);

// Waits until the windows (all of one program) are viewable and, where a window manager runs,
// managed (framed), then until the program (pinged on the first) and the window manager are done
// with what came before (twice for the window manager: the second round covers what it was told
// of a focus it gave meanwhile). What did not come within the deadlines, or empty once settled.
std::string settleWindows(const std::vector<unsigned long>& windows);

// Waits until the window is active and has the X input focus, then until the window manager and
// the program of `programWindow` have handled that change (allCaughtUp); true when the window
// still has the focus then: the program's tracker has taken it as the last one.
bool focusSettledOn(unsigned long window, unsigned long programWindow);

} // namespace corvane::test
