#pragma once
// GENERAL.CFG: 47 lines of single settings of the main window (and one of the button editor),
// in a fixed order. Writes the lines from the controls and sets the controls back from them;
// setting a control runs its handler, as loading relies on.
#include <cstddef>
#include <string>
#include <vector>

namespace corvane {

class ControlSet;
struct ConfigHooks;

class GeneralCfg {
public:
    static constexpr int kLineCount = 47;

    // The button editor's "User movable" box (SW_BUTTONS_MOVE, line 39) lives in that editor;
    // while it does not exist the value read is kept here and written back unchanged.
    struct Extra {
        ControlSet* buttonEditor = nullptr;
        int keptButtonsMove = 0;
    };

    // The file's lines from the controls. Password lines hold a salted hash: a plain password
    // still held by its box (from an older file) is hashed here.
    static std::vector<std::string> lines(const ControlSet& main, const Extra& extra);

    // The password lines: their index in the file, their control, what they hold.
    struct PasswordLine {
        size_t index;
        const char* control;
        const char* what;
    };
    static constexpr PasswordLine kPasswordLines[] = {{20, "INP_PASS_CH", "the configuration password"},
                                                      {44, "INP_PASS_CH_END", "the exit password"}};

    // The password lines (21 and 45) of a GENERAL.CFG's lines as hashes: a plain password of an
    // older file is hashed, so no copy of the file (a dump) carries it in clear.
    static void hashPasswordLines(std::vector<std::string>& lines);

    // Sets the controls from the file's lines, in order. A file shorter than 47 lines sets what
    // it has; a missing line gives its setting's default value, and leaves the settings without
    // one (prefix, suffix, target window, serial lines, TCP, output switches) unchanged.
    static void load(const std::vector<std::string>& lines, ControlSet& main, Extra& extra, const ConfigHooks& hooks);
};

} // namespace corvane
