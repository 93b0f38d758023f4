// The program's start and end, and the windows it makes when first asked for.
#include "app/Program.h"
#include "app/ProgramHookChecks.h"
#include <QFile>

#include "app/ChannelPanels.h"
#include "app/ConfigLock.h"
#include "app/DebuggerPanel.h"
#include "app/FMain.h"
#include "app/FScrCorupt.h"
#include "app/FirstRun.h"
#include "app/HelpLinks.h"
#include "app/Instance.h"
#include "app/KeysCutRecord.h"
#include "app/MainControls.h"
#include "app/MainSkinWindow.h"
#include "app/PanelWidgets.h"
#include "app/PasswordHint.h"
#include "app/PasswordWorker.h"
#include "app/SearchReplacePanel.h"
#include "app/Sections.h"
#include "app/TelnetQuestionsWindow.h"
#include "app/TopBand.h"
#include "app/TrayController.h"
#include "app/URLLink.h"
#include "buttons/ButtonContext.h"
#include "buttons/ButtonSet.h"
#include "buttons/ButtonWindow.h"
#include "channels/FileChannel.h"
#include "channels/PluginLink.h"
#include "channels/ProgramChannels.h"
#include "channels/SerialInit.h"
#include "channels/SerialLineControl.h"
#include "channels/SerialPort.h"
#include "channels/TcpChannel.h"
#include "channels/TelnetQuestionnaire.h"
#include "config/CfgText.h"
#include "config/ConfigRestore.h"
#include "config/ConfigSets.h"
#include "config/ConfigStore.h"
#include "config/DebugDump.h"
#include "config/MainSkin.h"
#include "kbwindow/KeyEditorWindow.h"
#include "kbwindow/KeyboardWidget.h"
#include "kbwindow/KeyboardWindows.h"
#include "keys/FieldFinder.h"
#include "keys/ForegroundTracker.h"
#include "keys/KeyCapture.h"
#include "keys/KeystrokeOutput.h"
#include "keys/MousePositionWindow.h"
#include "keys/WindowFieldWriter.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/KeywordRegistry.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/keywords/ActionKeywords.h"
#include "pipeline/keywords/ArithmeticKeywords.h"
#include "pipeline/keywords/ButtonKeywords.h"
#include "pipeline/keywords/ConversionKeywords.h"
#include "pipeline/keywords/SendKeywords.h"
#include "pipeline/keywords/SerialLineKeywords.h"
#include "pipeline/keywords/StringKeywords.h"
#include "pipeline/keywords/ValueKeywords.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Colour.h"
#include "platform/Drive.h"
#include "platform/EventLoop.h"
#include "platform/PasswordHash.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlTimer.h"
#include "platform/controls/WidgetEvents.h"
#include "platform/qt/OwnWindows.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtSerialDevice.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtSocket.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/QtUdpSender.h"
#include "platform/qt/ScreenFit.h"
#include "platform/x11/X11FocusedTarget.h"
#include "platform/x11/X11KeyState.h"
#include "platform/x11/X11KeySynth.h"
#include "platform/x11/X11Mouse.h"
#include "platform/x11/X11WindowSystem.h"
#include "scalelib/client/PimvelleLoader.h"
#include "scalelib/hid/ScriptedHidTransport.h"
#include "tools/ConfigMaintenance.h"
#include "tools/ProgramDialogs.h"
#include "tools/ToolWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QToolTip>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace corvane {

std::string Program::otherCopyMessage() const {
    return "selvarin: a copy of the program already runs with the configuration in " +
           m_instanceLock->folder().toStdString() + " (it holds the lock file " +
           m_instanceLock->lockFilePath().toStdString() + "); this start ends.";
}

Startup::Outcome Program::start(const CommandLine& commandLine) {
    // At a request to end, a line under way is typed to its end for a while (shutDown).
    setLineFinishBound(ProgramState::kLineFinishBound);
    StartupHooks hooks;
    hooks.displayDpi = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? qRound(screen->logicalDotsPerInchX()) : 96;
    };
    hooks.showDisplayNotice = [this] {
        m_displayNotice = std::make_unique<FScrCorupt>();
        m_displayNotice->show();
    };
    hooks.endProcess = [] { QCoreApplication::exit(0); };
    hooks.SW_OUTPUTKB_Click = [this] { m_keyCapture->SW_OUTPUTKB_Click(); };
    hooks.REFRESH_SECTIONS = [this] { m_sections->REFRESH_SECTIONS(); };
    hooks.SET_DEFAULT_LINKS = [this] { m_help->SET_DEFAULT_LINKS(); };
    hooks.setSupportLinkTarget = [this](const std::string& url) { m_help->setSupportLinkTarget(url); };
    hooks.HIDE_CFG_PANELS = [this] { m_sections->HIDE_CFG_PANELS(); };
    hooks.INP_PASS_Change = [this] { m_lock->INP_PASS_Change(); };
    hooks.INIT_SERIAL_LISTS = [this] { m_channels->serialPort().INIT_SERIAL_LISTS(); };
    hooks.savedSettingsApplied = [this] { m_channels->serialPort().holdFaultReports(false); };
    // The port has finished what it was given before (shutDown): nothing is written to it after
    // the file channel's record.
    hooks.closeComm = [this] { m_channels->COMM().close(); };
    hooks.instanceFolderReady = [this] {
        m_channels->sendKeptTail();
        m_keyboardQueue->tellCutBeforeStart(m_keysCut->read());
    };
    // What File Write still holds at the end is written then, not left to a next tick that never comes.
    hooks.flushFileOutput = [this] { m_channels->file().TIM_FILE_OUT_Timer(); };
    hooks.setUdpRemoteHost = [this](const std::string& host) { m_udp->setRemoteHost(host); };
    hooks.closeTcpip = [this] { m_channels->tcp()->TCPIP().close(); };
    hooks.closeTcpListen = [this] {
        for (int i = 0; i < m_channels->tcp()->listenCount(); ++i)
            m_channels->tcp()->TCPIPLISTEN(i)->close();
    };
    hooks.hideButtonsEditor = [this] { m_buttons->hideEditor(); };
    hooks.LOAD_BUTTON_CFG = [this](const std::string& path) { m_buttons->LOAD_BUTTON_CFG(path); };
    hooks.HIDE_START_HIDE_BUTTONS = [this] { m_buttons->HIDE_START_HIDE_BUTTONS(); };
    hooks.SHOW_MULTI_CFG = [this] { m_sets->SHOW_MULTI_CFG(); };
    m_keyboardWindows->setCommandLineConfigMode(commandLine.keyboardConfigMode());
    // Every part is wired now: a hook left empty (but those listed in knownEmpty) is named.
    checkHooks(m_hookCheck, hooks);
    checkKeptHooks();
    m_hookCheck.enforce();
    m_startup->setHooks(std::move(hooks));
    return m_startup->Form_Load(commandLine);
}

