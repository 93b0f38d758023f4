/*
 * Declares the knownEmpty list and one checkHooks overload per hook struct, for the start code
 * that wires them. The wide include set brings in the headers that declare those structs, nested
 * ones such as TrayController::Hooks and F_LOG_DECODER::Lock among them. Each overload is picked
 * from the type of struct passed, so one name serves every struct. The callers shown gather all
 * findings in one HookCheck and call enforce once the structs of that step are checked.
 */
#pragma once
// The hook lists of the program's wiring: every hook struct the program fills, listed whole
// (HookCheck::check does not compile when a member is left out), and the entries it leaves empty
// on purpose, with why.
#include "app/HookCheck.h"
#include "app/Startup.h"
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

// Returns the one static list of excused entries, each with its reason.
const std::vector<HookCheck::KnownEmpty>& knownEmpty();
// These four overloads take a name and check structs held inside another. The caller passes the
// dotted name that appears in reports and in knownEmpty.
void checkHooks(HookCheck& check, const char* name, const HelpWindowSource& h);
void checkHooks(HookCheck& check, const char* name, const DebuggerForwarders& h);
void checkHooks(HookCheck& check, const char* name, const DataFilteringForwarders& h);
void checkHooks(HookCheck& check, const char* name, const F_LOG_DECODER::Lock& h);
// These take no name, and each reports under its struct's name, fixed in its definition.
void checkHooks(HookCheck& check, const StartupHooks& h);
void checkHooks(HookCheck& check, const ConfigHooks& h);
void checkHooks(HookCheck& check, const ConfigLockHooks& h);
void checkHooks(HookCheck& check, const SectionsHooks& h);
void checkHooks(HookCheck& check, const HelpLinksHooks& h);
void checkHooks(HookCheck& check, const DebuggerPanelHooks& h);
void checkHooks(HookCheck& check, const TrayController::Hooks& h);
void checkHooks(HookCheck& check, const ButtonContext& h);
void checkHooks(HookCheck& check, const TcpQuestionnaireHooks& h);
void checkHooks(HookCheck& check, const ConfigRestore::Hooks& h);
void checkHooks(HookCheck& check, const ConfigSets::Hooks& h);
void checkHooks(HookCheck& check, const DebugDump::Hooks& h);
void checkHooks(HookCheck& check, const MainSkin::Hooks& h);
void checkHooks(HookCheck& check, const KeyEditorActions::Hooks& h);
// Checked last in checkKeptHooks, through *m_services.
void checkHooks(HookCheck& check, const PipelineServices& h);
// Checks its own members first, then the four nested structs through the named overloads.
void checkHooks(HookCheck& check, const ToolWindowsDeps& h);
// This check is run apart from the others, when Program::questionnaire first builds the
// questionnaire.
void checkHooks(HookCheck& check, const QuestionnaireSockets& h);

} // namespace corvane
