#pragma once
// The real program run as a child of a test: started with the given arguments and environment,
// its output forwarded to the test's, and stopped (terminated, killed when it does not end)
// by stop() or on destruction. Everything of QProcess stays at hand (state, processId, waits).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane::test {

class ProgramProcess : public QProcess {
public:
    // program: path of the executable (CORVANE_BUILD_DIR "/app/selvarin").
    explicit ProgramProcess(QString program);
    ~ProgramProcess() override;
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Starts the program; without an environment it inherits the test's. Either way the program
    // runs with CORVANE_NESTED_LOOP_ABORT and CORVANE_CHECK_HOOKS set (unless given): a yield
    // inside the handling of a click or a key stops it, and so does a hook left empty at the
    // start. False when it does not start within five seconds.
    bool launch(const QStringList& arguments = {}, const std::optional<QProcessEnvironment>& environment = {});
    // Asks a running program to end; kills it when it has not ended after five seconds.
    void stop();
    // From the next launch on, what the program writes to its standard error is kept (and still
    // shown), read as the test processes events: errors() holds what came so far, every run.
    void keepErrors() { m_keepErrors = true; }
    const QByteArray& errors();
    // From the next launch on, the program's error output goes to that file instead of the test's
    // (errors() then keeps nothing).
    void setErrorFile(const QString& path) { m_errorFile = path; }

private:
    QString m_path;
    bool m_keepErrors = false;
    QByteArray m_errors;
    QString m_errorFile;
};

} // namespace corvane::test
