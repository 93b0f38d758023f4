#pragma once
// The running program: owns the platform back ends, the shared state, the main window's
// controls and the subsystems, and wires them together at start-up.
#include <memory>

namespace corvane {

class FMain;
class DebugLog;
class Dialogs;
class Drive;
class MainControls;
class SystemClock;
struct ProgramState;

class Program {
public:
    Program();
    ~Program();

    FMain& mainWindow() { return *m_window; }
    MainControls& controls() { return *m_controls; }
    DebugLog& debugLog() { return *m_debugLog; }

private:
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<MainControls> m_controls;
    std::unique_ptr<Dialogs> m_dialogs;
    std::unique_ptr<Drive> m_drive;
    std::unique_ptr<DebugLog> m_debugLog;
    std::unique_ptr<FMain> m_window;
};

} // namespace corvane
