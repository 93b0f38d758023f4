#include "tests/support/ProgramProcess.h"

#include <cstdio>
#include <utility>

namespace corvane::test {

ProgramProcess::ProgramProcess(QString program) : m_path(std::move(program)) {
    connect(this, &QProcess::readyReadStandardError, this, [this] { errors(); });
}

const QByteArray& ProgramProcess::errors() {
    if (m_keepErrors && m_errorFile.isEmpty() && processChannelMode() == QProcess::ForwardedOutputChannel) {
        const QByteArray more = readAllStandardError();
        m_errors += more;
        std::fwrite(more.constData(), 1, static_cast<size_t>(more.size()), stderr);
    }
    return m_errors;
}

ProgramProcess::~ProgramProcess() {
    stop();
}

bool ProgramProcess::launch(const QStringList& arguments, const std::optional<QProcessEnvironment>& environment) {
    // The program stops at a yield inside a click or a key (a road that could lose a click),
    // so every test that drives it finds one at once. A launch without an environment keeps the
    // one of the launch before.
    QProcessEnvironment env = environment                      ? *environment
                              : processEnvironment().isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                               : processEnvironment();
    if (!env.contains(QStringLiteral("CORVANE_NESTED_LOOP_ABORT")))
        env.insert(QStringLiteral("CORVANE_NESTED_LOOP_ABORT"), QStringLiteral("1"));
    // A hook left empty at the start ends the program with the list of them.
    if (!env.contains(QStringLiteral("CORVANE_CHECK_HOOKS")))
        env.insert(QStringLiteral("CORVANE_CHECK_HOOKS"), QStringLiteral("1"));
    setProcessEnvironment(env);
    // An error file takes the program's error output whole; kept errors are read as they come.
    const bool ownErrors = m_keepErrors || !m_errorFile.isEmpty();
    setProcessChannelMode(ownErrors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
    if (!m_errorFile.isEmpty())
        setStandardErrorFile(m_errorFile, QIODevice::Append);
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
