#pragma once
#include <functional>

class QEvent;
class QObject;

namespace corvane {

// "Yield to the event loop": lets timers, sockets and windows run, which may re-enter the
// caller. The one place where that happens, so tests can count yields and inject work.
//
// No widget event handler yields: a nested loop run while the user's input is being handled
// hands the rest of that input to other handlers first (the release of a click, already queued
// on a busy machine, is delivered inside the press and the button never sees a click). Work
// that may yield is posted from the handler with runFromLoop() and runs from the loop itself.
void yieldToEventLoop();

// Number of yields since the program started.
long yieldCount();

// Test hook: when set, runs at each yield instead of processing Qt events.
void setYieldHook(std::function<void()> hook);

// Runs fn from the event loop once control is back there (after the handler that posts it has
// returned), in the order posted; dropped when context (when given) is destroyed first.
void runFromLoop(QObject* context, std::function<void()> fn);

// The user's input being handled: held by the application's event delivery around each input
// event the window system delivers (a mouse button, a key, the wheel, a close box, a shortcut),
// and so around every handler and signal that input runs. Other events (timers, posted calls,
// sockets) and events sent by the program itself are not input.
class InputEventScope {
public:
    explicit InputEventScope(const QEvent* event);
    ~InputEventScope();
    InputEventScope(const InputEventScope&) = delete;
    InputEventScope& operator=(const InputEventScope&) = delete;

private:
    bool m_input;
};

// Whether the user's input is being handled now, in the loop that runs (a modal dialog opened by
// a handler runs a loop of its own: what its timers run there is not inside that input).
bool handlingInputEvent();
// Yields made while the user's input was being handled: each one a fault of the program (the
// first is told on the error output; with CORVANE_NESTED_LOOP_ABORT set, as the program's tests
// set it, the program stops there).
long yieldsInsideInputEvents();

} // namespace corvane
