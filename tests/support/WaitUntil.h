#pragma once
// Processes events until a condition holds or the time-out passes (end-to-end tests wait for
// other programs this way, never with fixed sleeps). The default deadline is generous for a
// loaded machine: a wait ends as soon as its condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace corvane::test {

template <class Condition> bool waitUntil(Condition done, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

} // namespace corvane::test
