#pragma once
// The lock that makes a serial port one program's, whatever name each program gives it (a
// symbolic link, /dev/pts/N, /dev/serial/by-id/...): an exclusive flock on the device itself,
// taken on a descriptor of its own before the port is opened and held while it is open. Names
// differ, the device (the inode every name leads to) is one, so a second program is refused
// under any name, root included. The lock goes with the descriptor, so a program that was killed
// leaves none behind. The holder's process id comes from /proc/locks where the system shows it.
#include <string>

namespace corvane {

class SerialPortLock {
public:
    SerialPortLock() = default;
    ~SerialPortLock() { release(); }
    SerialPortLock(const SerialPortLock&) = delete;
    SerialPortLock& operator=(const SerialPortLock&) = delete;

    // Takes the lock of the device at `path`. False, with the reason in `why`, when another
    // program holds the device (its lock, or the kernel's exclusive mode of a port it opened).
    // A device that cannot be opened for the lock (missing, refused) is left to the port's own
    // open, which tells why: true then, without a lock.
    bool take(const std::string& path, std::string& why);
    void release();
    bool held() const { return m_fd >= 0; }

    // The process holding a flock on the file of device `dev` and inode `inode`, read from the text
    // of /proc/locks; 0 when none is shown.
    static long holderIn(const std::string& procLocks, unsigned long long dev, unsigned long long inode);
    // What a refusal says: the port is in use by another program, with its pid when known.
    static std::string inUse(long pid);

private:
    int m_fd = -1;
};

} // namespace corvane
