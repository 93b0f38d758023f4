#pragma once
// A temporary drive folder: "C:\" of the program for the life of the fixture
// ($CORVANE_DRIVE_C points at it, restored afterwards).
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
    TempDrive() : m_old(qgetenv("CORVANE_DRIVE_C")), m_hadOld(qEnvironmentVariableIsSet("CORVANE_DRIVE_C")) {
        qputenv("CORVANE_DRIVE_C", m_dir.path().toLocal8Bit());
    }
    ~TempDrive() {
        if (m_hadOld)
            qputenv("CORVANE_DRIVE_C", m_old);
        else
            qunsetenv("CORVANE_DRIVE_C");
    }
    QString root() const { return m_dir.path(); }
    Drive drive() const { return Drive(m_dir.path()); }
    // Writes a file below the root (a relative POSIX path), creating folders.
    void write(const QString& relative, const std::string& bytes) const;
    std::string read(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld;
};

inline void TempDrive::write(const QString& relative, const std::string& bytes) const {
    const QString path = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

inline std::string TempDrive::read(const QString& relative) const {
    QFile f(m_dir.filePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

} // namespace corvane::test
