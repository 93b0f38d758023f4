#pragma once
// The configuration store: loads and saves the main configuration files of the instance folder
// (GENERAL.CFG, TOUCHE_INP.CFG, TOUCHE_OUT.CFG, TOUCHE_REM.CFG), remembers their date-times,
// watches them for changes made outside the program (TIM_CHK_LOADCFG) and applies the
// configuration-folder redirect.
#include "config/CfgText.h"
#include "config/ConfigHooks.h"
#include "config/ConfigServices.h"
#include "config/FileSetCommit.h"
#include "config/GeneralCfg.h"
#include "platform/controls/ControlTimer.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ControlSet;
class DebugLog;
class Dialogs;
class Drive;
struct ProgramState;

class ConfigStore : public ConfigServices {
public:
    // The watched files in the order of CFG_FILE_TIMES.
    static constexpr const char* kWatchedFiles[6] = {"TOUCHE_INP.CFG", "TOUCHE_OUT.CFG",      "TOUCHE_REM.CFG",
                                                     "GENERAL.CFG",    "DEFAULT_BUTTONS.CFG", "TELNET_QUESTIONS.CFG"};
    static constexpr int kWatchIntervalMs = 5000;

    // How the new copy of one file of a save is written: the bytes to the path, whole; false
    // (with a reason) ends the save before any old file is replaced. The commit's own synced
    // write unless a test replaces it.
    using FileWriter = std::function<bool(const QString& path, std::string_view bytes, QString* error)>;

    ConfigStore(ControlSet& main, ProgramState& state, const Drive& drive, DebugLog* debug, Dialogs* dialogs);
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    ConfigHooks& hooks() { return m_hooks; }
    void setFileWriter(FileWriter writer) { m_write = std::move(writer); }

    void B_SAVE_Click() override;
    void LOAD_MAIN_CFG() override;
    void APPLY_SKIN() override;
    void startConfigWatcher(int intervalMs) override;
    void CONFIG_WATCHER() override { TIM_CHK_LOADCFG_Timer(); }
    void UPD_RELOAD() override;
    void writeConfigFolderRedirect() override;
    std::string instanceFolder() const override { return instanceFolderOf(m_main); }
    // The one rule for the instance folder of a set of main-window controls: AFF_CFG_DIR's
    // caption followed directly by AFF_INSTANCE's ("C:\CorvaneProduction.CFG" + "_Line2").
    static std::string instanceFolderOf(const ControlSet& main);

    // Finishes or drops a save of the instance folder that was cut short (a kill, a power cut)
    // and removes leftover temporary files; the load runs it before it reads anything.
    void recoverInterruptedSave();

    // The watcher's tick: reloads when a watched file's date-time differs from the remembered
    // one, follows HIDEPRG.TXT, and runs again 5 s later.
    void TIM_CHK_LOADCFG_Timer();
    // The interval of TIM_CHK_LOADCFG: 0 while the watcher has not been started.
    int watcherInterval() const;

    // The local path of a file of the instance folder.
    QString instanceFile(std::string_view name) const;
    // A file's modification date-time as remembered in CFG_FILE_TIMES; nothing when the file
    // is missing.
    std::optional<std::string> fileTimeText(std::string_view name) const;

private:
    void RELOAD_CFG();
    // Replaces the files of the instance folder as one set; logs the file that failed.
    bool commitFiles(const std::vector<FileSetCommit::File>& files);
    // A file the load could not read whole (past a bound of CfgFileLines, refused, more than
    // the reading takes, its partner missing): no save writes it until a load reads it whole,
    // and the read-only mark says so, naming the file and the edits that are not saved. A
    // missing file kept (`why` empty) is told by nothing and written by no save either.
    void keep(std::string_view name, const std::string& why, std::string_view edits);
    bool kept(std::string_view name) const;
    bool endAsked(std::initializer_list<std::string_view> unread);
    void loadFiles(std::optional<std::string>& port);
    void loadRules();
    std::string loadRemoveList();
    void loadGeneral();
    void keepUnreadablePasswords(const std::vector<std::string>& lines);
    bool unreadablePasswordsReplaced();
    void loadQuestions();

    ControlSet& m_main;
    ProgramState& m_state;
    const Drive& m_drive;
    DebugLog* m_debug;
    Dialogs* m_dialogs;
    ConfigHooks m_hooks;
    GeneralCfg::Extra m_extra;
    FileWriter m_write;
    ControlTimer m_watcher;          // runs TIM_CHK_LOADCFG
    std::vector<std::string> m_kept; // files the last load could not read whole
    // The password controls whose GENERAL.CFG line held a hash this version cannot read, and
    // whether that file is kept for another reason too.
    std::vector<std::string> m_unreadablePasswords;
    bool m_generalKeptOtherwise = false;
};

} // namespace corvane
