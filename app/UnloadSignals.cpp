/*
 * SIGTERM, SIGINT and SIGHUP are handled with a self-pipe. The handler sets the unload flag and
 * writes one byte, and a notifier on the read end drains the pipe and calls the unload callback on
 * the GUI thread. The pipe is file-scope and is created by the first instance only.
 */
#include "app/UnloadSignals.h"

#include "platform/UnloadRequest.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvane {

namespace {
int g_pipe[2] = {-1, -1};

void onSignal(int) {
    // A long typing call never returns to the event loop: it reads this flag at every key.
    requestUnload();
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &byte, 1);
}
} // namespace

UnloadSignals::UnloadSignals(std::function<void()> unload, QObject* parent)
    : QObject(parent), m_unload(std::move(unload)) {
    // If pipe creation fails, no notifier and no handlers are installed, so the signals keep their
    // default action.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Because the read end is non-blocking, several quick signals are drained in one pass and
        // give a single unload call.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        if (m_unload)
            m_unload();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}

// The handlers are reset to the default action; the pipe stays open.
UnloadSignals::~UnloadSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}

} // namespace corvane
