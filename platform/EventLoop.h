#pragma once
#include <functional>

namespace corvane {

// "Yield to the event loop": lets timers, sockets and windows run, which may re-enter the
// caller. The one place where that happens, so tests can count yields and inject work.
void yieldToEventLoop();

// Number of yields since the program started.
long yieldCount();

// Test hook: when set, runs at each yield instead of processing Qt events.
void setYieldHook(std::function<void()> hook);

} // namespace corvane
