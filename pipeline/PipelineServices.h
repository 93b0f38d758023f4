#pragma once
// Everything a keyword body or the pipeline reaches outside itself. The program fills it at
// start-up (app/Program.cpp); tests fill it with fakes. A pointer may be null while the
// subsystem behind it does not exist: a keyword then fails as on a missing control (skipped).
// Add a member here when a keyword needs a new service; keep it a pointer to an interface.
namespace corvane {

class ControlSet;
class Clipboard;
class Clock;
class DebugLog;
class Dialogs;
class Drive;
class ChannelServices;
class KeyboardOutput;
class WindowSystem;
class LineReceiver;
struct ProgramState;
struct FormatLocale;

struct PipelineServices {
    ControlSet* main = nullptr;      // F_MAIN's controls (MainControls)
    ProgramState* state = nullptr;   // ANSWERS, LAST_TX_CMD, INIT_COUNT, ...
    const Clock* clock = nullptr;
    DebugLog* debug = nullptr;
    Dialogs* dialogs = nullptr;
    Drive* drive = nullptr;
    ChannelServices* channels = nullptr;
    KeyboardOutput* keyboard = nullptr;
    WindowSystem* windows = nullptr;
    LineReceiver* receiver = nullptr; // GEST_RX_DATA itself, for keywords that feed lines back
    Clipboard* clipboard = nullptr;
    const FormatLocale* locale = nullptr; // regional settings of the formats; null = the system's
};

} // namespace corvane
