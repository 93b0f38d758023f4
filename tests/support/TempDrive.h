#pragma once
// A temporary drive: "C:\\" of the program is the folder C of a temporary folder, other drive
// letters its siblings, for the life of the fixture ($CORVANE_DRIVE_C points at it, restored
// afterwards). It is a sandbox: $CORVANE_DRIVE_SANDBOX makes every Drive made meanwhile, in this
// process and in the programs it starts, refuse paths outside the temporary folder.
#include "platform/Drive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

namespace corvane::test {

class TempDrive {
public:
    TempDrive()
        : m_root(m_dir.path() + QStringLiteral("/C")), m_old(qgetenv("CORVANE_DRIVE_C")),
          m_hadOld(qEnvironmentVariableIsSet("CORVANE_DRIVE_C")), m_oldSandbox(qgetenv("CORVANE_DRIVE_SANDBOX")),
          m_hadOldSandbox(qEnvironmentVariableIsSet("CORVANE_DRIVE_SANDBOX")) {
        QDir().mkpath(m_root);
        qputenv("CORVANE_DRIVE_C", m_root.toLocal8Bit());
        qputenv("CORVANE_DRIVE_SANDBOX", m_dir.path().toLocal8Bit());
    }
    ~TempDrive() {
        restore("CORVANE_DRIVE_C", m_hadOld, m_old);
        restore("CORVANE_DRIVE_SANDBOX", m_hadOldSandbox, m_oldSandbox);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // The drive folder "C:\\".
    QString root() const { return m_root; }
    // The temporary folder that holds the drive folders: nothing outside it is touched.
    QString sandbox() const { return m_dir.path(); }
    Drive drive() const { return Drive(m_root, m_dir.path()); }
    // Writes a file below the root (a relative POSIX path), creating folders.
    void write(const QString& relative, const std::string& bytes) const;
    std::string read(const QString& relative) const;

private:
    static void restore(const char* name, bool had, const QByteArray& value) {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir m_dir;
    QString m_root;
    QByteArray m_old;
    bool m_hadOld;
    QByteArray m_oldSandbox;
    bool m_hadOldSandbox;
};

inline void TempDrive::write(const QString& relative, const std::string& bytes) const {
    const QString path = QDir(m_root).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

inline std::string TempDrive::read(const QString& relative) const {
    QFile f(QDir(m_root).filePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

} // namespace corvane::test
