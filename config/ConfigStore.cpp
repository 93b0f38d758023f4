#include "config/ConfigStore.h"

#include "config/CfgText.h"
#include "config/ConfigFolderRedirect.h"
#include "config/FileSetCommit.h"
#include "config/ReadOnlyMark.h"
#include "pipeline/DebugLog.h"
#include "pipeline/FileHandles.h"
#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/PasswordHash.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlSet.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace corvane {

namespace {

constexpr int kMaxEmptyLines = 10;

void run(const std::function<void()>& f) {
    if (f)
        f();
}

// LOADING_CFG is -1 for exactly the duration of one load.
class LoadingFlag {
public:
    explicit LoadingFlag(int& flag) : m_flag(flag) { m_flag = -1; }
    ~LoadingFlag() { m_flag = 0; }
    LoadingFlag(const LoadingFlag&) = delete;
    LoadingFlag& operator=(const LoadingFlag&) = delete;

private:
    int& m_flag;
};

} // namespace

ConfigStore::ConfigStore(ControlSet& main, ProgramState& state, const Drive& drive, DebugLog* debug, Dialogs* dialogs)
    : m_main(main), m_state(state), m_drive(drive), m_debug(debug), m_dialogs(dialogs),
      m_watcher(main.get("TIM_CHK_LOADCFG"), [this] { TIM_CHK_LOADCFG_Timer(); }) {}

int ConfigStore::watcherInterval() const {
    const Control& t = m_main.get("TIM_CHK_LOADCFG");
    return t.enabled() ? t.interval() : 0;
}

// Switching the timer off and on restarts its count, so the next tick comes a full interval later.
void ConfigStore::startConfigWatcher(int intervalMs) {
    Control& t = m_main.get("TIM_CHK_LOADCFG");
    t.setEnabled(false);
    t.setInterval(intervalMs);
    t.setEnabled(true);
}

std::string ConfigStore::instanceFolderOf(const ControlSet& main) {
    return main.text("AFF_CFG_DIR") + main.text("AFF_INSTANCE");
}

QString ConfigStore::instanceFile(std::string_view name) const {
    return m_drive.toLocal(instanceFolder() + "\\" + std::string(name));
}

void ConfigStore::keep(std::string_view name, const std::string& why, std::string_view edits) {
    if (std::find(m_kept.begin(), m_kept.end(), name) == m_kept.end())
        m_kept.emplace_back(name);
    if (why.empty())
        return; // a missing file: nothing to tell, and nothing written in its place
    const std::string told = ReadOnlyMark::keepFile(m_main, name, why, edits);
    if (m_debug)
        m_debug->ADD_DEBUG(told, "LOAD ERROR:");
}

bool ConfigStore::kept(std::string_view name) const {
    return std::find(m_kept.begin(), m_kept.end(), name) != m_kept.end();
}

bool ConfigStore::commitFiles(const std::vector<FileSetCommit::File>& files) {
    FileSetCommit::Options options;
    options.writer = m_write;
    const FileSetCommit::Result r = FileSetCommit::commit(m_drive.toLocal(instanceFolder()), files, options);
    if (r.ok)
        return true;
    // The read-only mark tells why the configuration is not saved.
    ReadOnlyMark::set(m_main, ReadOnlyMark::kMainSave,
                      "Configuration not saved: " + r.failedName + ": " + r.error.toStdString());
    if (m_debug)
        m_debug->ADD_DEBUG(r.failedName + " not saved: " + r.error.toStdString(), "SAVE ERROR:");
    return false;
}

void ConfigStore::recoverInterruptedSave() {
    FileSetCommit::recover(m_drive.toLocal(instanceFolder()), m_debug);
}

std::optional<std::string> ConfigStore::fileTimeText(std::string_view name) const {
    const QFileInfo info(instanceFile(name));
    if (!info.exists())
        return std::nullopt;
    // Milliseconds as well as seconds, so an outside edit in the second of the program's own
    // save is still seen.
    return info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
}

