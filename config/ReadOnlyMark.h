#pragma once
// The read-only mark PIC_READONLY in the main window's top band: shown while any save of the
// configuration has failed or a file is left unsaved, its tooltip naming each (one line each).
//
// Several saves share the one mark (the main configuration, the button set, the keyboard
// layout, a file too large to be saved back), and each keeps its own reason: a save that
// succeeds takes back its own reason only, so a mark another save set stays until that save
// succeeds. The reasons are held by the mark's control itself (its list, which a picture does
// not show), so every holder of the main window's controls reaches the same mark.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class ControlSet;

class ReadOnlyMark {
public:
    static constexpr const char* kControl = "PIC_READONLY";
    // The savers that share the mark.
    static constexpr std::string_view kMainSave = "main";
    static constexpr std::string_view kButtonSet = "buttons";
    static constexpr std::string_view kKeyboardLayout = "layout";
    // A configuration file left as it is because it was not read whole (too large, not
    // readable, its partner missing): the saver is "kept " followed by the file's name.
    static std::string keptFile(std::string_view fileName) { return "kept " + std::string(fileName); }

    // Shows the mark with the saver's reason (replacing an earlier reason of the same saver).
    static void set(ControlSet& main, std::string_view saver, const std::string& reason);
    // Takes back the saver's reason; the mark goes once no reason is left.
    static void clear(ControlSet& main, std::string_view saver);
    // The saver's reason while the mark holds one.
    static std::optional<std::string> reason(const ControlSet& main, std::string_view saver);

    // A file read in part or not at all is kept: no save writes or removes it until a load reads
    // it whole. The mark says so, naming the file, why, and the edits (of what the file holds)
    // that are therefore not saved; returns that text.
    static std::string keepFile(ControlSet& main, std::string_view fileName, const std::string& why,
                                std::string_view edits);
    static bool fileKept(const ControlSet& main, std::string_view fileName) {
        return reason(main, keptFile(fileName)).has_value();
    }
    static void releaseFile(ControlSet& main, std::string_view fileName) { clear(main, keptFile(fileName)); }
};

} // namespace corvane
