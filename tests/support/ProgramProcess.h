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
    // runs with CORVANE_NESTED_LOOP_ABORT set (unless given): a yield inside the handling of a
    // click or a key stops it. False when it does not start within five seconds.
    bool launch(const QStringList& arguments = {}, const std::optional<QProcessEnvironment>& environment = {});
    // Asks a running program to end; kills it when it has not ended after five seconds.
    void stop();

private:
    QString m_path;
};

} // namespace corvane::test
