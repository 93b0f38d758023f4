#include "app/Startup.h"

#include "app/FMain.h"
#include "app/Instance.h"
#include "app/TopBand.h"
#include "app/TrayController.h"
#include "config/ConfigServices.h"
#include "config/ConfigStore.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlSet.h"

#include <QDir>
#include <QFile>

namespace corvane {

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kMainDiagramTwips = 11490; // FR_MAIN's picture at 96 dots per inch

void run(const std::function<void()>& hook) {
    if (hook)
        hook();
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// The controls that act on a click: they get the hand pointer.
struct Pointed {
    const char* name;
    int index;
};
const Pointed kHandPointer[] = {
    {"B_HELP_VORNAK", -1},
    {"B_PASSWORD_EDIT", -1},
    {"PIC_MANUAL", -1},
    {"PIC_BAR_PROD", -1},
    {"SW_OUTPUT_PICKB", -1},
    {"PIC_PASSWORD", -1},
    {"B_STEP_CLOSE", -1},
    {"B_HLP", 0},
    {"B_HLP", 1},
    {"B_HELP_PREF_SUF", 0},
    {"B_HELP_PREF_SUF", 1},
    {"B_CFG_DATA_FILTERING", -1},
    {"B_CFG_DEBUGGER", -1},
    {"B_CFG_FILE", -1},
    {"B_CFG_KB", -1},
    {"B_CFG_SERIAL", -1},
    {"B_CFG_TCPIP", -1},
    {"PIC_MANUAL_SMALL", -1},
    {"B_UPDATE", -1},
    {"B_SAVE", -1},
    {"B_SEARCH_MOVE", 0},
    {"B_SEARCH_MOVE", 1},
    {"B_ZOOM_SRCH_REP", -1},
    {"VSP_CFG", -1},
    {"PIC_VORNAK", -1},
    {"PIC_VORNAK_ICO", -1},
    {"VSP_IN_STATUS", -1},
    {"IMG_ADD_BUTTON", -1},
    {"IMG_EDIT_BUTTON", -1},
    {"B_ZOOM_DEBUG", -1},
    {"B_KB_PAGE", -1},
};
} // namespace

Startup::Startup(FMain& window, ControlSet& main, ProgramState& state, const Clock& clock, const Drive& drive,
                 Dialogs& dialogs, DebugLog& log, TrayController& tray, InstanceLock& lock)
    : m_window(window), m_main(main), m_state(state), m_clock(clock), m_drive(drive), m_dialogs(dialogs), m_log(log),
      m_tray(tray), m_lock(lock) {}

const std::vector<std::string>& Startup::testCommands() {
    static const std::vector<std::string> kCommands = {
        "{TX_SERIAL[Hello{ASCII:13}{ASCII:10}]}",
        "{TX_TCP[Hello{ASCII:13}{ASCII:10}]}",
        "{TX_UDP[Hello,192.168.1.255,23,1]}",
        "{TX_FILE[C:\\test.txt,Hello !!!]}",
        "{TX_FILE[C:\\test.txt,{CURDATE:DD-MM-YYYY}{ASCII:9}{CURTIME}{ASCII:9}Hello]}",
        "{COPY_CLIP[{CURDATE:DD-MM-YYYY}{ASCII:9}{CURTIME}Hello]}",
        "{DTR_ON}",
        "{DTR_OFF}",
        "{RTS_ON}",
        "{RTS_OFF}",
        "{DTR_PULSE[2]}",
        "{RTS_PULSE[0.5]}",
        "{RUN_PRG[C:\\Windows\\system32\\calc.exe,1]}",
        "{INPUT_BOX[Your name,Identification]}",
        "",
        "*** Some Scales/Balances commands ***",
        "{TX_SERIAL[W{ASCII:13}{ASCII:10}]}",
        "{TX_SERIAL[P{ASCII:13}{ASCII:10}]}",
        "{TX_SERIAL[E{ASCII:13}]}",
        "{TX_SERIAL[S{ASCII:13}{ASCII:10}]}",
        "{TX_SERIAL[XN{ASCII:13}]}",
        "{TX_SERIAL[{ASCII:13}]}",
        "{TX_SERIAL[{ASCII:2}WK{ASCII:13}{ASCII:3}]}",
        "{TX_SERIAL[{ASCII:5}]}",
        "{TX_SERIAL[XGP#1{ASCII:13}]}",
        "{TX_SERIAL[{ASCII:2}$24{ASCII:13}{ASCII:10}]}",
        "{TX_SERIAL[{ASCII:2}11{ASCII:3}{ASCII:3}]}",
        "{TX_SERIAL[{ASCII:1}P{ASCII:13}{ASCII:10}]}",
        "{TX_SERIAL[{ASCII:27}x2_{ASCII:13}{ASCII:10}]}",
        "{TX_SERIAL[{ASCII:27}P{ASCII:13}{ASCII:10}]}",
    };
    return kCommands;
}

bool Startup::driveCHoldsAFile() const {
    const QDir drive(m_drive.driveFolder('C'));
    return !drive.entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

void Startup::appendLine(const QString& localPath, const std::string& line) const {
    appendToFile(localPath, line + "\r\n");
}

// The save refuses to write while "C:\" holds no file: a first start gives it one.
void Startup::driveProbes() {
    if (driveCHoldsAFile())
        return;
    QDir().mkpath(m_drive.driveFolder('C'));
    appendLine(m_drive.toLocal("c:\\CChkDir.cfg"), qStringToAnsi(m_clock.now().date().toString(Qt::ISODate)));
}

void Startup::secondDriveProbe() {
    if (!driveCHoldsAFile())
        appendLine(QDir::current().filePath(QStringLiteral("CorvaneRedirect.TMP")), " ");
}

bool Startup::instanceHas(const std::string& file) const {
    return m_drive.exists(instanceFile(m_main, file));
}

void Startup::placeControl(const char* name, int left, int top, int width, int height, int index) {
    Control* c = m_main.find(name, index);
    if (!c)
        return;
    c->setGeometry(left, top, width < 0 ? c->width() : width, height < 0 ? c->height() : height);
}

void Startup::giveHandPointers() {
    for (const Pointed& p : kHandPointer)
        if (QWidget* w = m_window.widget(p.name, p.index))
            w->setCursor(Qt::PointingHandCursor);
    for (Control* c : m_main.array("SW_OUTPUT_PIC"))
        if (QWidget* w = m_window.widget(c->name(), c->index()))
            w->setCursor(Qt::PointingHandCursor);
}

Startup::Outcome Startup::Form_Load(const CommandLine& commandLine) {
    m_state.COMMAND_LINE = commandLine.text();
    startValues(commandLine);
    std::string caption = prepareWindow();
    if (const std::optional<Outcome> end = takeInstanceName(commandLine, caption))
        return *end;
    applyCommandLine(commandLine, caption);
    if (!loadFiles())
        return Outcome::Stopped;
    showLocked();
    finishStart(commandLine);
    return Outcome::Running;
}

// Steps 1-9: the shared state's start values, the display check, the channels' start modes.
void Startup::startValues(const CommandLine& commandLine) {
    // 1
    m_state.USB_SCALE_START = 0;
    m_state.USB_STABLE_SOFT = 0;
    m_state.ORBEK_BT_FOUND = 0;
    m_state.DEFAULT_LOGO = -1;
    m_state.LST_ID_VISIBLE = -1;

    // 2: the diagram is 11490 twips wide only at 96 dots per inch.
    const int dpi = m_hooks.displayDpi ? m_hooks.displayDpi() : 96;
    if (dpi > 0 && dpi * kMainDiagramTwips / 96 != kMainDiagramTwips && !commandLine.noDisplayNotice())
        run(m_hooks.showDisplayNotice);

    // 3: no task-bar entry: the window's own flags (FMain).
    m_window.resize(kMainWidthTwips / kTwipsPerPixel, m_window.height());
    m_state.BIG_DEBUGGER = 0;
    m_state.BIG_DATA_FILTERING = 0;

    // 4-6
    m_state.LAST_RX_TIME = m_clock.secondsSinceMidnight();
    m_state.RTS_PULSE_END = -1;
    m_state.DTR_PULSE_END = -1;
    run(m_hooks.INIT_SERIAL_LISTS);
    m_state.LAST_DETECT_TIME = m_clock.secondsSinceMidnight();
    m_state.LOADING_CFG = 0;

    // 7: file channel in write mode until the configuration says otherwise.
    m_main.setValue("SW_OUTPUT", 1, 1);

    // 8: key capture off.
    m_main.setText("INP_CHAR_DELAY", "0");
    if (m_main.value("SW_OUTPUTKB") != 0)
        m_main.setValue("SW_OUTPUTKB", 0);
    else
        run(m_hooks.SW_OUTPUTKB_Click);

    // 9: plugin section off until the configuration enables it.
    if (m_main.value("SW_ENABLE_PLUGIN") != 0)
        m_main.setValue("SW_ENABLE_PLUGIN", 0);
    run(m_hooks.REFRESH_SECTIONS);
}

// Steps 10-16: places, the drive probes, the caption; saves off. Returns the caption.
std::string Startup::prepareWindow() {
    // 10-14
    placeControl("FR_STEP", 3195, 1100, -1, 5025);
    m_state.LAST_SERIAL_DATA.clear();
    driveProbes();
    placeControl("PIC_PASSWORD", TopBand::kHintLeft, TopBand::kHintTop, TopBand::kHintWidth);
    run(m_hooks.HIDE_CFG_PANELS);
    secondDriveProbe();

    // 15-16
    m_state.BUTTONS_LOADING = false;
    std::string caption = kDesignCaption;
    replaceAll(caption, "[VERSION]", m_main.text("AFF_VERSION"));
    m_main.get("B_SAVE").setTag("LOAD");
    run(m_hooks.hideButtonsEditor);
    return caption;
}

// Step 17: the instance name and the single-copy rule; an outcome when the start ends here.
std::optional<Startup::Outcome> Startup::takeInstanceName(const CommandLine& commandLine, std::string& caption) {
    // 17: instance name and the single-copy rule.
    Control& instance = m_main.get("AFF_INSTANCE");
    // The label of a named instance's suffix, in the top band under the password box.
    placeControl("AFF_INSTANCE", 0, 315, 2910, 240);
    instance.setToolTip("Instance Name");
    instance.setBackColor(0x0000FFFF); // yellow
    instance.setForeColor(0x000000FF); // red
    if (commandLine.namesInstance()) {
        const std::string error = commandLine.instanceNameError();
        if (!error.empty()) {
            m_dialogs.messageBox(error, MsgBox::Critical, "Corvane Dozedezo");
            return Outcome::BadInstanceName;
        }
        instance.setText("_" + *commandLine.instanceName());
        instance.setVisible(true);
        caption += instance.text();
        m_lock.acquire(true);
    } else {
        instance.setVisible(false);
        instance.setText("");
        if (m_lock.acquire(false) == InstanceLock::Result::OtherCopyRuns)
            return Outcome::OtherCopyRuns;
    }
    if (!m_lock.error().isEmpty())
        m_log.ADD_DEBUG(qStringToAnsi(QStringLiteral("Running without the single-copy test: ") + m_lock.error()),
                        "START:");
    m_window.setWindowTitle(ansiToQString(caption));
    return std::nullopt;
}

// Steps 18-22: the support link, the window state, what the command line sets.
void Startup::applyCommandLine(const CommandLine& commandLine, const std::string& caption) {
    // 18
    if (m_hooks.setSupportLinkTarget)
        m_hooks.setSupportLinkTarget("mailto:" + m_main.text("URL_SUPPORT") + "?subject=Request Support :" + caption +
                                     "&body=Your Question:    ");

    // 19
    m_window.setWindowState(m_window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    run(m_hooks.hideButtonsEditor);
    m_state.INIT_COUNT = 9999;

    // 20-22
    if (const auto code = commandLine.separatorCode())
        m_main.setText("AFF_SEP", std::string(1, static_cast<char>(*code)));
    if (commandLine.twoKeyEvents())
        m_main.get("PressKeyEvents").setVisible(true);
    // Refilling the list empties its text: the text it held ("None" by design) is kept.
    Control& handshaking = m_main.get("LST_HANDSHAKING");
    const std::string chosen = handshaking.text();
    handshaking.clear();
    for (const char* entry : {"None", "XonXoff", "Rts", "RtsXonXoff"})
        handshaking.addItem(entry);
    handshaking.setText(chosen);
}

// Steps 23-27; false when an end was asked for from outside meanwhile.
bool Startup::loadFiles() {
    // 23-27: links, skin and redirect, folders, configuration, buttons. An end asked for from
    // outside (SIGTERM) is looked for between the files: the start stops there, nothing saved.
    run(m_hooks.SET_DEFAULT_LINKS);
    if (m_config)
        m_config->APPLY_SKIN();
    if (unloadRequested())
        return false;
    // Only the last level of each: a redirected root whose parent is missing stays missing.
    QDir().mkdir(m_drive.toLocal(m_main.text("AFF_CFG_DIR")));
    QDir().mkdir(m_drive.toLocal(ConfigStore::instanceFolderOf(m_main)));
    run(m_hooks.instanceFolderReady);
    if (m_config)
        m_config->LOAD_MAIN_CFG();
    if (unloadRequested())
        return false;
    run(m_hooks.savedSettingsApplied);
    if (m_hooks.LOAD_BUTTON_CFG)
        m_hooks.LOAD_BUTTON_CFG(instanceFile(m_main, "Default_Buttons.CFG"));
    if (unloadRequested())
        return false;
    return true;
}

// Steps 28-39: the locked layout, hidden, the tray icon, the first run; saves on.
void Startup::showLocked() {
    // 28-30: locked layout, hidden, tray icon.
    run(m_hooks.INP_PASS_Change);
    m_window.hide();
    m_tray.addIcon();

    // 31-33
    Control& tests = m_main.get("INP_TST_CMD");
    tests.clear();
    for (const std::string& entry : testCommands())
        tests.addItem(entry);
    if (m_hooks.setUdpRemoteHost)
        m_hooks.setUdpRemoteHost("255.255.255.255");
    giveHandPointers();
    placeControl("PIC_VORNAK", 2925, 2070);

    // 34: first run: the window with the help window below it.
    if (!instanceHas("PASSWORD.TAG"))
        m_tray.TRAY_CLICK();

    // 35-39
    m_main.get("B_SAVE").setTag("OK");
    run(m_hooks.HIDE_START_HIDE_BUTTONS);
    run(m_hooks.REFRESH_SECTIONS);
    if (QWidget* pass = m_window.widget("INP_PASS"); pass && m_window.isVisible())
        pass->setFocus();
    if (!instanceHas("GENERAL.CFG"))
        if (Control* steps = m_main.find("FR_STEP"))
            steps->setVisible(true);
}

// Steps 40-44: the serial frames, the set box, hidden mode.
void Startup::finishStart(const CommandLine& commandLine) {
    // 40-42
    placeControl("FR_SERIAL_IN", 30, 795);
    placeControl("FR_USB_IN", 30, 795);
    run(m_hooks.SHOW_MULTI_CFG);
    m_state.SERIAL_INTERVAL_ACQ = static_cast<float>(m_clock.secondsSinceMidnight());

    // 43-44: hidden mode.
    if (commandLine.hideProgram()) {
        // Only the last level, as for the folders above: a redirected root whose parent is missing
        // stays missing.
        QDir().mkdir(m_drive.toLocal(ConfigStore::instanceFolderOf(m_main)));
        appendToFile(m_drive.toLocal(instanceFile(m_main, "HIDEPRG.TXT")), {});
    }
    if (instanceHas("HIDEPRG.TXT"))
        m_tray.SET_TRAY_ICON(0);
}

void Startup::Form_Unload() {
    if (m_unloaded)
        return;
    m_unloaded = true;
    for (const auto* step :
         {&m_hooks.flushFileOutput, &m_hooks.closeTcpip, &m_hooks.closeTcpListen, &m_hooks.closeComm})
        if (*step)
            (*step)();
    m_tray.removeIcon();
    if (m_hooks.endProcess)
        m_hooks.endProcess();
}

} // namespace corvane
