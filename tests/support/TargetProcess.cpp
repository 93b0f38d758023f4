#include "tests/support/TargetProcess.h"

#include <QElapsedTimer>

namespace corvane::test {

namespace {
QString fromHex(const QByteArray& h) {
    return h == "-" ? QString() : QString::fromUtf8(QByteArray::fromHex(h));
}
} // namespace

TargetProcess::TargetProcess(const QString& program, const QString& title, const QStringList& options) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, QStringList{QStringLiteral("--title"), title} + options);
    m_process.waitForStarted(5000);
}

TargetProcess::~TargetProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

void TargetProcess::poll(int waitMs) {
    // Without a running event loop QProcess reads the pipe only inside its waits; a wait of
    // 0 ms takes what has arrived without blocking (else the target blocks on a full pipe).
    if (m_process.bytesAvailable() == 0)
        m_process.waitForReadyRead(waitMs);
    readLines();
}

void TargetProcess::readLines() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        parse(m_pending.left(nl));
        m_pending.remove(0, nl + 1);
    }
}

void TargetProcess::parse(const QByteArray& line) {
    const QList<QByteArray> f = line.split(' ');
    if (f.value(0) == "READY" && f.size() >= 2) {
        m_window = f[1].toULong();
    } else if (f.value(0) == "KEY" && f.size() >= 4) {
        m_keys.push_back({f[1].toInt(), f[2].toInt(), fromHex(f[3])});
    } else if (f.value(0) == "EDIT" && f.size() >= 4) {
        const int pos = f[1].toInt();
        const int removed = f[2].toInt();
        m_text.replace(pos, removed, fromHex(f[3]));
    }
}

unsigned long TargetProcess::waitReady(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!m_window && t.elapsed() < timeoutMs && m_process.state() == QProcess::Running)
        poll(50);
    return m_window;
}

QString TargetProcess::waitForText(const QString& expected, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    poll();
    while (m_text != expected && t.elapsed() < timeoutMs && m_process.state() == QProcess::Running)
        poll(50);
    return m_text;
}

QString TargetProcess::waitForLength(int n, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    poll();
    while (m_text.size() < n && t.elapsed() < timeoutMs && m_process.state() == QProcess::Running)
        poll(50);
    return m_text;
}

} // namespace corvane::test
