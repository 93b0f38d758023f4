#include "tests/support/SerialRoad.h"

#include "tests/support/Atspi.h"
#include "tests/support/ClientSync.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>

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
    if (!windowManagerCaughtUp())
        return 0;
    m_target = std::make_unique<TargetProcess>(m_buildDir + "/tests/e2e/target_window", m_targetTitle, m_targetOptions);
    if (!m_target->waitReady())
        return 0;
    m_target->setOnWaitFailed([this] { tell("the target did not get its text"); });
    return relaunch();
}

// Thousands of keys a row typed before leave the window manager far behind on a busy machine (the
// target tells it of each key it takes), so far that it would manage new windows only after their
// own waits ended: what it was sent before is done first, however long that takes.
bool SerialRoad::windowManagerCaughtUp() {
    if (syncWithWindowManager(600000))
        return true;
    tell("the window manager did not catch up within ten minutes");
    return false;
}

unsigned long SerialRoad::relaunch() {
    if (!windowManagerCaughtUp())
        return 0;
    // The accessibility bus's registry runs before the program starts (a program started before
    // it is never listed there): a failure can read the debugger list.
    atspi_init();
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
    if (!m_target || !m_target->window() || m_program.state() != QProcess::Running) {
        tell("the target window or the program did not start");
        return false;
    }
    std::vector<unsigned long> own;
    if (main)
        own.push_back(main);
    // A first start (no PASSWORD.TAG) shows the main window with the focus, then the help window
    // below it, taking the focus again.
    if (!QFile::exists(m_drive.root() + QStringLiteral("/CorvaneProduction.CFG/PASSWORD.TAG"))) {
        const unsigned long help = waitForViewableWindow("Help " + kCaption, 30000);
        if (!help) {
            tell("the help window of a first start did not show");
            return false;
        }
        own.push_back(help);
    }
    if (!settle(own))
        return false;
    const unsigned long target = m_target->window();
    if (!focusOn(target, 30000)) {
        tell("the target did not get the focus");
        return false;
    }
    // Nothing the program or the window manager had still to do takes it away again.
    if (!settle(own))
        return false;
    if (activeWindow() != target || !inputFocusIn(target)) {
        tell("the focus left the target after the start");
        return false;
    }
    return true;
}

bool SerialRoad::settle(const std::vector<unsigned long>& windows) {
    const std::string fault = settleWindows(windows);
    if (!fault.empty())
        tell(fault);
    return fault.empty();
}

std::string SerialRoad::focusReport() {
    std::string report = "the X input focus is in " + describeWindow(focusedTopLevel()) + ", the active window is " +
                         describeWindow(activeWindow()) + " (target " +
                         describeWindow(m_target ? m_target->window() : 0) + ", main window " +
                         describeWindow(m_mainWindow) + ")";
    if (m_program.state() == QProcess::Running) {
        // The debugger list's entries end in their date stamp; the window's other lists do not. An
        // entry's beginning says what it is (a long line's codes follow).
        static const std::regex stamped(R"(\[\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\]$)");
        report += "\nthe program's debugger list:";
        for (const std::string& item : listItemsOf(m_program.processId(), kCaption))
            if (std::regex_search(item, stamped))
                report += "\n  " + (item.size() > 300 ? item.substr(0, 300) + "..." : item);
    }
    return report;
}

bool SerialRoad::shows(const std::string& label) {
    const std::vector<std::string> labels = labelsOf(m_program.processId());
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

void SerialRoad::tell(const std::string& what) {
    std::fprintf(stderr, "SerialRoad: %s; %s\n", what.c_str(), focusReport().c_str());
}

bool SerialRoad::replug() {
    unplug();
    return plugIn();
}

void SerialRoad::unplug() {
    if (m_pty)
        m_pty->close();
    m_pty.reset();
    QFile::remove(m_link);
}

bool SerialRoad::linkDeviceTo(const std::string& devicePath) {
    QFile::remove(m_link);
    return QFile::link(QString::fromStdString(devicePath), m_link);
}

bool SerialRoad::plugIn() {
    m_pty = std::make_unique<PtyPair>();
    QFile::remove(m_link);
    return QFile::link(QString::fromStdString(m_pty->slavePath()), m_link);
}

} // namespace corvane::test
