/*
 * Keeps one descriptor on the lock file for the object's life, and closing it in the destructor
 * releases the lock. A start without a name first asks for an exclusive lock without waiting, and
 * failing means another copy runs. It then turns that lock into a shared one. A named start goes
 * straight to the shared lock, waiting while an exclusive test is held.
 */
#include "app/Instance.h"

#include "config/ConfigStore.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace corvane {

// The parts are joined with a backslash, so the result is a Windows path and not a local one.
std::string instanceFile(const ControlSet& main, const std::string& name) {
    return ConfigStore::instanceFolderOf(main) + "\\" + name;
}

QString InstanceLock::defaultFolder() {
    return Drive::defaultDriveCRoot();
}

QString InstanceLock::lockFilePath() const {
    return m_folder + QStringLiteral("/.selvarin.lock");
}

InstanceLock::InstanceLock(QString folder) : m_folder(std::move(folder)) {}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {
// Open-file-description locks: owned by this descriptor, not the whole process, and turned
// from exclusive to shared in one step.
bool lockWhole(int fd, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // A length of 0 locks from the start to any end, however large the file grows.
    fl.l_len = 0;
    int rc;
    do {
        rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}
} // namespace

InstanceLock::Result InstanceLock::acquire(bool named) {
    // A second call while the lock is already held changes nothing.
    if (m_fd >= 0)
        return Result::Running;
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("cannot create the folder ") + m_folder;
        return Result::NoLock;
    }
    const QByteArray path = QFile::encodeName(lockFilePath());
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of started programs.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("cannot open ") + QString::fromLocal8Bit(path) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        return Result::NoLock;
    }
    if (!named) {
        // The test fails while any other copy holds even a shared lock.
        if (!lockWhole(fd, F_WRLCK, false)) {
            const int err = errno;
            ::close(fd);
            // Only these two errors mean another copy; any other failure gives NoLock, and the
            // copy runs without a lock.
            if (err == EAGAIN || err == EACCES)
                return Result::OtherCopyRuns;
            m_error = QStringLiteral("cannot lock: ") + QString::fromLocal8Bit(std::strerror(err));
            return Result::NoLock;
        }
    }
    // Shared from here on; a named start waits only while an unnamed one is testing.
    if (!lockWhole(fd, F_RDLCK, true)) {
        m_error = QStringLiteral("cannot lock: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return Result::NoLock;
    }
    // The descriptor must stay open, because closing it drops the lock.
    m_fd = fd;
    return Result::Running;
}

} // namespace corvane
