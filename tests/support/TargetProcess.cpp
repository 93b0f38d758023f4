/*
 * Starts target_window with its title, a report file path and the given options, then follows that
 * report file. readLines() takes what the file has gained, keeps any unfinished last line and
 * hands each whole line to parse(), which sets the window id, the closed flag, the key list and
 * the rebuilt field text. poll() and the waits repeat readLines() until their state holds, their
 * time-out passes or the target stops running. The report descriptor is opened before the target
 * starts, and the destructor closes it after the target has ended.
 */
#include "tests/support/TargetProcess.h"

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::test {

namespace {
// "-" stands for an empty text; any other field is hex of UTF-8 bytes.
QString fromHex(const QByteArray& h) {
    return h == "-" ? QString() : QString::fromUtf8(QByteArray::fromHex(h));
}
} // namespace

TargetProcess::TargetProcess(const QString& program, const QString& title, const QStringList& options) {
    const QString report = m_dir.filePath(QStringLiteral("report"));
    // O_CREAT makes the report exist before the target is started, so it can be opened at once and
    // read as it grows.
    m_report = ::open(report.toLocal8Bit().constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program,
                    QStringList{QStringLiteral("--title"), title, QStringLiteral("--output"), report} + options);
    m_process.waitForStarted(5000);
}

TargetProcess::~TargetProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // A polite end first; kill only when the target has not ended within three seconds.
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    if (m_report >= 0)
        ::close(m_report);
}

void TargetProcess::poll(int waitMs) {
    QElapsedTimer t;
    t.start();
    // With waitMs 0 this reads exactly once; otherwise it stops as soon as any bytes arrive.
    while (readLines() == 0 && t.elapsed() < waitMs)
        QThread::msleep(2);
}

qsizetype TargetProcess::readLines() {
    char buffer[65536];
    ssize_t n;
    qsizetype got = 0;
    while (m_report >= 0 && (n = ::read(m_report, buffer, sizeof buffer)) > 0) {
        m_pending.append(buffer, n);
        got += n;
    }
    qsizetype nl;
    // A line without its newline yet stays in m_pending until a later read completes it.
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        parse(m_pending.left(nl));
        m_pending.remove(0, nl + 1);
    }
    return got;
}

void TargetProcess::parse(const QByteArray& line) {
    const QList<QByteArray> f = line.split(' ');
    if (f.value(0) == "READY" && f.size() >= 2) {
        m_window = f[1].toULong();
    } else if (f.value(0) == "CLOSED") {
        m_closed = true;
    } else if (f.value(0) == "KEY" && f.size() >= 4) {
        m_keys.push_back({f[1].toInt(), f[2].toInt(), fromHex(f[3])});
    } else if (f.value(0) == "EDIT" && f.size() >= 4) {
        const int pos = f[1].toInt();
        const int removed = f[2].toInt();
        // For example, on the text "abc" the line "EDIT 1 1 -" removes one character at position
        // 1, leaving "ac".
        m_text.replace(pos, removed, fromHex(f[3]));
    }
}

unsigned long TargetProcess::waitReady(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // Also stops once the target has ended, so a target that died does not use up the whole
    // time-out.
    while (!m_window && t.elapsed() < timeoutMs && m_process.state() == QProcess::Running)
        poll(50);
    return m_window;
}

QString TargetProcess::waitForText(const QString& expected, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // One read first, so a text that is already there is found without a 50 ms poll.
    poll();
    while (m_text != expected && t.elapsed() < timeoutMs && m_process.state() == QProcess::Running)
        poll(50);
    // The callback runs only for a wait that failed, never after a success.
    if (m_text != expected && m_onWaitFailed)
        m_onWaitFailed();
    return m_text;
}

QString TargetProcess::waitForLength(int n, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    poll();
    while (m_text.size() < n && t.elapsed() < timeoutMs && m_process.state() == QProcess::Running)
        poll(50);
    if (m_text.size() < n && m_onWaitFailed)
        m_onWaitFailed();
    return m_text;
}

} // namespace corvane::test
