#pragma once
// How much memory a process of the test has taken at its peak, for floods that must stay bounded.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace corvane::test {

// The process's peak resident size so far, in MB (VmHWM); -1 when it cannot be read.
inline long long peakRssMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

} // namespace corvane::test
