#pragma once
// The configuration restore: reads a debug dump (pasted into the maintenance window, or a .CVC
// configuration package, which is a dump under another name) and writes every "CONFIG FILE: "
// section back into the default configuration folder "C:\CorvaneProduction.CFG" (whatever the
// redirect and the instance), as one commit; then the program ends without saving, so the next
// start loads the restored files.
//
// Entry point for the maintenance window's "Restore Debug CFG" button and the password box's
// package word: restore(text). It asks for the configuration password (masked) unless the
// configuration is unlocked or the caller has asked already, says what happened in a message
// box, and on success blocks every later save and ends the program through its hook.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class Clock;
class ControlSet;
class DebugLog;
class Dialogs;
class Drive;
struct FileRead;

class ConfigRestore {
public:
    static constexpr const char* kTargetRoot = "C:\\CorvaneProduction.CFG";
    static constexpr const char* kHeader = "CONFIG FILE: ";
    // Bounds far above any real configuration: a package file larger than kMaxPackageBytes is
    // not read, and a dump with a section larger than kMaxSectionBytes restores nothing; nor
    // does a package or a text of more than kMaxLines lines (every line of it would be an
    // object of its own).
    static constexpr long long kMaxPackageBytes = 16LL * 1024 * 1024;
    static constexpr long long kMaxSectionBytes = 16LL * 1024 * 1024;
    static constexpr size_t kMaxLines = 100000;

    // One section of a dump: the file's plain name and its lines.
    struct Section {
        std::string name;
        std::vector<std::string> lines;
        bool unreadable = false; // the dump says the file could not be read: it is left alone
        long long bytes = 0;     // the size of the file it restores (its lines with CR LF)
    };
    struct Parsed {
        std::vector<Section> sections;
        std::vector<std::string> refusedHeaders; // headers whose name is not a plain file name
        // The first section past kMaxSectionBytes (its lines are not kept).
        std::string tooLarge;
        // The text holds more than kMaxLines lines (the sections hold only what came before).
        bool tooManyLines = false;
    };

    enum class Status { Restored, NothingFound, NotAuthorised, Failed };
    struct Result {
        Status status = Status::Failed;
        int files = 0;       // files written or removed
        std::string boxText; // "OK HH:MM:SS" after a restore, for the text box
        std::string message; // what the message box said
    };

    struct Hooks {
        // True while the configuration is unlocked.
        std::function<bool()> unlocked;
        // True when the typed text is the configuration password.
        std::function<bool(const std::string& typed)> checkPassword;
        // Ends the program without saving (the unload's steps).
        std::function<void()> endProgram;
        // Writes the maintenance window's large text box (the restore's "OK " and time).
        std::function<void(const std::string& text)> setBoxText;
    };

    ConfigRestore(ControlSet& main, const Drive& drive, const Clock& clock, Dialogs* dialogs, DebugLog* debug);
    ConfigRestore(const ConfigRestore&) = delete;
    ConfigRestore& operator=(const ConfigRestore&) = delete;

    Hooks& hooks() { return m_hooks; }

    // The sections of a dump's text; CR LF, CR and LF all end a line. A header is a line longer
    // than 13 characters starting "CONFIG FILE: "; a line of 63 dashes ends a section; other
    // lines are content inside a section and ignored outside. A later section of the same name
    // replaces an earlier one. "NOT_LOG_ME_ZZZZ" is never content.
    static Parsed parse(std::string_view text);

    // Restores the dump's files. `passwordAsked`: the caller has checked the password already.
    Result restore(std::string_view text, bool passwordAsked = false);

    // The text of a package file's bytes as the maintenance window's box takes it: every line
    // (up to each LF) without the CRs and LFs that end it, followed by CR LF. Nothing when the
    // bytes hold more than kMaxLines lines.
    static std::optional<std::string> packageText(std::string_view bytes);
    // What the program says of a package or text of more than kMaxLines lines ("This text" when
    // no name is given).
    static std::string tooManyLinesMessage(const std::string& packageName = {});
    // What the program says of a package file it did not read: "Error: File not found: " and the
    // name when nothing stands there (or no name was chosen); else why, as every refused file
    // says it ("a FIFO stands at its name", "a device stands at its name", the size bound).
    static std::string packageNotReadMessage(const std::string& packageName, const FileRead& read);

private:
    bool authorised();

    ControlSet& m_main;
    const Drive& m_drive;
    const Clock& m_clock;
    Dialogs* m_dialogs;
    DebugLog* m_debug;
    Hooks m_hooks;
};

} // namespace corvane
