#pragma once
// Configuration sets: prepared configurations kept in the instance folder beside its own files,
// as files named "CFGB_<KEY>_<NAME>" (NAME being the file the set puts in place) with an optional
// description "CFGB_<KEY>_CFGLISTBOX.TXT". The combo LST_MULTI_CFG on the sections diagram offers
// them; choosing one copies the set's files over the instance's own (as one commit), records the
// set in CFGLISTBOX.TXT, runs the watcher's check (which reloads) and saves.
//
// The switch first stages the set's files beside their targets; only when every copy is written
// does it unload the on-screen buttons, switch the virtual keyboard section off and put the
// copies in place. The removal of the old buttons' file DEFAULT_BUTTONS.CFG and of their
// pictures is part of the set's own commit, so one marker decides all: a switch cut at any
// moment leaves, after the next start's recovery, the old configuration whole or the new one
// whole. A picture that the incoming set brings or names is not removed. A set that cannot be
// copied (a read-only folder), or one with a file that cannot be read whole (read before
// anything changes), is told with the file and why, and the running configuration stays as it
// was.
#include "config/FileSetCommit.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ConfigServices;
class ControlSet;
class DebugLog;
class Dialogs;
class Drive;

class ConfigSets {
public:
    static constexpr const char* kListFile = "CFGLISTBOX.TXT";
    static constexpr char kItemSeparator = '\xFE'; // chr(254) between an item's description and key

    // What the switch runs outside the store: moving the keyboard focus to the diagram FR_MAIN;
    // the on-screen buttons' count and the pictures they show; and their unload (windows, list
    // and button editor only: their files go with the set's commit).
    struct Hooks {
        std::function<void()> focusDiagram;
        std::function<int()> buttonCount;
        std::function<std::vector<std::string>()> buttonPictures;
        std::function<void()> unloadButtonsKeepingFiles;
        // Saves the keyboard layout's unsaved key edits (into the instance's layout files,
        // which a set may then replace): the switch closes the keyboard window, and closing
        // saves them too, but never in the middle of the set's own commit.
        std::function<void()> saveKeyboardLayout;
    };

    ConfigSets(ControlSet& main, const Drive& drive, ConfigServices& config, DebugLog* debug,
               Dialogs* dialogs = nullptr);
    ConfigSets(const ConfigSets&) = delete;
    ConfigSets& operator=(const ConfigSets&) = delete;

    Hooks& hooks() { return m_hooks; }
    // Test seam: the options of the switch's commit (its writer, a stop as a kill would make).
    void setCommitOptions(FileSetCommit::Options options) { m_commitOptions = std::move(options); }

    // The set files of a folder (names starting "CFGB_" in any case), ordered by their
    // upper-case name, then by name, so every listing gives the same order.
    static std::vector<std::string> setFiles(const QString& folder);
    // The key of a set file: the text between its first and second "_", trimmed, in capitals.
    static std::string keyOf(std::string_view fileName);
    // The name a set file takes in the instance folder: the name in capitals with every
    // "CFGB_<KEY>_" removed, as a plain file name; empty when it is refused (it would name a
    // path, or holds a control character or ":").
    static std::string targetOf(std::string_view fileName, std::string_view key);
    // A combo item: the description, 100 blanks, chr(254), the key.
    static std::string itemText(const std::string& description, const std::string& key);
    // What the list shows of an item: its description, the text before chr(254) without the
    // blanks that pad it (the item itself keeps them, the separator and the key).
    static std::string itemDescription(const std::string& item);

    // Shows the combo while set files exist (with CFGLISTBOX.TXT's first line as its text when
    // it is first shown), hides it otherwise. The start-up and the watcher's tick run it.
    void SHOW_MULTI_CFG();
    // Rebuilds the combo's list from the folder: one item per key, sorted.
    void LST_MULTI_CFG_DropDown();
    // Switches to the set of the chosen item.
    void LST_MULTI_CFG_Click();
    // Switches to the set with this key (the switch of the chosen item, without the combo).
    // False, after a message that says why, when the set could not be copied: then nothing
    // changed. Every file of the set is read before anything changes: a set with a file that
    // cannot be read whole (a FIFO, a device or a folder at its name, past the byte bound) is
    // not chosen, and the message names that file and why. A set without a file for a target
    // leaves the instance's own file there.
    bool switchTo(const std::string& key);
    // The button pictures (PICB_*.BMP names) that the records of a button-set file name.
    static std::vector<std::string> picturesNamed(std::string_view buttonSet);

private:
    QString folder() const;
    // The files the set with this key puts in place (CFGLISTBOX.TXT first), each read whole;
    // nothing when one of them cannot be read, *refused then naming it and why.
    std::optional<std::vector<FileSetCommit::File>> readSet(const std::string& key, std::string* refused);
    // Tells that the set was not chosen, why, and what became of the configuration in use.
    void tellNotChosen(const std::string& key, const std::string& why, const std::string& outcome);

    ControlSet& m_main;
    const Drive& m_drive;
    ConfigServices& m_config;
    DebugLog* m_debug;
    Dialogs* m_dialogs;
    Hooks m_hooks;
    FileSetCommit::Options m_commitOptions;
    bool m_busy = false;
};

} // namespace corvane
