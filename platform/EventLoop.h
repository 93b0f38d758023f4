#pragma once
#include <functional>
#include <string>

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

// How deep the window thread's event loops are nested now (QThread::loopLevel): 1 in the main
// loop, one more in each modal dialog's or other loop run inside it, 0 before the main loop (or
// without an application). A yield (processEvents) runs no loop of its own and adds nothing.
int loopLevel();

// Test hook: when set, runs at each yield instead of processing Qt events.
void setYieldHook(std::function<void()> hook);

// Runs fn from the event loop once control is back there (after the handler that posts it has
// returned, and after any ClosedWait under way), in the order posted; dropped when context (when
// given) is destroyed first.
void runFromLoop(QObject* context, std::function<void()> fn);

// A wait that runs the event loop only for what it waits for (the clipboard's requests while a
// pasted character is read). Qt runs posted calls inside any processEvents(), whatever its flags:
// what runFromLoop() posted that comes due inside the wait is kept and posted again, in its order,
// once the outermost wait ends, so no line, click or key command of the program starts inside it.
class ClosedWait {
public:
    ClosedWait();
    ~ClosedWait();
    ClosedWait(const ClosedWait&) = delete;
    ClosedWait& operator=(const ClosedWait&) = delete;
};

// Where the faults of the program's own roads that the loop finds are told besides the error output
// (the debugger list): a yield inside the user's input, a wait on another X connection while a
// server grab is held. What was found before it was set is handed to it at once.
void setLoopFaultLog(std::function<void(const std::string&)> log);

// The X server grabs of the program's connections (kept by platform/x11/X11ServerGrab): whether
// one is held now, and how to let them all go at once. A grab found held at a wait is told once
// for the grabs set here (the program sets them once; a test that sets its own is told afresh).
void setServerGrabs(std::function<bool()> held, std::function<void()> letGo);
bool serverGrabHeld();
// Called before the program talks to the X server on another connection than a grab's (a yield,
// the clipboard, a focus look-up on a connection of its own): while one connection holds the
// server no other is served, so such a call would wait for good and freeze the whole display.
// A grab held there is a fault of the program: told once (stderr and the fault log); with
// CORVANE_NESTED_LOOP_ABORT set, as the program's tests run it, the program stops there;
// otherwise every grab is let go first and the call goes on.
void checkNoServerGrab(const char* what);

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