void ConfigStore::UPD_RELOAD() {
    for (size_t i = 0; i < std::size(kWatchedFiles); ++i)
        if (const auto t = fileTimeText(kWatchedFiles[i]))
            m_state.CFG_FILE_TIMES[i] = *t;
}

// The rule pairs, read line by line as they are taken: ten empty search lines in a row end the
// table (a file of empty lines costs nothing). A table not read whole keeps both files: what
// follows those ten lines, replace lines past the last search line, a file that cannot be read
// or past a bound, and a file whose partner is missing (no rule is loaded then).
void ConfigStore::loadRules() {
    CfgFileLines search(instanceFile("TOUCHE_INP.CFG"));
    CfgFileLines replace(instanceFile("TOUCHE_OUT.CFG"));
    using S = CfgFileLines::Status;
    constexpr std::string_view edits = "rule edits";
    // The two files are one table: neither is saved while the other cannot be.
    auto keepBoth = [&](std::string searchWhy, std::string replaceWhy) {
        if (searchWhy.empty() && search.status() != S::Missing)
            searchWhy = "it goes with TOUCHE_OUT.CFG";
        if (replaceWhy.empty() && replace.status() != S::Missing)
            replaceWhy = "it goes with TOUCHE_INP.CFG";
        keep("TOUCHE_INP.CFG", searchWhy, edits);
        keep("TOUCHE_OUT.CFG", replaceWhy, edits);
    };
    if (search.status() == S::Refused || replace.status() == S::Refused) {
        keepBoth(search.whyNotWhole(), replace.whyNotWhole());
        return;
    }
    if (search.status() != S::Read || replace.status() != S::Read) {
        // One without the other loads no rule; the one there is kept unless it holds nothing.
        if (search.status() == S::Read && search.textLeft())
            keepBoth("TOUCHE_OUT.CFG is missing", {});
        else if (replace.status() == S::Read && replace.textLeft())
            keepBoth({}, "TOUCHE_INP.CFG is missing");
        return;
    }
    Control& searchList = m_main.get("LST_TOUCHES", 0);
    Control& replaceList = m_main.get("LST_TOUCHES", 1);
    int empty = 0;
    bool searchEnded = false;
    while (empty < kMaxEmptyLines) {
        std::optional<std::string> pattern = search.next();
        if (!pattern) {
            searchEnded = true;
            break;
        }
        std::optional<std::string> replacement = replace.next();
        if (pattern->empty()) {
            ++empty;
            continue;
        }
        searchList.addItem(std::move(*pattern));
        replaceList.addItem(replacement ? std::move(*replacement) : std::string());
        empty = 0;
    }
    // What the table did not take; a bound met while looking for it is a cut as well.
    const bool searchMore = !searchEnded && !search.cut() && search.textLeft();
    const bool replaceMore = !replace.cut() && replace.textLeft();
    if (search.cut() || replace.cut())
        keepBoth(search.whyNotWhole(), replace.whyNotWhole());
    else if (searchMore)
        keepBoth("rules after ten empty lines in a row are not read", {});
    else if (replaceMore)
        keepBoth({}, "lines past the last search line are not read");
}

// Fills LST_REMOVE_CAR and returns the serial port text of TOUCHE_REM.CFG ("1" without one).
// Ten empty lines in a row end the list; a file with more after them is kept.
std::string ConfigStore::loadRemoveList() {
    std::string port = "1";
    constexpr std::string_view edits = "edits of the port and of the removed characters";
    CfgFileLines rem(instanceFile("TOUCHE_REM.CFG"));
    if (rem.status() == CfgFileLines::Status::Refused)
        keep("TOUCHE_REM.CFG", rem.whyNotWhole(), edits);
    std::optional<std::string> first = rem.next();
    bool ended = true;
    if (first) {
        port = std::move(*first);
        Control& list = m_main.get("LST_REMOVE_CAR");
        int empty = 0;
        ended = false;
        while (empty < kMaxEmptyLines) {
            const std::optional<std::string> line = rem.next();
            if (!line) {
                ended = true;
                break;
            }
            if (line->empty()) {
                ++empty;
                continue;
            }
            list.addItem(generalNumber(readNumber(*line), FormatLocale::invariant()));
            empty = 0;
        }
    }
    const bool more = !ended && !rem.cut() && rem.textLeft();
    if (rem.cut())
        keep("TOUCHE_REM.CFG", rem.whyNotWhole(), edits);
    else if (more)
        keep("TOUCHE_REM.CFG", "lines after ten empty lines in a row are not read", edits);
    return port;
}

