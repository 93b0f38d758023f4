/*
 * Records the hook members the program leaves empty on purpose and gives one checkHooks overload
 * per hook struct. Each overload passes HookCheck::check the struct, a name for reports, and each
 * member paired with its name as written. Program::start runs the StartupHooks check and
 * checkKeptHooks before calling enforce. Program::questionnaire checks QuestionnaireSockets and
 * enforces before setSockets. The overloads that take a name serve structs held inside another,
 * and the ToolWindowsDeps check calls them with dotted names, the form the knownEmpty entries use.
 */
#include "app/ProgramHookChecks.h"

namespace corvane {

// The hook entries the program leaves empty, and why: the one place that says so. Any other
// entry left empty is named at the start (HookCheck).
const std::vector<HookCheck::KnownEmpty>& knownEmpty() {
    // The list is built on the first call and kept for the rest of the program, so the returned
    // reference stays valid for every caller. Each entry names the struct as its check reports it,
    // then a dot and the member. The nested help struct shows this: "ToolWindowsDeps.help" plus
    // "mainPicture".
    static const std::vector<HookCheck::KnownEmpty> kList = {
        {"PipelineServices.locale", "null stands for the system's regional settings"},
        {"TrayController::Hooks.hideChooseFile",
         "the file picker (B_FILE_CHOSE) is a modal dialog, closed before the band's To tray button takes a "
         "click: no picker window stays open to hide"},
        {"ToolWindowsDeps.help.mainPicture",
         "the help window draws its own banner in place of the main window's logo Picture1(0) and shows no "
         "Picture1(5)"},
    };
    // Callers get a reference to this one list, not a new one per call.
    return kList;
}

// Each hook struct the program fills, listed whole (HookCheck::check does not compile when a
// member is left out).
#define CORVANE_HOOK(entry) HookCheck::hook(#entry, &S::entry)

// The macro turns each member into its report name, spelled exactly as written, and takes
// &S::entry. That only compiles when the overload declares its own alias S first, so a new
// overload must begin with its own using S. notHooks<S, 1> covers the one value member named
// below, programPath, so the count must change when the struct gains or loses a non-hook member.
void checkHooks(HookCheck& check, const char* name, const HelpWindowSource& h) {
    using S = HelpWindowSource;
    // programPath: a value.
    check.check(name, h, CORVANE_HOOK(main), CORVANE_HOOK(linkUrl), CORVANE_HOOK(mainCaption),
                CORVANE_HOOK(mainFrameTwips), CORVANE_HOOK(defaultPasswordInUse), CORVANE_HOOK(defaultExitWordInUse),
                CORVANE_HOOK(learnDefaultWords), CORVANE_HOOK(mainPicture), HookCheck::notHooks<S, 1>());
}

// No notHooks here, because each listed member is a hook. The report name comes from the caller,
// which is "ToolWindowsDeps.debugger" in this program.
void checkHooks(HookCheck& check, const char* name, const DebuggerForwarders& h) {
    using S = DebuggerForwarders;
    check.check(name, h, CORVANE_HOOK(B_CNV_HEX_DEC_BIN_Click), CORVANE_HOOK(B_LOG_COPY_Click),
                CORVANE_HOOK(B_SAVE_DEBUG_Click), CORVANE_HOOK(B_TEST_SEND_Click), CORVANE_HOOK(B_TEST_SEND_NOW_Click),
                CORVANE_HOOK(PIC_MANUAL_SMALL_Click));
}

// This is checked only as "ToolWindowsDeps.filtering", through the ToolWindowsDeps overload.
void checkHooks(HookCheck& check, const char* name, const DataFilteringForwarders& h) {
    using S = DataFilteringForwarders;
    check.check(name, h, CORVANE_HOOK(B_ADD_Click), CORVANE_HOOK(B_EDIT_Click), CORVANE_HOOK(B_DEL_Click),
                CORVANE_HOOK(B_SEARCH_MOVE_Click), CORVANE_HOOK(B_ADD_REMOVE_CAR_Click),
                CORVANE_HOOK(B_DEL_REMOVE_CAR_Click));
}

// The lock's pair, unlocked and checkPassword, is checked again under ConfigRestore::Hooks, and
// each copy is reported under its own struct's name.
void checkHooks(HookCheck& check, const char* name, const F_LOG_DECODER::Lock& h) {
    using S = F_LOG_DECODER::Lock;
    check.check(name, h, CORVANE_HOOK(unlocked), CORVANE_HOOK(checkPassword));
}

// Program::start fills these hooks just before calling this check, so this check judges the hooks
// set there. The struct is then moved into Startup, so a hook set after this check is never
// checked.
void checkHooks(HookCheck& check, const StartupHooks& h) {
    using S = StartupHooks;
    check.check("StartupHooks", h, CORVANE_HOOK(INIT_SERIAL_LISTS), CORVANE_HOOK(SW_OUTPUTKB_Click),
                CORVANE_HOOK(REFRESH_SECTIONS), CORVANE_HOOK(HIDE_CFG_PANELS), CORVANE_HOOK(SET_DEFAULT_LINKS),
                CORVANE_HOOK(setSupportLinkTarget), CORVANE_HOOK(instanceFolderReady),
                CORVANE_HOOK(savedSettingsApplied), CORVANE_HOOK(INP_PASS_Change), CORVANE_HOOK(SHOW_MULTI_CFG),
                CORVANE_HOOK(hideButtonsEditor), CORVANE_HOOK(LOAD_BUTTON_CFG), CORVANE_HOOK(HIDE_START_HIDE_BUTTONS),
                CORVANE_HOOK(setUdpRemoteHost), CORVANE_HOOK(flushFileOutput), CORVANE_HOOK(closeTcpip),
                CORVANE_HOOK(closeTcpListen), CORVANE_HOOK(closeComm), CORVANE_HOOK(displayDpi),
                CORVANE_HOOK(showDisplayNotice), CORVANE_HOOK(endProcess));
}

// This check reads the hooks as the config part holds them, through m_config->hooks() in
// checkKeptHooks.
void checkHooks(HookCheck& check, const ConfigHooks& h) {
    using S = ConfigHooks;
    check.check("ConfigHooks", h, CORVANE_HOOK(SW_OUTPUT_Click), CORVANE_HOOK(SW_OUTPUTKB_Click),
                CORVANE_HOOK(LST_HANDSHAKING_Click), CORVANE_HOOK(REFRESH_SECTIONS), CORVANE_HOOK(ARM_CTS_DSR),
                CORVANE_HOOK(showPluginSwitchOn), CORVANE_HOOK(buttonEditorControls), CORVANE_HOOK(B_SAVE_CFG_Click),
                CORVANE_HOOK(reloadButtons), CORVANE_HOOK(loadQuestions), CORVANE_HOOK(B_CFG_SAVE_Click),
                CORVANE_HOOK(SHOW_MULTI_CFG), CORVANE_HOOK(mainWindowVisible), CORVANE_HOOK(SET_TRAY_ICON),
                CORVANE_HOOK(applySkin));
}

// Nineteen hooks are listed, covering the windows and saves that the configuration lock shows,
// hides and ends.
void checkHooks(HookCheck& check, const ConfigLockHooks& h) {
    using S = ConfigLockHooks;
    check.check("ConfigLockHooks", h, CORVANE_HOOK(setWindowHeight), CORVANE_HOOK(setWindowVisible),
                CORVANE_HOOK(showFirstUnlockNotice), CORVANE_HOOK(endProgram), CORVANE_HOOK(STORE_SKIN),
                CORVANE_HOOK(showLogDecoder), CORVANE_HOOK(setLogDecoderText), CORVANE_HOOK(restorePackage),
                CORVANE_HOOK(unloadHelp), CORVANE_HOOK(showMousePosition), CORVANE_HOOK(unloadFieldFinder),
                CORVANE_HOOK(showFieldFinder), CORVANE_HOOK(hideButtonEditor), CORVANE_HOOK(BUTTONS_REFRESH),
                CORVANE_HOOK(HIDE_START_HIDE_BUTTONS), CORVANE_HOOK(closeConfigWindows),
                CORVANE_HOOK(hideKeyboardEditor), CORVANE_HOOK(setKeyboardConfigMode),
                CORVANE_HOOK(saveKeyboardLayout));
}

// buttonCount and mainWindowVisible are listed like the action hooks. A query left empty is named
// just as an action is.
void checkHooks(HookCheck& check, const SectionsHooks& h) {
    using S = SectionsHooks;
    check.check("SectionsHooks", h, CORVANE_HOOK(buttonCount), CORVANE_HOOK(B_VIEW_ALL_Click),
                CORVANE_HOOK(B_DELETE_Click), CORVANE_HOOK(B_SAVE_CFG_Click), CORVANE_HOOK(hideButtonEditor),
                CORVANE_HOOK(mainWindowVisible));
}

// unloadHelp is also a member of ConfigLockHooks and TrayController::Hooks. Each struct carries
// its own copy, so each is checked on its own.
void checkHooks(HookCheck& check, const HelpLinksHooks& h) {
    using S = HelpLinksHooks;
    check.check("HelpLinksHooks", h, CORVANE_HOOK(configUnlocked), CORVANE_HOOK(unloadHelp),
                CORVANE_HOOK(showHelpModal), CORVANE_HOOK(HIDE_CFG_PANELS));
}

void checkHooks(HookCheck& check, const DebuggerPanelHooks& h) {
    using S = DebuggerPanelHooks;
    check.check("DebuggerPanelHooks", h, CORVANE_HOOK(B_SAVE_DEBUG_Click), CORVANE_HOOK(B_CNV_HEX_DEC_BIN_Click),
                CORVANE_HOOK(PIC_MANUAL_SMALL_Click));
}

// hideChooseFile is listed like the rest, and knownEmpty gives the reason this one stays empty.
void checkHooks(HookCheck& check, const TrayController::Hooks& h) {
    using S = TrayController::Hooks;
    check.check("TrayController::Hooks", h, CORVANE_HOOK(showHelpBelow), CORVANE_HOOK(unloadHelp),
                CORVANE_HOOK(hideChooseFile));
}

// notHooks<S, 5> matches the five references named in the comment above. Because they are bound
// when the struct is built, they are not checked as hooks.
void checkHooks(HookCheck& check, const ButtonContext& h) {
    using S = ButtonContext;
    // main, state, clock, drive, dialogs: references bound at construction.
    check.check("ButtonContext", h, CORVANE_HOOK(receiver), CORVANE_HOOK(windows), CORVANE_HOOK(own),
                CORVANE_HOOK(config), CORVANE_HOOK(debug), CORVANE_HOOK(mouse), CORVANE_HOOK(shell),
                CORVANE_HOOK(setMainWindowVisible), CORVANE_HOOK(openManual), HookCheck::notHooks<S, 5>());
}

// This check keeps answering and showWindow in the same list as the handlers. Nothing here treats
// queries and actions differently.
void checkHooks(HookCheck& check, const TcpQuestionnaireHooks& h) {
    using S = TcpQuestionnaireHooks;
    check.check("TcpQuestionnaireHooks", h, CORVANE_HOOK(INIT_TERM), CORVANE_HOOK(QST_RX_ANSWER),
                CORVANE_HOOK(answering), CORVANE_HOOK(setInitTermCaption), CORVANE_HOOK(showWindow));
}

void checkHooks(HookCheck& check, const ConfigRestore::Hooks& h) {
    using S = ConfigRestore::Hooks;
    check.check("ConfigRestore::Hooks", h, CORVANE_HOOK(unlocked), CORVANE_HOOK(checkPassword),
                CORVANE_HOOK(endProgram), CORVANE_HOOK(setBoxText));
}

// This check reads the hooks from m_sets->hooks() in checkKeptHooks.
void checkHooks(HookCheck& check, const ConfigSets::Hooks& h) {
    using S = ConfigSets::Hooks;
    check.check("ConfigSets::Hooks", h, CORVANE_HOOK(focusDiagram), CORVANE_HOOK(buttonCount),
                CORVANE_HOOK(buttonPictures), CORVANE_HOOK(unloadButtonsKeepingFiles),
                CORVANE_HOOK(saveKeyboardLayout));
}

void checkHooks(HookCheck& check, const DebugDump::Hooks& h) {
    using S = DebugDump::Hooks;
    check.check("DebugDump::Hooks", h, CORVANE_HOOK(windowCaption), CORVANE_HOOK(beep));
}

// The getters and setters come in pairs: caption and setCaption, colours, geometry, visible,
// linkUrl. This check lists both members of each pair, so each can be named on its own when empty.
void checkHooks(HookCheck& check, const MainSkin::Hooks& h) {
    using S = MainSkin::Hooks;
    check.check("MainSkin::Hooks", h, CORVANE_HOOK(caption), CORVANE_HOOK(setCaption), CORVANE_HOOK(foreColor),
                CORVANE_HOOK(backColor), CORVANE_HOOK(setColors), CORVANE_HOOK(geometry), CORVANE_HOOK(setGeometry),
                CORVANE_HOOK(visible), CORVANE_HOOK(setVisible), CORVANE_HOOK(linkUrl), CORVANE_HOOK(setLinkUrl),
                CORVANE_HOOK(savePicture), CORVANE_HOOK(loadPicture), CORVANE_HOOK(showConfigPanels),
                CORVANE_HOOK(writeRedirect), CORVANE_HOOK(currentFolder));
}

// The key editor's hooks are reached through m_keyboardWindows->actions().hooks(), so the keyboard
// windows must exist before checkKeptHooks runs.
void checkHooks(HookCheck& check, const KeyEditorActions::Hooks& h) {
    using S = KeyEditorActions::Hooks;
    check.check("KeyEditorActions::Hooks", h, CORVANE_HOOK(trayClick), CORVANE_HOOK(setMainWindowVisible),
                CORVANE_HOOK(clipboardImage));
}

// This overload lists locale like any other member, and its entry in knownEmpty is what lets it
// stay null. Program::questionnaire passes m_services->locale on as it stands.
void checkHooks(HookCheck& check, const PipelineServices& h) {
    using S = PipelineServices;
    check.check("PipelineServices", h, CORVANE_HOOK(main), CORVANE_HOOK(state), CORVANE_HOOK(clock),
                CORVANE_HOOK(debug), CORVANE_HOOK(dialogs), CORVANE_HOOK(drive), CORVANE_HOOK(channels),
                CORVANE_HOOK(keyboard), CORVANE_HOOK(keyboardQueue), CORVANE_HOOK(windows), CORVANE_HOOK(receiver),
                CORVANE_HOOK(clipboard), CORVANE_HOOK(locale), CORVANE_HOOK(mouse), CORVANE_HOOK(shell),
                CORVANE_HOOK(UDP_TX), CORVANE_HOOK(config), CORVANE_HOOK(buttons), CORVANE_HOOK(keyboardWindow),
                CORVANE_HOOK(fields), CORVANE_HOOK(TIM_LST_WIN_Timer));
}

// The four nested structs hold hooks of their own, so notHooks<S, 4> only keeps them out of this
// list. The calls after this one then check their members under dotted names, which are the names
// knownEmpty must use.
void checkHooks(HookCheck& check, const ToolWindowsDeps& h) {
    using S = ToolWindowsDeps;
    // debugger, filtering, lock, help: checked on their own.
    check.check("ToolWindowsDeps", h, CORVANE_HOOK(main), CORVANE_HOOK(state), CORVANE_HOOK(log), CORVANE_HOOK(dialogs),
                CORVANE_HOOK(config), CORVANE_HOOK(shell), CORVANE_HOOK(windows), CORVANE_HOOK(own),
                CORVANE_HOOK(mainWindow), CORVANE_HOOK(maintenance), HookCheck::notHooks<S, 4>());
    checkHooks(check, "ToolWindowsDeps.debugger", h.debugger);
    checkHooks(check, "ToolWindowsDeps.filtering", h.filtering);
    checkHooks(check, "ToolWindowsDeps.lock", h.lock);
    checkHooks(check, "ToolWindowsDeps.help", h.help);
}

// Program::questionnaire runs this check when it first builds the questionnaire, later than start,
// so that call enforces the result itself.
void checkHooks(HookCheck& check, const QuestionnaireSockets& h) {
    using S = QuestionnaireSockets;
    check.check("QuestionnaireSockets", h, CORVANE_HOOK(send), CORVANE_HOOK(count), CORVANE_HOOK(state),
                CORVANE_HOOK(remoteHostIP));
}

#undef CORVANE_HOOK

} // namespace corvane
