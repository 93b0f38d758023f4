#pragma once
// The main road set up for end-to-end tests and the bench: an instance folder whose
// configuration opens serial port 1 (end character 13, keyboard output on), a pseudo-terminal
// standing for the device behind a symbolic link that CORVANE_COM1 names, the target window,
// and the real program started on them with the target focused again.
#include "tests/support/ProgramProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"

#include "tests/support/ConfigFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

namespace corvane::test {

class ConfigFiles;

class SerialRoad {
public:
    // buildDir: CORVANE_BUILD_DIR; baud: the port's speed text; configure may change the
    // configuration further before it is written (another channel's settings).
    explicit SerialRoad(const QString& buildDir, const std::string& baud = "9600",
                        const std::function<void(ConfigFiles&)>& configure = {});
    ~SerialRoad();
    SerialRoad(const SerialRoad&) = delete;
    SerialRoad& operator=(const SerialRoad&) = delete;

    // Options of the target window (TargetProcess), before the start.
    void setTargetOptions(const QStringList& options) { m_targetOptions = options; }
    // The program's error output goes to that file (its messages to the person), before the start.
    void setProgramErrorFile(const QString& path) { m_program.setErrorFile(path); }
    // The program starts with its main window hidden (a desktop with a tray, not a first start):
    // the start does not wait for it to show.
    void setMainWindowHidden() { m_mainHidden = true; }
    // Starts the target window and the program; false when either does not come up. The focus
    // is then given to the target, wherever the program's start put it.
    bool start();
    // Starts the target window (which gets the focus) and the program, and leaves the focus as
    // the program's start left it; the main window's X id once it is shown, 0 when it is not.
    unsigned long launch();
    // The device side of the port.
    PtyPair& device() { return *m_pty; }
    TargetProcess& target() { return *m_target; }
    // The drive folder, to put more files into the instance folder (CorvaneProduction.CFG)
    // before the start.
    const TempDrive& drive() const { return m_drive; }
    // The running program, and its main window once started (0 before).
    ProgramProcess& program() { return m_program; }
    unsigned long mainWindow() const { return m_mainWindow; }
    // The program's process id (0 when it does not run).
    qint64 programPid() const { return m_program.processId(); }
    // The device is unplugged, then plugged in again as another pseudo-terminal.
    bool replug();
    // The same in two steps, the device away in between (no device() meanwhile).
    void unplug();
    bool plugIn();
    // Starts the program again, on the same instance folder and device, once it has ended; the
    // focus stays where it is. The main window's X id once it is shown, 0 when it is not.
    unsigned long relaunch();

private:
    QString m_buildDir;
    TempDrive m_drive;
    QTemporaryDir m_dir;
    QString m_link;
    QStringList m_targetOptions;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<TargetProcess> m_target;
    ProgramProcess m_program;
    unsigned long m_mainWindow = 0;
    bool m_mainHidden = false;
};

} // namespace corvane::test