// GENERAL.CFG: its lines of settings. A file with more lines than its settings is kept: what
// follows them is not read, so a save would lose it.
void ConfigStore::loadGeneral() {
    CfgFileLines file(instanceFile("GENERAL.CFG"));
    constexpr std::string_view edits = "settings edits";
    if (file.status() == CfgFileLines::Status::Refused)
        keep("GENERAL.CFG", file.whyNotWhole(), edits);
    if (file.status() != CfgFileLines::Status::Read)
        return;
    std::vector<std::string> lines;
    while (lines.size() < static_cast<size_t>(GeneralCfg::kLineCount))
        if (std::optional<std::string> line = file.next())
            lines.push_back(std::move(*line));
        else
            break;
    const bool more = !file.cut() && file.textLeft();
    keepUnreadablePasswords(lines);
    if (file.cut())
        keep("GENERAL.CFG", file.whyNotWhole(), edits);
    else if (more)
        keep("GENERAL.CFG", "lines past its " + std::to_string(GeneralCfg::kLineCount) + " settings are not read",
             edits);
    m_generalKeptOtherwise = file.cut() || more;
    m_extra.buttonEditor = m_hooks.buttonEditorControls ? m_hooks.buttonEditorControls() : nullptr;
    GeneralCfg::load(lines, m_main, m_extra, m_hooks);
}

// A password line holding a hash this version cannot read (more rounds than its bound, a damaged
// line, a newer kind) unlocks nothing and is never taken for a plain word; the file is kept so no
// save replaces the line behind the user's back. Setting that password anew in the password
// editor (opened with the master word) is the user's own act: the next save writes the file.
void ConfigStore::keepUnreadablePasswords(const std::vector<std::string>& lines) {
    m_unreadablePasswords.clear();
    std::string which;
    for (const auto& [index, control, what] : GeneralCfg::kPasswordLines) {
        if (index >= lines.size() || !isUnreadablePasswordHash(trimBlanks(lines[index])))
            continue;
        m_unreadablePasswords.emplace_back(control);
        which += std::string(which.empty() ? "" : " and ") + "line " + std::to_string(index + 1) + " (" + what + ")";
    }
    if (which.empty())
        return;
    keep("GENERAL.CFG",
         which + " holds a password hash this version cannot read: it unlocks nothing (the master word still "
                 "does); set the password anew in the password editor to replace it",
         "settings edits");
}

// GENERAL.CFG kept for unreadable passwords alone is written again once each of them was set anew.
bool ConfigStore::unreadablePasswordsReplaced() {
    if (m_unreadablePasswords.empty() || m_generalKeptOtherwise || !kept("GENERAL.CFG"))
        return false;
    for (const std::string& control : m_unreadablePasswords)
        if (isUnreadablePasswordHash(trimBlanks(m_main.text(control))))
            return false;
    m_unreadablePasswords.clear();
    m_kept.erase(std::find(m_kept.begin(), m_kept.end(), "GENERAL.CFG"));
    ReadOnlyMark::releaseFile(m_main, "GENERAL.CFG");
    return true;
}

