#include "tests/support/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace corvane::test {

PtyPair::PtyPair() {
    char name[256] = {};
    struct termios raw {};
    cfmakeraw(&raw);
    // The start and stop characters of XON/XOFF handshaking, as a serial port's driver has them.
    raw.c_cc[VSTART] = 0x11;
    raw.c_cc[VSTOP] = 0x13;
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = name;
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Programs the test starts must not inherit the ends: a device closed by the test would stay
    // alive in them and never vanish.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    close();
}

bool PtyPair::write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            struct pollfd p {
                m_master, POLLOUT, 0
            };
            if (::poll(&p, 1, 1000) <= 0)
                return false;
            continue;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string PtyPair::read(int timeoutMs) {
    std::string out;
    struct pollfd p {
        m_master, POLLIN, 0
    };
    while (::poll(&p, 1, timeoutMs) > 0) {
        char buf[4096];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        timeoutMs = 20; // take what follows at once, then return
    }
    return out;
}

void PtyPair::close() {
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_master = m_slave = -1;
}

} // namespace corvane::test
