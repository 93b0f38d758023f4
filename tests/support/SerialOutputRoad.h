#pragma once
// The serial output's roads for end-to-end tests: a device on the far end of a pseudo-terminal,
// read at a set pace by a thread of its own, that can hold the line and be switched off; watched
// files of numbered lines sent to it with "|" after each line, and the device's stream cut back
// into lines.
#include "tests/support/ConfigFiles.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane::test {

inline const std::string kMainCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
inline const std::string kUnlockPassword = "e2e";

// The device on the far end of the port: a thread of its own reads at most `bytesPerSecond`, so
// what the program sends waits in the program. It can hold the line (XOFF, the port's handshaking
// being XonXoff) and release it (XON), and be switched off: what the port's buffer held is the
// device's by then, so it is taken first. When each byte came is kept.
class PacedDevice {
public:
    PacedDevice(int fd, long long bytesPerSecond) : m_fd(fd), m_rate(bytesPerSecond), m_thread([this] { run(); }) {}
    ~PacedDevice() { stop(); }
    PacedDevice(const PacedDevice&) = delete;
    PacedDevice& operator=(const PacedDevice&) = delete;

    void hold() { sendByte(0x13); }    // XOFF
    void release() { sendByte(0x11); } // XON
    // Stops reading at the pace and takes what the port's buffer still holds.
    void switchOff() {
        stop();
        char buffer[4096];
        struct pollfd p {
            m_fd, POLLIN, 0
        };
        while (::poll(&p, 1, 300) > 0) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            keep(buffer, static_cast<size_t>(n));
        }
    }
    std::string received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received.size();
    }
    // Milliseconds since the device was made, and when the byte at `offset` came (-1: not yet).
    qint64 now() const { return m_clock.elapsed(); }
    qint64 cameAt(size_t offset) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto at = m_arrivals.upper_bound(offset);
        return at == m_arrivals.end() ? -1 : at->second;
    }

private:
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void sendByte(char byte) {
        for (int tries = 0; tries < 100 && ::write(m_fd, &byte, 1) != 1; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void keep(const char* bytes, size_t n) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(bytes, n);
        m_arrivals[m_received.size()] = m_clock.elapsed(); // bytes below this offset came by then
    }
    static QElapsedTimer started() {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }
    void run() {
        // What it may read grows at its pace, up to a tenth of a second's worth: a device that
        // waited does not then swallow a burst.
        const double most = std::max(256.0, static_cast<double>(m_rate) / 10);
        double credit = 0;
        qint64 last = m_clock.elapsed();
        char buffer[4096];
        while (!m_stop) {
            const qint64 now = m_clock.elapsed();
            credit = std::min(most, credit + static_cast<double>(now - last) * static_cast<double>(m_rate) / 1000);
            last = now;
            struct pollfd p {
                m_fd, POLLIN, 0
            };
            if (credit < 1 || ::poll(&p, 1, 20) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const auto want = std::min(sizeof buffer, static_cast<size_t>(credit));
            const ssize_t n = ::read(m_fd, buffer, want);
            if (n <= 0)
                continue;
            credit -= static_cast<double>(n);
            keep(buffer, static_cast<size_t>(n));
        }
    }

    int m_fd;
    long long m_rate;
    QElapsedTimer m_clock = started();
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_received;
    std::map<size_t, qint64> m_arrivals;
    std::thread m_thread;
};

inline void append(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// A watched file appears whole, as a writer that renames its finished file makes it.
inline void putWhole(const QString& path, const std::string& text) {
    append(path + QStringLiteral(".part"), text);
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".part"), path));
}

// Lines of `length` characters numbered from 10000.
inline std::vector<std::string> numberedLines(int count, size_t length) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line = "L" + std::to_string(10000 + i) + ":";
        line.resize(length, static_cast<char>('a' + i % 26));
        lines.push_back(line);
    }
    return lines;
}

inline std::string fileText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The device's stream cut at the suffix "|" the configuration puts after each line.
inline std::vector<std::string> linesOf(const std::string& stream) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = stream.find('|', from)) != std::string::npos; from = at + 1)
        out.push_back(stream.substr(from, at - from));
    if (from < stream.size())
        out.push_back(stream.substr(from)); // a torn last piece shows
    return out;
}

inline size_t endsIn(const std::string& stream) {
    return static_cast<size_t>(std::count(stream.begin(), stream.end(), '|'));
}

// Where two lists of lines first differ, for the failure message.
inline size_t firstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    return static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
}

// The watched file C:\OUT_IN.TXT, read and deleted, sent to the serial device with "|" after each
// line, the port's handshaking XonXoff; nothing typed unless the test says so.
inline std::function<void(ConfigFiles&)> fileToDevice(const std::function<void(ConfigFiles&)>& more = {}) {
    return [more](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\OUT_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0);
        files.controls.setValue("SW_OUTPUT", 0, 3);
        files.controls.setText("INP_SUFFIX", "|");
        files.controls.setText("LST_HANDSHAKING", "XonXoff");
        if (more)
            more(files);
    };
}

// The configuration can be unlocked with kPassword, and this is not its first use.
inline void unlockable(ConfigFiles& files) {
    files.controls.setText("INP_PASS_CH", kUnlockPassword);
    files.otherFiles.emplace_back("PASSWORD.TAG", "01-02-2024 10:00:00\r\n");
}

inline bool holds(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

// The program as a TCP server on the port (its output to TCP as the test sets it).
inline void tcpServer(ConfigFiles& files, int port) {
    files.controls.setText("INP_IP_TCP", "127.0.0.1");
    files.controls.setText("INP_IP_PORT", std::to_string(port));
    files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
}

// A TCP peer on loopback that never reads: its receive buffer is made small before it connects,
// so what is sent to it soon waits in the sender. read() takes what came, up to the end.
class SilentPeer {
public:
    SilentPeer() = default;
    ~SilentPeer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    // Connects once the program listens on the port.
    bool connectTo(int port) {
        return waitUntil(
            [&] {
                if (m_fd >= 0)
                    ::close(m_fd);
                m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const int small = 4096;
                ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(static_cast<uint16_t>(port));
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
            },
            30000);
    }
    // Reads everything until the program closes the connection: the bytes read, -1 when it did
    // not close within the time.
    long long readToTheEnd(int timeoutMs) {
        long long total = 0;
        QElapsedTimer clock;
        clock.start();
        char buffer[65536];
        while (clock.elapsed() < timeoutMs) {
            struct pollfd p {
                m_fd, POLLIN, 0
            };
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return total; // the end (or a reset): closed by the program
            total += n;
        }
        return -1;
    }

private:
    int m_fd = -1;
};

inline int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Connects once the program listens (after its configuration is loaded).
inline bool connectWhenListening(QTcpSocket& s, int port) {
    return waitUntil(
        [&] {
            if (s.state() == QAbstractSocket::ConnectedState)
                return true;
            if (s.state() == QAbstractSocket::UnconnectedState)
                s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            return false;
        },
        30000);
}

} // namespace corvane::test