// TELNET_QUESTIONS.CFG, read whole (within the bounds) and handed to the questionnaire; a file
// that cannot be read or is past a bound is kept.
void ConfigStore::loadQuestions() {
    CfgFileLines file(instanceFile("TELNET_QUESTIONS.CFG"));
    constexpr std::string_view edits = "questionnaire edits";
    if (file.status() == CfgFileLines::Status::Refused)
        keep("TELNET_QUESTIONS.CFG", file.whyNotWhole(), edits);
    if (file.status() != CfgFileLines::Status::Read)
        return;
    std::vector<std::string> lines;
    while (std::optional<std::string> line = file.next())
        lines.push_back(std::move(*line));
    if (file.cut()) {
        keep("TELNET_QUESTIONS.CFG", file.whyNotWhole(), edits);
        return;
    }
    if (m_hooks.loadQuestions)
        m_hooks.loadQuestions(lines);
}

// An end asked for from outside (SIGTERM) stops the load between two files: the files not read
// yet are kept, so no save writes them from controls they never set.
bool ConfigStore::endAsked(std::initializer_list<std::string_view> unread) {
    if (!unloadRequested())
        return false;
    for (const std::string_view name : unread)
        keep(name, {}, {});
    return true;
}

// The files in the load's order; *port is the serial port text once TOUCHE_REM.CFG was read.
void ConfigStore::loadFiles(std::optional<std::string>& port) {
    loadRules();
    CLOSE_ALL_FILES();
    if (endAsked({"TELNET_QUESTIONS.CFG", "TOUCHE_REM.CFG", "GENERAL.CFG"}))
        return;
    loadQuestions();
    if (endAsked({"TOUCHE_REM.CFG", "GENERAL.CFG"}))
        return;
    m_main.get("LST_REMOVE_CAR").clear();
    port = loadRemoveList();
    CLOSE_ALL_FILES();
    if (endAsked({"GENERAL.CFG"}))
        return;
    loadGeneral();
}

void ConfigStore::LOAD_MAIN_CFG() {
    std::optional<std::string> port;
    {
        LoadingFlag loading(m_state.LOADING_CFG);
        CLOSE_ALL_FILES();
        recoverInterruptedSave();
        UPD_RELOAD();
        // Each load decides afresh which files it could not read whole.
        for (const std::string& name : m_kept)
            ReadOnlyMark::releaseFile(m_main, name);
        m_kept.clear();
        m_main.get("LST_TOUCHES", 0).clear();
        m_main.get("LST_TOUCHES", 1).clear();
        loadFiles(port);
        run(m_hooks.LST_HANDSHAKING_Click);
        CLOSE_ALL_FILES();
        if (port == "USBSCALE")
            m_state.USB_SCALE_START = 1;
        else if (port)
            m_main.setText("INP_COMMPORT", *port);
    }
    run(m_hooks.REFRESH_SECTIONS);
}

