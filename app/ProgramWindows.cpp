// The wiring of the main window's parts: the lock, the questionnaire, the sets, the panels, the help
// and the window's own entries.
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

void Program::wireLock() {
    ConfigLockHooks lockHooks;
    lockHooks.showLogDecoder = [this] { m_tools->showLogDecoder(); };
    lockHooks.setLogDecoderText = [this](const std::string& text) { m_tools->setLogDecoderText(text); };
    lockHooks.unloadHelp = [this] { m_tools->unloadHelp(); };
    lockHooks.setWindowHeight = [this](int twips) { m_window->setHeightTwips(twips); };
    // The first-unlock notice hides the window for its time: the window comes back where it was,
    // with the focus where it was (a window shown again is otherwise placed anew by the window
    // manager, and nothing of it has the focus).
    // The frame's corner is kept and given back with the position hint, which the window manager
    // needs to keep the place (without it, it puts the window where new windows go).
    lockHooks.setWindowVisible =
        [this, place = std::make_shared<std::optional<std::pair<QPoint, QMargins>>>()](bool visible) {
            if (!visible) {
                if (m_window->isVisible())
                    *place = std::make_pair(m_window->frameGeometry().topLeft(), frameMargins(*m_window));
                m_window->setVisible(false);
                return;
            }
            if (place->has_value()) {
                // The unlocked window is taller than the locked one was: whole on the screen.
                const auto& [corner, margins] = **place;
                const QRect frame(corner, m_window->size().grownBy(margins));
                const QScreen* screen = QGuiApplication::screenAt(frame.center());
                if (!screen)
                    screen = m_window->screen();
                placeFrame(*m_window, screen ? fittedPosition(frame, screen->availableGeometry()) : corner, margins);
            }
            place->reset();
            m_window->setVisible(true);
            keepOnScreen(*m_window);
            m_window->raise();
            m_window->activateWindow();
            if (QWidget* focus = m_window->focusWidget())
                focus->setFocus();
        };
    lockHooks.showFirstUnlockNotice = [this] {
        ConfigLock::showFirstUnlockNotice(m_window.get(), m_trayIcon->shown());
    };
    lockHooks.endProgram = [this] { shutDown(); };
    lockHooks.showMousePosition = [this] { showMousePosition(); };
    lockHooks.unloadFieldFinder = [this] { m_fieldFinder.reset(); };
    lockHooks.showFieldFinder = [this] { showFieldFinder(); };
    lockHooks.hideButtonEditor = [this] { m_buttons->hideEditor(); };
    lockHooks.BUTTONS_REFRESH = [this] { m_buttons->BUTTONS_REFRESH(); };
    lockHooks.hideKeyboardEditor = [this] { m_keyboardWindows->hideEditor(); };
    lockHooks.closeConfigWindows = [this] {
        m_tools->closeDetachedPanels();
        if (m_questionsWindow)
            m_questionsWindow->hide();
    };
    lockHooks.setKeyboardConfigMode = [this](int value) { m_keyboardWindows->setConfigMode(value); };
    lockHooks.saveKeyboardLayout = [this] { m_keyboardWindows->saveChangedLayoutAtLock(); };
    lockHooks.HIDE_START_HIDE_BUTTONS = [this] { m_buttons->HIDE_START_HIDE_BUTTONS(); };
    lockHooks.STORE_SKIN = [this] { m_skin->STORE_SKIN(); };
    lockHooks.restorePackage = [this](const std::string& text) {
        return m_restore->restore(text, true).status == ConfigRestore::Status::Restored;
    };
    checkHooks(m_hookCheck, lockHooks);
    m_lock = std::make_unique<ConfigLock>(*m_controls, *m_state, *m_clock, *m_drive, *m_dialogs, m_config.get(),
                                          lockHooks, ConfigLock::readMasterWord(*m_drive));
    m_restore->hooks().unlocked = [this] { return m_lock->unlocked(); };
    // (Reached only by a restore that asks its own password, which no road of the program does:
    // answered without a derivation, a hashed word not known to this run is refused.)
    m_restore->hooks().checkPassword = [this](const std::string& typed) { return m_lock->knownConfigPassword(typed); };
}

void Program::wireQuestionnaire() {
    // The terminal questionnaire: served by the TCP server's accepted sockets; its set-up is
    // TELNET_QUESTIONS.CFG, read at each load and saved in the save's one commit.
    m_config->hooks().loadQuestions = [this](const std::vector<std::string>& lines) {
        questionnaire().loadFile(joinCfgLines(lines));
    };
    m_config->hooks().B_CFG_SAVE_Click = [this]() -> std::optional<std::string> { return questionnaire().fileText(); };
    if (TcpChannel* tcp = m_channels->tcp()) {
        TcpQuestionnaireHooks questionHooks;
        questionHooks.INIT_TERM = [this](int index) { questionnaire().INIT_TERM(index); };
        questionHooks.QST_RX_ANSWER = [this](int index, const std::string& text) {
            questionnaire().QST_RX_ANSWER(index, text);
        };
        questionHooks.answering = [this](int index) { return questionnaire().answering(index); };
        questionHooks.setInitTermCaption = [this](const std::string& caption) {
            questionnaire().controls().setText("B_INIT_TERM", caption);
        };
        // The questionnaire's prompts are configuration: its window opens only while unlocked.
        questionHooks.showWindow = [this] {
            if (!m_lock->unlocked())
                return;
            questionnaire();
            m_questionsWindow->showOnTop();
        };
        checkHooks(m_hookCheck, questionHooks);
        tcp->setQuestionnaire(std::move(questionHooks));
    }
}

