#pragma once
// Stops a process (SIGSTOP) for the life of the guard, as a program that hangs; it goes on at the
// end however the test ends, or earlier with resume().
#include <QtGlobal>
#include <csignal>
#include <sys/types.h>

namespace corvane::test {

class StoppedProcess {
public:
    explicit StoppedProcess(qint64 pid) : m_pid(static_cast<pid_t>(pid)) { m_ok = ::kill(m_pid, SIGSTOP) == 0; }
    ~StoppedProcess() { resume(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;
    bool ok() const { return m_ok; }
    void resume() {
        if (m_ok)
            ::kill(m_pid, SIGCONT);
        m_ok = false;
    }

private:
    pid_t m_pid;
    bool m_ok = false;
};

} // namespace corvane::test