void ConfigStore::B_SAVE_Click() {
    if (m_main.get("B_SAVE").tag() != "OK")
        return;
    run(m_hooks.B_SAVE_CFG_Click);

    const QDir driveC(m_drive.driveFolder('C'));
    if (driveC.exists() &&
        driveC.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty()) {
        if (m_dialogs)
            m_dialogs->messageBox("DRIVE C: NOT FOUND !", MsgBox::OkOnly | MsgBox::Critical, "ERROR DRIVE C:");
        return;
    }
    CLOSE_ALL_FILES();

    const Control& search = m_main.get("LST_TOUCHES", 0);
    const Control& replace = m_main.get("LST_TOUCHES", 1);
    std::vector<std::string> rem{m_main.text("INP_COMMPORT")};
    const auto& removed = m_main.get("LST_REMOVE_CAR").items();
    rem.insert(rem.end(), removed.begin(), removed.end());
    std::vector<std::string> replaceRows;
    for (int i = 0; i < search.listCount(); ++i)
        replaceRows.push_back(replace.item(i));
    m_extra.buttonEditor = m_hooks.buttonEditorControls ? m_hooks.buttonEditorControls() : nullptr;

    // The files are replaced as one set, so a save cut short never pairs the rule files of two
    // different saves; a file that cannot be written leaves every old file as it was.
    // A file the load could not read whole is left as it is: what the controls hold of it is
    // not the whole file (its mark says so since the load).
    bool ok = driveC.exists();
    if (ok) {
        std::vector<FileSetCommit::File> files;
        auto add = [&](const char* name, auto&& bytes) {
            if (!kept(name))
                files.push_back({name, bytes()});
        };
        add("TOUCHE_INP.CFG", [&] { return joinCfgLines(search.items()); });
        add("TOUCHE_OUT.CFG", [&] { return joinCfgLines(replaceRows); });
        add("TOUCHE_REM.CFG", [&] { return joinCfgLines(rem); });
        if (m_hooks.B_CFG_SAVE_Click && !kept("TELNET_QUESTIONS.CFG"))
            if (auto questions = m_hooks.B_CFG_SAVE_Click())
                files.push_back({"TELNET_QUESTIONS.CFG", std::move(*questions)});
        unreadablePasswordsReplaced();
        add("GENERAL.CFG", [&] { return joinCfgLines(GeneralCfg::lines(m_main, m_extra)); });
        ok = commitFiles(files);
    }
    CLOSE_ALL_FILES();
    if (!ok) {
        if (!driveC.exists()) {
            ReadOnlyMark::set(m_main, ReadOnlyMark::kMainSave, "Configuration not saved: drive C: cannot be listed");
            if (m_debug)
                m_debug->ADD_DEBUG("drive C: cannot be listed", "SAVE ERROR:");
        }
        return;
    }
    // Only this save's own mark goes: one of the button set or a keyboard layout stays until
    // that save succeeds.
    ReadOnlyMark::clear(m_main, ReadOnlyMark::kMainSave);
    UPD_RELOAD();
}

void ConfigStore::RELOAD_CFG() {
    Control& save = m_main.get("B_SAVE");
    save.setTag("LOAD");
    LOAD_MAIN_CFG();
    if (m_hooks.reloadButtons)
        m_hooks.reloadButtons(instanceFolder() + "\\Default_Buttons.CFG");
    save.setTag("OK");
}

void ConfigStore::TIM_CHK_LOADCFG_Timer() {
    auto changed = [this](size_t i) {
        const auto t = fileTimeText(kWatchedFiles[i]);
        return t && *t != m_state.CFG_FILE_TIMES[i];
    };
    for (size_t i : {0, 1, 2, 3, 5})
        if (changed(i))
            RELOAD_CFG();
    if (m_hooks.mainWindowVisible && m_hooks.mainWindowVisible())
        run(m_hooks.SHOW_MULTI_CFG);
    if (changed(4))
        RELOAD_CFG();
    startConfigWatcher(kWatchIntervalMs);
    const bool hidden = QFileInfo::exists(instanceFile("HIDEPRG.TXT"));
    if (m_hooks.SET_TRAY_ICON) {
        if (hidden && m_state.LST_ID_VISIBLE == -1)
            m_hooks.SET_TRAY_ICON(0);
        else if (!hidden && m_state.LST_ID_VISIBLE == 0)
            m_hooks.SET_TRAY_ICON(-1);
    }
    startConfigWatcher(kWatchIntervalMs);
}

void ConfigStore::APPLY_SKIN() {
    if (ConfigFolderRedirect::read(m_drive, m_main, m_debug))
        startConfigWatcher(kWatchIntervalMs);
    QDir().mkdir(m_drive.toLocal(m_main.text("AFF_CFG_DIR")));
    QDir().mkdir(m_drive.toLocal(instanceFolder()));
    run(m_hooks.applySkin);
}

void ConfigStore::writeConfigFolderRedirect() {
    ConfigFolderRedirect::write(m_drive, m_main.text("AFF_CFG_DIR"));
}

} // namespace corvane