void Program::wireSets() {
    // Configuration sets: the set box switches between the saved sets of configuration files.
    m_sets = std::make_unique<ConfigSets>(*m_controls, *m_drive, *m_config, m_debugLog.get(), m_dialogs.get());
    m_sets->hooks().focusDiagram = [this] {
        if (QWidget* diagram = m_window->widget("FR_MAIN"))
            diagram->setFocus();
    };
    m_sets->hooks().buttonCount = [this] { return m_buttons->list().listCount(); };
    m_sets->hooks().buttonPictures = [this] {
        std::vector<std::string> names;
        for (ButtonWindow* w : m_buttons->buttons())
            if (const std::string& name = w->controls().text("AFF_PIC_NAME"); ButtonSet::isPictureName(name))
                names.push_back(name);
        return names;
    };
    m_sets->hooks().saveKeyboardLayout = [this] { m_keyboardWindows->saveChangedLayoutAtLock(); };
    m_sets->hooks().unloadButtonsKeepingFiles = [this] {
        m_buttons->unloadAllButtons();
        m_buttons->hideEditor();
    };
    m_config->hooks().SHOW_MULTI_CFG = [this] { m_sets->SHOW_MULTI_CFG(); };
}

void Program::wireDebugger() {
    // The debugger panel: its test box runs a line through GEST_RX_DATA as source "ALL".
    DebuggerPanelHooks debuggerHooks;
    debuggerHooks.PIC_MANUAL_SMALL_Click = [this] { m_help->openManual(); };
    debuggerHooks.B_SAVE_DEBUG_Click = [this] { m_tools->B_SAVE_DEBUG_Click(); };
    debuggerHooks.B_CNV_HEX_DEC_BIN_Click = [this] { m_tools->B_CNV_HEX_DEC_BIN_Click(); };
    checkHooks(m_hookCheck, debuggerHooks);
    m_debugger =
        std::make_unique<DebuggerPanel>(*m_controls, *m_state, *m_pipeline, m_services->clipboard, debuggerHooks);
    m_debugger->attach(*m_window);
    m_debugger->setMirror(&m_tools->debuggerMirror());
}

void Program::wireSearchReplace() {
    // The search-and-replace panel: the rule table and the removal list.
    m_searchReplace = std::make_unique<SearchReplacePanel>(*m_controls, *m_state, *m_dialogs, m_config.get());
    m_searchReplace->attach(*m_window);
    m_searchReplace->setMirror(&m_tools->filteringMirror());
}

void Program::wireHelp() {
    // Help: the links (opened through the shell), the help button, the banner and the first-run
    // steps.
    HelpLinksHooks helpHooks;
    helpHooks.configUnlocked = [this] { return m_lock->unlocked(); };
    helpHooks.unloadHelp = [this] { m_tools->unloadHelp(); };
    helpHooks.showHelpModal = [this] { m_tools->showHelpModal(); };
    helpHooks.HIDE_CFG_PANELS = [this] { m_sections->HIDE_CFG_PANELS(); };
    checkHooks(m_hookCheck, helpHooks);
    m_help = std::make_unique<HelpLinks>(*m_controls, *m_state, m_services->shell, *m_dialogs, helpHooks);
    m_help->attach(*m_window);
    m_firstRun = std::make_unique<FirstRun>(*m_controls, [this] { m_help->openManual(); });
    m_firstRun->attach(*m_window);
    m_searchReplace->setHelp([this] { m_help->openManual(); }, [this] { m_help->B_HELP_VSP_Click(); });
}

void Program::wireMainWindow() {
    // The main window's entries into the on-screen buttons: a new button, the set editor.
    if (auto* add = qobject_cast<QAbstractButton*>(m_window->widget("B_ADD_BUTTON")))
        QObject::connect(add, &QAbstractButton::clicked, [this] { m_buttons->B_ADD_BUTTON_Click(); });
    if (auto* edit = qobject_cast<QAbstractButton*>(m_window->widget("B_EDIT_BUTTON")))
        QObject::connect(edit, &QAbstractButton::clicked, [this] { m_buttons->B_EDIT_BUTTON_Click(); });
    // Their pictures on the diagram run the same (IMG_ADD_BUTTON_Click, IMG_EDIT_BUTTON_Click).
    if (QWidget* add = m_window->widget("IMG_ADD_BUTTON"))
        onWidgetEvent(add, QEvent::MouseButtonRelease, [this] { m_buttons->B_ADD_BUTTON_Click(); });
    if (QWidget* edit = m_window->widget("IMG_EDIT_BUTTON"))
        onWidgetEvent(edit, QEvent::MouseButtonRelease, [this] { m_buttons->B_EDIT_BUTTON_Click(); });
    // B_KB_PAGE, shown while the keyboard window is on, opens the key editor; it says so.
    m_controls->get("B_KB_PAGE").setText("Key editor");
    m_controls->get("B_KB_PAGE").setToolTip("Virtual Keyboard in a window Configuration");
    onWidgetEvent(m_window->widget("B_KB_PAGE"), QEvent::MouseButtonRelease,
                  [this] { m_keyboardWindows->B_KB_PAGE_Click(); });
    m_window->setWindowIcon(TrayController::designIcon());
    QObject::connect(m_window.get(), &FMain::closeRequested, [this] { m_tray->B_MIN_Click(); });
    QObject::connect(m_window.get(), &FMain::doubleClicked, [this] { m_tray->Form_DblClick(); });
    QObject::connect(m_window.get(), &FMain::gotFocus, [this] { m_tray->Form_GotFocus(); });
    // No task-bar entry: the tray icon stands for the window. The window manager drops the
    // state when the window is withdrawn, so it is asked again at each showing.
    QObject::connect(m_window.get(), &FMain::shown,
                     [this] { m_windows->setSkipTaskbar(static_cast<WindowId>(m_window->winId()), true); });
}

} // namespace corvane
