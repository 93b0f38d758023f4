#pragma once
// The configuration lock of F_MAIN: the password box INP_PASS, whose background colour is the one
// record of the lock state (light green = unlocked, configuration mode). INP_PASS_Change is the
// only writer of that state; it also reads the typed service words (skin store and apply, the
// maintenance windows, the configuration package, the exit password). The passwords are held as
// salted hashes (platform/PasswordHash); plain values of older files are hashed when they arrive,
// and hashes of an older, cheaper kind are hashed anew once their word is typed.
//
// A check of a typed text against a stored hash takes tens of milliseconds (seconds at the most
// rounds a stored hash may hold): every change of the box's text locks at once, and the words the
// whole text may make (a password that unlocks, a service word, the exit password) are checked
// once typing pauses (or at Enter), from a timer, never inside the key's own handler. Every
// derivation runs on the password worker (app/PasswordWorker); the check goes on once its answer
// is back, where the text is still in the box. A text compared with plain or known default words
// only needs none and is told at once.
#include "app/LockWords.h"
#include "platform/qt/DialogMark.h"

#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace corvane {

class Clock;
class ConfigServices;
class Dialogs;
class Drive;
class MainControls;
class PasswordEditor;
struct ProgramState;

// What the lock runs of the main window and of the other subsystems' windows. An empty entry is
// skipped, as a failing step is.
struct ConfigLockHooks {
    // The main window: its height (twips), hidden or shown, the first-unlock notice (modal),
    // and its unload procedure with Cancel set, which ends the program.
    std::function<void(int twips)> setWindowHeight;
    std::function<void(bool visible)> setWindowVisible;
    std::function<void()> showFirstUnlockNotice;
    std::function<void()> endProgram;
    // Configuration store: stores the "Main" skin.
    std::function<void()> STORE_SKIN;
    // Auxiliary windows: the log decoder (shown; its text box INP_TXT) and the help window's
    // unload.
    std::function<void()> showLogDecoder;
    std::function<void(const std::string& text)> setLogDecoderText;
    // Configuration store: restores a package's text, the password already asked; true when the
    // files are restored (the restore then ends the program itself), false when it said why not.
    std::function<bool(const std::string& text)> restorePackage;
    std::function<void()> unloadHelp;
    // The mouse position window and the field finder F_FieldF, shown topmost.
    std::function<void()> showMousePosition;
    std::function<void()> unloadFieldFinder;
    std::function<void()> showFieldFinder;
    // On-screen buttons: hide the editor F_BUTTONS_CTRL, refresh every button window, hide the
    // buttons marked START_HIDE.
    std::function<void()> hideButtonEditor;
    std::function<void()> BUTTONS_REFRESH;
    std::function<void()> HIDE_START_HIDE_BUTTONS;
    // The windows that change the configuration or run the command language besides the
    // editors: the detached debugger and data-filtering windows and the questionnaire F_TELNET_QST,
    // closed while locked (their opening buttons are on the hidden panels).
    std::function<void()> closeConfigWindows;
    // Keyboard window: hide its editor F_CTRL; F_KEYBOARD.SW_CFG := value.
    std::function<void()> hideKeyboardEditor;
    std::function<void(int value)> setKeyboardConfigMode;
    // Saves the keyboard window's layout when it changed (after the configuration's save).
    std::function<void()> saveKeyboardLayout;
};

class ConfigLock {
public:
    // The default configuration password, and the master word's default.
    static constexpr const char* DefaultPassword = "ZQX.MOVRANTELLISEN.KPT";
    static constexpr const char* DefaultMasterWord = "QANTRO";
    // The password editor's question for the configuration password in force, asked before a new
    // exit password is taken where that password is held only as a hash, and its refusal.
    static constexpr const char* ConfirmConfigPrompt =
        "To check the new Exit password, enter the Configuration password in force (empty: the Exit "
        "password stays as it is):";
    static constexpr const char* WrongConfigMessage = "This is not the Configuration password !";
    // The installation's master word lives in this file of the drive folder (first line, plain
    // or hashed); a missing file gives the default, an empty line disables the word.
    static constexpr const char* MasterWordFile = "C:\\CVMASTERPWD.TXT";
    static std::string readMasterWord(const Drive& drive);
    // The first-unlock notice F_IMP_SYSTRAY, modal: from the next start the program sits in the
    // notification area; on a desktop without one (trayShown false) it says the window stays
    // open instead.
    static void showFirstUnlockNotice(QWidget* parent, bool trayShown);

    ConfigLock(MainControls& controls, ProgramState& state, const Clock& clock, const Drive& drive, Dialogs& dialogs,
               ConfigServices* config, ConfigLockHooks hooks, std::string masterWord);
    ~ConfigLock();
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

    // Wires the box's clicks and keys on the main window's widgets.
    void attach(QWidget* passwordBox, QWidget* editButton, QWidget* hintPicture);

    // How long typing pauses before the box's text is checked against the stored words.
    static constexpr int kTypingPauseMs = 300;

    bool unlocked() const;
    // Whether a typed text is the configuration password (or the master word, or the built-in
    // password while it is in force): checked on the password worker (asker names the one who
    // asks: a newer check of the same asker replaces one not begun), done(answer) then runs on
    // the window thread, unless the lock has gone.
    void checkConfigPassword(const std::string& typed, const std::string& asker, std::function<void(bool)> done);
    // The same from what is known without a derivation: a hash whose word is not known to this
    // run matches nothing here.
    bool knownConfigPassword(const std::string& typed) const;

    void INP_PASS_Change();
    void INP_PASS_Click();
    void INP_PASS_KeyPress();
    void INP_PASS_CH_Change();
    void AFF_PASSWORD_Click();
    void B_PASSWORD_EDIT_Click();
    void PIC_PASSWORD_Click();
    // Whether the password editor still asks or checks (its checks run on a worker).
    bool passwordEditorBusy() const;
    // The check of the box's text once typing has paused: unlock, a service word, the exit
    // password. Run by the pause timer (or posted by Enter); nothing when no text waits for it.
    void typingPaused();
    bool checkPending() const { return m_checkPending; }

private:
    LockWords words() const;
    bool matchesExit(const std::string& typed) const;
    bool askWorker(const std::string& text);
    void unlock();
    void lock();
    bool serviceWord(const std::string& word);
    void loadPackage();
    void loadPackageChecked(bool right);
    void commonEnd(bool checkExit);
    void renewOldHashes(const std::string& typed);
    void appendUnlockRecord();
    int unlockedHeight() const;
    int lockedHeight() const;
    void savePasswords();
    void hashPlainPassword(const char* name, bool trimmed, const char* publicWord);

    MainControls& m_controls;
    ProgramState& m_state;
    const Clock& m_clock;
    const Drive& m_drive;
    Dialogs& m_dialogs;
    ConfigServices* m_config;
    ConfigLockHooks m_hooks;
    std::string m_masterWord;
    bool m_ended = false;
    QTimer m_typingPause;
    bool m_checkPending = false;
    std::unique_ptr<PasswordEditor> m_editor;
    // What the worker found of the box's text against the stored hashes, and the text it checks
    // now (its job stops early once m_stale is set: the text has changed).
    std::optional<WordCheck> m_found;
    std::optional<std::string> m_askedFor;
    std::shared_ptr<std::atomic<bool>> m_stale;
    // Held while that answer is awaited: keyboard text waits, as it did while the check ran here.
    std::unique_ptr<DialogMark::Open> m_checkWait;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane
