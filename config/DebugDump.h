#pragma once
// The debug dump: one dated text file of the instance folder that a user sends to support, with
// the main window's caption, the date, every .CFG file of the folder in "CONFIG FILE: " sections
// and the debugger rows (control characters as "{ASCII:n}"). ConfigRestore reads it back.
// Passwords appear only hashed, as GENERAL.CFG stores them.
#include <QDateTime>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class Clock;
class ConfigServices;
class ControlSet;
class DebugLog;
class Dialogs;
class Drive;

class DebugDump {
public:
    static constexpr int kDashes = 63;
    // The line written in a section in place of a file that could not be read (the restore
    // leaves that file alone).
    static constexpr const char* kUnreadableLine = "*** THIS FILE COULD NOT BE READ ***";

    struct Hooks {
        std::function<std::string()> windowCaption; // F_MAIN's caption (ANSI)
        std::function<void()> beep;
    };

    struct Section {
        std::string path;                 // the Windows path shown after "CONFIG FILE: "
        std::optional<std::string> bytes; // nothing: the file could not be read
    };

    struct Result {
        bool ok = false;
        std::string path; // the dump file's Windows path
        std::string error;
    };

    DebugDump(ControlSet& main, const Drive& drive, const Clock& clock, ConfigServices& config, Dialogs* dialogs);
    DebugDump(const DebugDump&) = delete;
    DebugDump& operator=(const DebugDump&) = delete;

    Hooks& hooks() { return m_hooks; }
    // Where a file the dump cannot read is told.
    void setDebugLog(DebugLog* debug) { m_debug = debug; }

    // The dump's text: caption, date line, the sections, the debugger rows; lines end in CR LF.
    static std::string text(const std::string& caption, const QDateTime& when, const std::vector<Section>& sections,
                            const std::vector<std::string>& debuggerRows);
    // The dump file's name for a moment: the Tag of B_SAVE_DEBUG ("\CorvanePDebug_"),
    // "DD-MM-YYYY_HHMMSS.txt", after the instance folder.
    std::string fileName(const QDateTime& when) const;

    // "Save Debugger Data": saves the configuration, writes the dump and says where (or that it
    // could not be written). The detached debugger window's button calls it too.
    Result B_SAVE_DEBUG_Click();

private:
    ControlSet& m_main;
    const Drive& m_drive;
    const Clock& m_clock;
    ConfigServices& m_config;
    Dialogs* m_dialogs;
    DebugLog* m_debug = nullptr;
    Hooks m_hooks;
};

} // namespace corvane
