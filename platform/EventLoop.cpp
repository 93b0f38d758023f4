#include "platform/EventLoop.h"

#include <QCoreApplication>

namespace corvane {
namespace {
long g_yields = 0;
std::function<void()>& hook() {
    static std::function<void()> h;
    return h;
}
} // namespace

void yieldToEventLoop() {
    ++g_yields;
    if (hook()) {
        // Copy: the hook may replace itself.
        auto h = hook();
        h();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

long yieldCount() { return g_yields; }

void setYieldHook(std::function<void()> h) { hook() = std::move(h); }

} // namespace corvane
