#include "platform/EventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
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
int loopLevel() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->thread()->loopLevel() : 0;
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

// A yield inside the user's input: told once, and the end when the tests ask for it.
void nestedYield() {
    ++g_yieldsInInput;
    const bool abortNow = std::getenv("CORVANE_NESTED_LOOP_ABORT") != nullptr;
    if (g_yieldsInInput == 1 || abortNow)
        std::fprintf(stderr, "selvarin: the event loop was run inside the handling of a click or a key: input may "
                             "be lost\n");
    if (abortNow)
        std::abort();
}
} // namespace

void yieldToEventLoop() {
    ++g_yields;
    if (handlingInputEvent())
        nestedYield();
    if (hook()) {
        // Copy: the hook may replace itself.
        auto h = hook();
        h();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

long yieldCount() {
    return g_yields;
}

void setYieldHook(std::function<void()> h) {
    hook() = std::move(h);
}

void runFromLoop(QObject* context, std::function<void()> fn) {
    if (context)
        QTimer::singleShot(0, context, std::move(fn));
    else
        QTimer::singleShot(0, std::move(fn));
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
