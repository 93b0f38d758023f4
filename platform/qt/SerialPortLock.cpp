#include "platform/qt/SerialPortLock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace corvane {

namespace {

long holderOf(const struct stat& st) {
    std::ifstream in("/proc/locks");
    std::stringstream text;
    text << in.rdbuf();
    return SerialPortLock::holderIn(text.str(), static_cast<unsigned long long>(st.st_dev),
                                    static_cast<unsigned long long>(st.st_ino));
}

} // namespace

long SerialPortLock::holderIn(const std::string& procLocks, unsigned long long dev, unsigned long long inode) {
    // "1: FLOCK  ADVISORY  WRITE 4321 00:1a:5 0 EOF": the file as the file system's device
    // (major and minor in hexadecimal) and the inode (decimal); a waiter's line has "->" first.
    std::istringstream lines(procLocks);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, kind, mode, access, file;
        long pid = 0;
        fields >> id >> kind;
        if (kind == "->")
            continue;
        if (!(fields >> mode >> access >> pid >> file) || kind != "FLOCK")
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long ino = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &ino) == 3 && ino == inode &&
            makedev(major, minor) == static_cast<dev_t>(dev) && pid > 0)
            return pid;
    }
    return 0;
}

std::string SerialPortLock::inUse(long pid) {
    return "the port is in use by another program" + (pid > 0 ? " (process " + std::to_string(pid) + ")" : "");
}

bool SerialPortLock::take(const std::string& path, std::string& why) {
    release();
    // Opened without becoming the controlling terminal and without waiting for a modem line; a
    // port another program opened in the kernel's exclusive mode refuses this open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != EBUSY)
            return true;
        struct stat st {};
        why = inUse(::stat(path.c_str(), &st) == 0 ? holderOf(st) : 0);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        struct stat st {};
        const long holder = error == EWOULDBLOCK && ::fstat(fd, &st) == 0 ? holderOf(st) : 0;
        ::close(fd);
        if (error != EWOULDBLOCK)
            return true; // a device without locks: the port's own open decides
        why = inUse(holder);
        return false;
    }
    m_fd = fd;
    return true;
}

void SerialPortLock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace corvane