void Program::shutDown() {
    // The order of the end: the typing stops and the keyboard queue reports every line it still
    // had (typed, dropped and told, or handed back untyped); the outputs finish what they were
    // given, all within one deadline; then the file channel writes its record, once, knowing
    // where every line arrived; only then do the ports close.
    const bool first = !m_state->programEnding;
    m_state->programEnding = true;
    // Password checks not begun are dropped; one under way is not waited for.
    PasswordWorker::shared().programEnds();
    const auto deadline = m_state->fixStopDeadline();
    // A line begun in a window that takes its keys is finished first, for a short while; no other
    // line begins. Then every line not typed yet is told (kept lines handed back), before the
    // outputs finish and the file channel records what has left; a window's reading of its last
    // keys is waited for within the one stop deadline. What was cut is kept for the next start.
    const auto finishBy =
        unloadRequestedAt().value_or(std::chrono::steady_clock::now()) + ProgramState::kLineFinishBound;
    endTypingBy(finishBy);
    if (first) {
        m_keyboardQueue->programEnds(deadline, finishBy);
        m_keysCut->keep(m_keyboardQueue->cutAtEnd());
    }
    m_keyboard->stopTyping();
    // The keys made in the key editor are kept, once (the end may be asked for more than once).
    if (first && m_keyboardWindows)
        m_keyboardWindows->saveChangedLayoutAtEnd();
    if (first) {
        // The device and the sockets finish what they were given within the one deadline from the
        // request to end; then nothing more is written to the port.
        m_channels->finishOutputs(deadline);
        m_channels->keepRecords();
    }
    m_startup->Form_Unload();
}

void Program::checkKeptHooks() {
    checkHooks(m_hookCheck, m_config->hooks());
    checkHooks(m_hookCheck, m_sets->hooks());
    checkHooks(m_hookCheck, m_dump->hooks());
    checkHooks(m_hookCheck, m_restore->hooks());
    checkHooks(m_hookCheck, m_skin->hooks());
    checkHooks(m_hookCheck, m_keyboardWindows->actions().hooks());
    checkHooks(m_hookCheck, *m_services);
}

void Program::showMousePosition() {
    if (!m_mouseWindow)
        m_mouseWindow = std::make_unique<MousePositionWindow>(*m_mouse, *m_state, *m_ownWindows);
    m_mouseWindow->showOnTop();
}

void Program::showFieldFinder() {
    if (!m_fieldFinder) {
        m_fieldFinder =
            std::make_unique<FieldFinder>(*m_controls, *m_state, *m_windows, *m_ownWindows, *m_dialogs, *m_clipboard);
        QObject::connect(m_fieldFinder.get(), &FieldFinder::closed, m_fieldFinder.get(),
                         [this] { m_fieldFinder.release()->deleteLater(); });
    }
    m_fieldFinder->showOnTop();
}

TelnetQuestionnaire& Program::questionnaire() {
    if (!m_questionnaire) {
        m_questionnaire =
            std::make_unique<TelnetQuestionnaire>(*m_controls, *m_clock, m_dialogs.get(), m_services->locale);
        m_questionnaire->setReceiver(m_pipeline.get());
        QuestionnaireSockets sockets;
        sockets.send = [this](int slot, const std::string& bytes) { return m_channels->tcpListenSend(slot, bytes); };
        sockets.count = [this] { return m_channels->tcpListenCount(); };
        sockets.state = [this](int slot) { return m_channels->tcpListenState(slot); };
        sockets.remoteHostIP = [this](int slot) {
            const Socket* socket = m_channels->tcp() ? m_channels->tcp()->TCPIPLISTEN(slot) : nullptr;
            return socket ? socket->remoteHostIP() : std::string();
        };
        checkHooks(m_hookCheck, sockets);
        m_hookCheck.enforce();
        m_questionnaire->setSockets(std::move(sockets));
        m_questionsWindow = std::make_unique<TelnetQuestionsWindow>(*m_questionnaire, m_ownWindows.get());
    }
    return *m_questionnaire;
}

} // namespace corvane
