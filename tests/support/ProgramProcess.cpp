#include "tests/support/ProgramProcess.h"

#include <utility>

namespace corvane::test {

ProgramProcess::ProgramProcess(QString program) : m_path(std::move(program)) {}

ProgramProcess::~ProgramProcess() { stop(); }

bool ProgramProcess::launch(const QStringList& arguments, const std::optional<QProcessEnvironment>& environment) {
    if (environment)
        setProcessEnvironment(*environment);
    setProcessChannelMode(m_errorFile.isEmpty() ? QProcess::ForwardedChannels : QProcess::ForwardedOutputChannel);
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
