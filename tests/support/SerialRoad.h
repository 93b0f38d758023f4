#pragma once
// The main road set up for end-to-end tests and the bench: an instance folder whose
// configuration opens serial port 1 (end character 13, keyboard output on), a pseudo-terminal
// standing for the device behind a symbolic link that CORVANE_COM1 names, the target window,
// and the real program started on them with the target focused again. A wait of the target's
// that ends without its text tells on stderr where the focus is and the program's debugger list.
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
#include <vector>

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
    // The target window's title ("Corvane Target" unless set), before the start.
    void setTargetTitle(const QString& title) { m_targetTitle = title; }
    // The program's error output goes to that file (its messages to the person), before the start.
    void setProgramErrorFile(const QString& path) { m_program.setErrorFile(path); }
    // The program starts with its main window hidden (a desktop with a tray, not a first start):
    // the start does not wait for it to show.
    void setMainWindowHidden() { m_mainHidden = true; }
    // Starts the target window and the program; false when either does not come up. Once the
    // program's windows are shown and settled (mapped and managed, the program and the window
    // manager done with everything its start asked of them), the focus is given to the target;
    // true once the target holds it and still holds it when both are done with that too. A start
    // that finds the focus elsewhere says on stderr which window has it (focusReport()).
    bool start();
    // Where the X input focus is and which window the window manager names active, and the
    // program's debugger list (read through the accessibility bus), for failure messages.
    std::string focusReport();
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
    // Whether one of the program's windows shows a label with that text now (read through the
    // accessibility bus): a mark such as the keyboard queue's "Keys waiting: ...".
    bool shows(const std::string& label);
    // The port's name (the link CORVANE_COM1 names) leads to another device from now on: another
    // instance's port under a name of this road's own.
    bool linkDeviceTo(const std::string& devicePath);
    // The device is unplugged, then plugged in again as another pseudo-terminal.
    bool replug();
    // The same in two steps, the device away in between (no device() meanwhile).
    void unplug();
    bool plugIn();
    // Starts the program again, on the same instance folder and device, once it has ended; the
    // focus stays where it is. The main window's X id once it is shown, 0 when it is not.
    unsigned long relaunch();

private:
    // The program's windows shown, mapped and managed, and the program and the window manager
    // done with what came before; false (told on stderr) when not within the deadlines.
    bool settle(const std::vector<unsigned long>& windows);
    bool windowManagerCaughtUp();
    void tell(const std::string& what);

    QString m_buildDir;
    TempDrive m_drive;
    QTemporaryDir m_dir;
    QString m_link;
    QStringList m_targetOptions;
    QString m_targetTitle = QStringLiteral("Corvane Target");
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<TargetProcess> m_target;
    ProgramProcess m_program;
    unsigned long m_mainWindow = 0;
    bool m_mainHidden = false;
};

} // namespace corvane::test
