#include "tests/support/SerialRoad.h"

#include "tests/support/XWindows.h"

#include <QFile>

namespace corvane::test {

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";

} // namespace

SerialRoad::SerialRoad(const QString& buildDir, const std::string& baud,
                       const std::function<void(ConfigFiles&)>& configure)
    : m_buildDir(buildDir), m_link(m_dir.filePath(QStringLiteral("com1"))), m_pty(std::make_unique<PtyPair>()),
      m_program(buildDir + "/app/selvarin") {
    ConfigFiles files;
    files.port = "1";
    files.controls.setText("INP_COMMPORT", "1");
    files.controls.setText("INP_COM_CFG_LST", baud, 0);
    files.controls.setText("INP_COM_CFG_ETX", "13");
    files.controls.setValue("SW_OUTPUT", 1, 3);
    if (configure)
        configure(files);
    files.writeTo(m_drive);
    QFile::link(QString::fromStdString(m_pty->slavePath()), m_link);
}

SerialRoad::~SerialRoad() {
    m_program.stop();
}

unsigned long SerialRoad::launch() {
    m_target = std::make_unique<TargetProcess>(m_buildDir + "/tests/e2e/target_window",
                                               QStringLiteral("Corvane Target"), m_targetOptions);
    if (!m_target->waitReady())
        return 0;
    return relaunch();
}

unsigned long SerialRoad::relaunch() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_COM1"), m_link);
    if (!m_program.launch({}, env))
        return 0;
    if (m_mainHidden)
        return 0;
    m_mainWindow = waitForViewableWindow(kCaption, 30000);
    return m_mainWindow;
}

bool SerialRoad::start() {
    const unsigned long main = launch();
    if (!m_target || !m_target->window() || m_program.state() != QProcess::Running)
        return false;
    // A first start (no PASSWORD.TAG) shows the main window and then the help window below it,
    // each taking the focus when it is mapped; on a loaded machine that can come seconds after
    // the window was created. The focus is given back to the target only after both are up.
    // (A later start shows the main window for want of a tray without taking the focus.)
    unsigned long help = 0;
    if (!QFile::exists(m_drive.root() + QStringLiteral("/CorvaneProduction.CFG/PASSWORD.TAG")))
        help = waitForViewableWindow("Help " + kCaption, 30000);
    // The window manager gives the program's window the focus once it has taken in its mapping,
    // which on a busy machine can come well after the window is viewable: wait for that (not
    // every window manager does it, hence the bound), else the focus is taken away again after
    // the target held it for a while.
    const auto ownActive = [&] {
        const unsigned long active = activeWindow();
        return active != 0 && (active == main || active == help);
    };
    for (int i = 0; help && i < 100 && !ownActive(); ++i)
        m_target->poll(50);
    // Then give the focus back to the target until it stays there.
    int steady = 0;
    for (int i = 0; i < 100 && steady < 5; ++i) {
        if (activeWindow() == m_target->window()) {
            ++steady;
        } else {
            steady = 0;
            activateWindow(m_target->window());
        }
        m_target->poll(50);
    }
    return steady >= 5;
}

bool SerialRoad::replug() {
    m_pty->close();
    m_pty = std::make_unique<PtyPair>();
    QFile::remove(m_link);
    return QFile::link(QString::fromStdString(m_pty->slavePath()), m_link);
}

} // namespace corvane::test
