#pragma once
// Everything a keyword body or the pipeline reaches outside itself. The program fills it at
// start-up (app/Program.cpp); tests fill it with fakes. A pointer may be null while the
// subsystem behind it does not exist: a keyword then fails as on a missing control (skipped).
// Add a member here when a keyword needs a new service; keep it a pointer to an interface.
#include <functional>

namespace corvane {

class ControlSet;
class Clipboard;
class Clock;
class DebugLog;
class Dialogs;
class Drive;
class ChannelServices;
class KeyboardOutput;
class KeyboardQueue;
class WindowSystem;
class LineReceiver;
struct ProgramState;
struct FormatLocale;
class Mouse;
class Shell;
class UdpSender;
class ConfigServices;
class ButtonServices;
class KeyboardWindowServices;
class FieldWriter;

struct PipelineServices {
    ControlSet* main = nullptr;    // F_MAIN's controls (MainControls)
    ProgramState* state = nullptr; // ANSWERS, LAST_TX_CMD, INIT_COUNT, ...
    const Clock* clock = nullptr;
    DebugLog* debug = nullptr;
    Dialogs* dialogs = nullptr;
    Drive* drive = nullptr;
    ChannelServices* channels = nullptr;
    KeyboardOutput* keyboard = nullptr;
    KeyboardQueue* keyboardQueue = nullptr; // the way to the keyboard: waits while an own window has the focus
    WindowSystem* windows = nullptr;
    LineReceiver* receiver = nullptr; // GEST_RX_DATA itself, for keywords that feed lines back
    Clipboard* clipboard = nullptr;
    const FormatLocale* locale = nullptr; // regional settings of the formats; null = the system's
    Mouse* mouse = nullptr;
    Shell* shell = nullptr;                           // starting programs
    UdpSender* UDP_TX = nullptr;                      // the UDP socket of "{TX_UDP["
    ConfigServices* config = nullptr;                 // B_SAVE_Click, the watcher's restart, the instance folder
    ButtonServices* buttons = nullptr;                // the on-screen button windows
    KeyboardWindowServices* keyboardWindow = nullptr; // F_KEYBOARD's keys and F_CTRL's layouts
    FieldWriter* fields = nullptr;                    // SEND_TO_FIELD: other programs' fields and buttons
    // One tick of the foreground-window tracker (TIM_LST_WIN_Timer), run by "{APP[".
    std::function<void()> TIM_LST_WIN_Timer;
};

} // namespace corvane
