#include "config/ConfigStore.h"

#include "pipeline/ProgramState.h"
#include "config/CfgText.h"
#include "config/ConfigFolderRedirect.h"
#include "config/FileSetCommit.h"
#include "pipeline/DebugLog.h"
#include "pipeline/FileHandles.h"
#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "platform/ControlSet.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

std::optional<std::vector<std::string>> ConfigStore::readLines(std::string_view name) const {
    QFile f(instanceFile(name));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file of millions of empty lines would take a line object each: the read stops at the
    // bounds and says so.
    const QByteArray bytes = f.read(kMaxCfgFileBytes);
    bool cut = !f.atEnd();
    bool moreLines = false;
    std::vector<std::string> lines = splitCfgLines(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), kMaxCfgFileLines, &moreLines);
    cut = cut || moreLines;
    if (cut && m_debug)
        m_debug->ADD_DEBUG(std::string(name) + " is larger than any configuration (" +
                               std::to_string(kMaxCfgFileLines) + " lines or " +
                               std::to_string(kMaxCfgFileBytes / (1024 * 1024)) + " MiB): only its first " +
                               std::to_string(lines.size()) + " lines are read",
                           "LOAD ERROR:");
    return lines;
}

bool ConfigStore::commitFiles(const std::vector<FileSetCommit::File>& files) {
    FileSetCommit::Options options;
    options.writer = m_write;
    const FileSetCommit::Result r = FileSetCommit::commit(m_drive.toLocal(instanceFolder()), files, options);
    if (r.ok)
        return true;
    // The read-only mark tells why the configuration is not saved.
    m_main.get("PIC_READONLY").setToolTip("Configuration not saved: " + r.failedName + ": " + r.error.toStdString());
    if (m_debug)
        m_debug->ADD_DEBUG(r.failedName + " not saved: " + r.error.toStdString(), "SAVE ERROR:");
    return false;
}

void ConfigStore::recoverInterruptedSave() {
    FileSetCommit::recover(m_drive.toLocal(instanceFolder()));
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

void ConfigStore::loadRules() {
    const auto inp = readLines("TOUCHE_INP.CFG");
    const auto out = readLines("TOUCHE_OUT.CFG");
    if (!inp || !out)
        return;
    const std::vector<std::string>& search = *inp;
    const std::vector<std::string>& replace = *out;
    Control& searchList = m_main.get("LST_TOUCHES", 0);
    Control& replaceList = m_main.get("LST_TOUCHES", 1);
    int empty = 0;
    for (size_t i = 0; i < search.size() && empty < kMaxEmptyLines; ++i) {
        if (search[i].empty()) {
            ++empty;
            continue;
        }
        searchList.addItem(search[i]);
        replaceList.addItem(i < replace.size() ? replace[i] : std::string());
        empty = 0;
    }
}

// Fills LST_REMOVE_CAR and returns the serial port text of TOUCHE_REM.CFG ("1" without one).
std::string ConfigStore::loadRemoveList() {
    std::string port = "1";
    const auto rem = readLines("TOUCHE_REM.CFG");
    if (!rem)
        return port;
    const std::vector<std::string>& lines = *rem;
    if (lines.empty())
        return port;
    port = lines.front();
    Control& list = m_main.get("LST_REMOVE_CAR");
    int empty = 0;
    for (size_t i = 1; i < lines.size() && empty < kMaxEmptyLines; ++i) {
        if (lines[i].empty()) {
            ++empty;
            continue;
        }
        list.addItem(generalNumber(readNumber(lines[i]), FormatLocale::invariant()));
        empty = 0;
    }
    return port;
}

void ConfigStore::LOAD_MAIN_CFG() {
    std::string port;
    {
        LoadingFlag loading(m_state.LOADING_CFG);
        CLOSE_ALL_FILES();
        recoverInterruptedSave();
        UPD_RELOAD();
        m_main.get("LST_TOUCHES", 0).clear();
        m_main.get("LST_TOUCHES", 1).clear();
        loadRules();
        CLOSE_ALL_FILES();
        run(m_hooks.B_LOAD_CFG_Click);
        m_main.get("LST_REMOVE_CAR").clear();
        port = loadRemoveList();
        CLOSE_ALL_FILES();
        if (const auto general = readLines("GENERAL.CFG")) {
            m_extra.buttonEditor = m_hooks.buttonEditorControls ? m_hooks.buttonEditorControls() : nullptr;
            GeneralCfg::load(*general, m_main, m_extra, m_hooks);
        }
        run(m_hooks.LST_HANDSHAKING_Click);
        CLOSE_ALL_FILES();
        if (port == "USBSCALE")
            m_state.USB_SCALE_START = 1;
        else
            m_main.setText("INP_COMMPORT", port);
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
    bool ok = driveC.exists();
    if (ok) {
        std::vector<FileSetCommit::File> files{{"TOUCHE_INP.CFG", joinCfgLines(search.items())},
                                               {"TOUCHE_OUT.CFG", joinCfgLines(replaceRows)},
                                               {"TOUCHE_REM.CFG", joinCfgLines(rem)}};
        if (m_hooks.B_CFG_SAVE_Click)
            if (auto questions = m_hooks.B_CFG_SAVE_Click())
                files.push_back({"TELNET_QUESTIONS.CFG", std::move(*questions)});
        files.push_back({"GENERAL.CFG", joinCfgLines(GeneralCfg::lines(m_main, m_extra))});
        ok = commitFiles(files);
    }
    CLOSE_ALL_FILES();
    if (!ok) {
        if (!driveC.exists()) {
            m_main.get("PIC_READONLY").setToolTip("Configuration not saved: drive C: cannot be listed");
            if (m_debug)
                m_debug->ADD_DEBUG("drive C: cannot be listed", "SAVE ERROR:");
        }
        m_main.get("PIC_READONLY").setVisible(true);
        return;
    }
    m_main.get("PIC_READONLY").setVisible(false);
    UPD_RELOAD();
}

void ConfigStore::RELOAD_CFG() {
    Control& save = m_main.get("B_SAVE");
    save.setTag("LOAD");
    LOAD_MAIN_CFG();
    run(m_hooks.unloadAllButtons);
    if (m_hooks.LOAD_BUTTON_CFG)
        m_hooks.LOAD_BUTTON_CFG(instanceFolder() + "\\Default_Buttons.CFG");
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
    if (ConfigFolderRedirect::read(m_drive, m_main))
        startConfigWatcher(kWatchIntervalMs);
    QDir().mkdir(m_drive.toLocal(m_main.text("AFF_CFG_DIR")));
    QDir().mkdir(m_drive.toLocal(instanceFolder()));
    run(m_hooks.applySkin);
}

void ConfigStore::writeConfigFolderRedirect() { ConfigFolderRedirect::write(m_drive, m_main.text("AFF_CFG_DIR")); }

} // namespace corvane
