#pragma once
// What the on-screen buttons use of the rest of the program: the main window's controls (the
// lock colour of INP_PASS, the tracker TIM_LST_WIN, the command channel AFF_ACTION_CODE, the
// instance folder, B_SAVE's Tag), the shared state, and the platform back ends. Null pointers
// stand for back ends that are absent (tests leave out what they do not need).
#include <functional>

namespace corvane {

class Clock;
class ConfigServices;
class ControlSet;
class DebugLog;
class Dialogs;
class Drive;
class LineReceiver;
class Mouse;
class OwnWindows;
class Shell;
class WindowSystem;
struct ProgramState;

struct ButtonContext {
    ControlSet& main;
    ProgramState& state;
    const Clock& clock;
    const Drive& drive;
    Dialogs& dialogs;
    LineReceiver* receiver = nullptr; // GEST_RX_DATA
    WindowSystem* windows = nullptr;  // the target window's activation, always-on-top
    OwnWindows* own = nullptr;        // the button windows are listed there
    ConfigServices* config = nullptr; // UPD_RELOAD after the set file is written
    DebugLog* debug = nullptr;
    Mouse* mouse = nullptr; // the cursor of the set drag
    Shell* shell = nullptr;
    // The main window: hidden by Run, and its manual link (the edit panel's help).
    std::function<void(bool visible)> setMainWindowVisible = {};
    std::function<void()> openManual = {};
};

// The password box's background colour while the configuration is unlocked.
inline constexpr unsigned kUnlockedColour = 0x80FF80;
// Whether the configuration is unlocked (configuration mode), read from the lock's colour.
bool configurationMode(const ControlSet& main);

} // namespace corvane
