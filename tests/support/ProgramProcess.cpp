#include "tests/support/ProgramProcess.h"

#include <utility>

namespace corvane::test {

ProgramProcess::ProgramProcess(QString program) : m_path(std::move(program)) {}

ProgramProcess::~ProgramProcess() { stop(); }

bool ProgramProcess::launch(const QStringList& arguments, const std::optional<QProcessEnvironment>& environment) {
    // The program stops at a yield inside a click or a key (a road that could lose a click),
    // so every test that drives it finds one at once.
    QProcessEnvironment env = environment ? *environment : QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("CORVANE_NESTED_LOOP_ABORT")))
        env.insert(QStringLiteral("CORVANE_NESTED_LOOP_ABORT"), QStringLiteral("1"));
    setProcessEnvironment(env);
    setProcessChannelMode(QProcess::ForwardedChannels);
    start(m_path, arguments);
    return waitForStarted(5000);
}

void ProgramProcess::stop() {
    if (state() != QProcess::NotRunning) {
        terminate();
        if (!waitForFinished(5000))
            kill();
        waitForFinished(2000);
    }
}

} // namespace corvane::test
