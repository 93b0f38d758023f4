#include "platform/EventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace corvane {
namespace {
long g_yields = 0;
long g_yieldsInInput = 0;
// The loop level (QThread::loopLevel) of each input event being handled, innermost last. A modal
// dialog's loop started inside a handler raises the level: what runs in it (a timer, the
// dialog's own clicks) is not inside the outer input, only what its own input runs is.
std::vector<int>& inputLevels() {
    static std::vector<int> levels;
    return levels;
}
std::function<void()>& hook() {
    static std::function<void()> h;
    return h;
}

bool isInput(const QEvent& e) {
    if (!e.spontaneous())
        return false;
    switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::Close:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool abortOnLoopFaults() {
    return std::getenv("CORVANE_NESTED_LOOP_ABORT") != nullptr;
}

std::function<void(const std::string&)>& faultLog() {
    static std::function<void(const std::string&)> log;
    return log;
}
std::vector<std::string>& untoldFaults() {
    static std::vector<std::string> untold;
    return untold;
}
// A fault of the program's own roads: on the error output, and in the fault log once there is one.
void tellFault(const std::string& text) {
    std::fprintf(stderr, "selvarin: %s\n", text.c_str());
    if (faultLog())
        faultLog()(text);
    else
        untoldFaults().push_back(text);
}

// A yield inside the user's input: told once, and the end when the tests ask for it.
void nestedYield() {
    ++g_yieldsInInput;
    const bool abortNow = abortOnLoopFaults();
    if (g_yieldsInInput == 1 || abortNow)
        tellFault("the event loop was run inside the handling of a click or a key: input may be lost");
    if (abortNow)
        std::abort();
}

// The continuations that came due inside a ClosedWait, in the order posted.
int g_closedWaits = 0;
struct Continuation {
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void()> fn;
};
std::vector<Continuation>& keptContinuations() {
    static std::vector<Continuation> kept;
    return kept;
}

void post(QObject* context, std::function<void()> fn) {
    auto run = [guard = QPointer<QObject>(context), hasContext = context != nullptr, fn = std::move(fn)] {
        if (g_closedWaits > 0)
            keptContinuations().push_back({guard, hasContext, fn});
        else
            fn();
    };
    if (context)
        QTimer::singleShot(0, context, std::move(run));
    else
        QTimer::singleShot(0, std::move(run));
}

std::function<bool()>& grabHeld() {
    static std::function<bool()> held;
    return held;
}
std::function<void()>& grabLetGo() {
    static std::function<void()> letGo;
    return letGo;
}
// Whether a grab held at a wait on another connection has been told (once for the grabs set).
bool g_grabFaultTold = false;
} // namespace

void yieldToEventLoop() {
    ++g_yields;
    if (handlingInputEvent())
        nestedYield();
    checkNoServerGrab("the event loop was run");
    if (hook()) {
        // Copy: the hook may replace itself.
        auto h = hook();
        h();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

int loopLevel() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->thread()->loopLevel() : 0;
}

long yieldCount() {
    return g_yields;
}

void setYieldHook(std::function<void()> h) {
    hook() = std::move(h);
}

void runFromLoop(QObject* context, std::function<void()> fn) {
    post(context, std::move(fn));
}

ClosedWait::ClosedWait() {
    ++g_closedWaits;
}

ClosedWait::~ClosedWait() {
    if (--g_closedWaits > 0)
        return;
    for (Continuation& c : std::exchange(keptContinuations(), {}))
        if (!c.hasContext || c.context)
            post(c.context.data(), std::move(c.fn));
}

void setLoopFaultLog(std::function<void(const std::string&)> log) {
    faultLog() = std::move(log);
    if (faultLog())
        for (const std::string& text : std::exchange(untoldFaults(), {}))
            faultLog()(text);
}

void setServerGrabs(std::function<bool()> held, std::function<void()> letGo) {
    grabHeld() = std::move(held);
    grabLetGo() = std::move(letGo);
    g_grabFaultTold = false;
}

bool serverGrabHeld() {
    return grabHeld() && grabHeld()();
}

void checkNoServerGrab(const char* what) {
    if (!serverGrabHeld())
        return;
    const bool abortNow = abortOnLoopFaults();
    if (abortNow) {
        // Stopping here frees the display too: the server lets a grab go with its connection.
        std::fprintf(stderr, "selvarin: %s while a connection of the program held the X server\n", what);
        std::abort();
    }
    if (grabLetGo())
        grabLetGo()();
    if (!std::exchange(g_grabFaultTold, true))
        tellFault(std::string(what) +
                  " while a connection of the program held the X server: the grab was let go, the display would "
                  "have frozen");
}

InputEventScope::InputEventScope(const QEvent* event) : m_input(event && isInput(*event)) {
    if (m_input)
        inputLevels().push_back(loopLevel());
}

InputEventScope::~InputEventScope() {
    if (m_input)
        inputLevels().pop_back();
}

bool handlingInputEvent() {
    return !inputLevels().empty() && inputLevels().back() == loopLevel();
}

long yieldsInsideInputEvents() {
    return g_yieldsInInput;
}

} // namespace corvane
