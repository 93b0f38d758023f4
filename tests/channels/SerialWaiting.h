#pragma once
// Helpers of the tests that run real ports in the event loop: wait for a condition while the
// loop runs (bounded, never a timing assertion), and map a port number for the test's life.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <string>

namespace corvane::test {

template <class Condition> bool runEventsUntil(Condition done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// CORVANE_COM<n> set to a path while the object lives.
class PortMapping {
public:
    PortMapping(int port, const std::string& path) : m_name("CORVANE_COM" + std::to_string(port)) {
        qputenv(m_name.c_str(), QByteArray::fromStdString(path));
    }
    ~PortMapping() { qunsetenv(m_name.c_str()); }
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

private:
    std::string m_name;
};

} // namespace corvane::test
