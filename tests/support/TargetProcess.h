#pragma once
// Starts the test program target_window (tests/e2e/TargetWindow.cpp) and follows its report:
// the keys its text field received and the field's text, rebuilt from its EDIT lines. The report
// goes to a file, never a pipe: a test that types a long text in its own process (and reads
// nothing meanwhile) would otherwise fill the pipe and stop the target in the middle.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

class TargetProcess {
public:
    struct Key {
        int qtKey;
        int keycode; // X keycode
        QString text;
    };

    // program: path of target_window (CORVANE_BUILD_DIR "/tests/e2e/target_window"); options:
    // more of its options ("--no-ping": a window that does not answer pings, as xterm's).
    explicit TargetProcess(const QString& program, const QString& title = QStringLiteral("Corvane Target"),
                           const QStringList& options = {});
    ~TargetProcess();
    TargetProcess(const TargetProcess&) = delete;
    TargetProcess& operator=(const TargetProcess&) = delete;

    // Deadlines are generous (a loaded machine can take seconds to start a window); each wait
    // ends as soon as its state is reached.
    // Waits until the window is shown with the focus in its field; its X window id, or 0.
    unsigned long waitReady(int timeoutMs = 30000);
    // Waits until the field's text equals the expected text (or the time-out passes) and
    // returns the text then.
    QString waitForText(const QString& expected, int timeoutMs = 30000);
    // Waits until the field holds at least n characters (or the time-out passes).
    QString waitForLength(int n, int timeoutMs = 30000);
    // Reads what has arrived so far without waiting long.
    void poll(int waitMs = 0);
    // Called when a wait above ends without its text (to tell where the focus was, say).
    void setOnWaitFailed(std::function<void()> report) { m_onWaitFailed = std::move(report); }

    const QString& text() const { return m_text; }
    const std::vector<Key>& keys() const { return m_keys; }
    unsigned long window() const { return m_window; }
    // Whether its window was destroyed (--close-on-enter after an Enter).
    bool closed() const { return m_closed; }
    qint64 pid() const { return m_process.processId(); }

private:
    // Reads what the report file has gained; the number of bytes.
    qsizetype readLines();
    void parse(const QByteArray& line);

    QProcess m_process;
    QTemporaryDir m_dir;
    int m_report = -1;
    QByteArray m_pending;
    QString m_text;
    std::vector<Key> m_keys;
    unsigned long m_window = 0;
    bool m_closed = false;
    std::function<void()> m_onWaitFailed;
};

} // namespace corvane::test
