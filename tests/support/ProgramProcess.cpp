#include "tests/support/ProgramProcess.h"

#include <cstdio>
#include <utility>

namespace corvane::test {

ProgramProcess::ProgramProcess(QString program) : m_path(std::move(program)) {
    connect(this, &QProcess::readyReadStandardError, this, [this] { errors(); });
}

const QByteArray& ProgramProcess::errors() {
    if (m_keepErrors && processChannelMode() == QProcess::ForwardedOutputChannel) {
        const QByteArray more = readAllStandardError();
        m_errors += more;
        std::fwrite(more.constData(), 1, static_cast<size_t>(more.size()), stderr);
    }
    return m_errors;
}

ProgramProcess::~ProgramProcess() { stop(); }

bool ProgramProcess::launch(const QStringList& arguments, const std::optional<QProcessEnvironment>& environment) {
    if (environment)
        setProcessEnvironment(*environment);
    setProcessChannelMode(m_keepErrors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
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
