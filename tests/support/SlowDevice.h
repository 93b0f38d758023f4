#pragma once
// The device side of a serial port (the master of its pseudo-terminal), read by a thread of its
// own at a device's pace: at most `bytesPerSecond`, so what the program sends waits in the
// program. What came is kept for the test.
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace corvane::test {

class SlowDevice {
public:
    SlowDevice(int fd, int bytesPerSecond) : m_fd(fd), m_rate(bytesPerSecond), m_thread([this] { run(); }) {}
    ~SlowDevice() {
        m_stop = true;
        m_thread.join();
    }
    SlowDevice(const SlowDevice&) = delete;
    SlowDevice& operator=(const SlowDevice&) = delete;
    std::string received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received.size();
    }

private:
    void run() {
        QElapsedTimer clock;
        clock.start();
        size_t taken = 0;
        char buffer[256];
        while (!m_stop) {
            // The device's pace: what it may have read by now.
            const auto allowed = static_cast<size_t>(clock.elapsed() * m_rate / 1000);
            struct pollfd p {
                m_fd, POLLIN, 0
            };
            if (taken >= allowed || ::poll(&p, 1, 20) <= 0) {
                QThread::msleep(5);
                continue;
            }
            const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, allowed - taken));
            if (n <= 0)
                continue;
            taken += static_cast<size_t>(n);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buffer, static_cast<size_t>(n));
        }
    }
    int m_fd;
    int m_rate;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

} // namespace corvane::test
