#include "app/ConfigLock.h"

#include "app/Instance.h"
#include "app/LockWords.h"
#include "app/MainControls.h"
#include "app/PasswordEditor.h"
#include "app/PasswordHint.h"
#include "app/PasswordWorker.h"
#include "config/CfgText.h"
#include "config/ConfigRestore.h"
#include "config/ConfigServices.h"
#include "config/ReadOnlyMark.h"
#include "pipeline/KeyCapturePause.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/PasswordHash.h"
#include "platform/controls/WidgetEvents.h"
#include "platform/qt/DialogMark.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace corvane {

namespace {

constexpr const char* StoreSkinWord = "PLUM_WORT";
constexpr const char* ApplySkinWord = "PEAR_WORT";

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Runs a function on chosen events of a widget, letting the widget handle them as usual.

} // namespace

std::string ConfigLock::readMasterWord(const Drive& drive) {
    // Read as every file of the drive is: a FIFO or a device at the name is never waited for, a
    // file past the bound is not read. Such a file, like one that cannot be opened, leaves no
    // master word (only a missing file gives the default), and is told.
    const FileRead read = readRegularFile(drive.toLocal(MasterWordFile), kMaxCfgFileBytes);
    if (read.missing)
        return DefaultMasterWord;
    if (read.status != FileRead::Status::Read) {
        tellFileNotRead(nullptr, MasterWordFile, qStringToAnsi(read.why));
        return {};
    }
    const std::vector<std::string> lines = splitCfgLines(read.bytes, 1, nullptr);
    return lines.empty() ? std::string() : trimBlanks(lines.front());
}

ConfigLock::ConfigLock(MainControls& controls, ProgramState& state, const Clock& clock, const Drive& drive,
                       Dialogs& dialogs, ConfigServices* config, ConfigLockHooks hooks, std::string masterWord)
    : m_controls(controls), m_state(state), m_clock(clock), m_drive(drive), m_dialogs(dialogs), m_config(config),
      m_hooks(std::move(hooks)), m_masterWord(std::move(masterWord)),
      m_editor(std::make_unique<PasswordEditor>(controls, dialogs, m_masterWord, [this] { savePasswords(); })) {
    Control& box = m_controls.get("INP_PASS");
    box.setForeColor(0xFF0000); // blue text
    box.setHandler([this] { INP_PASS_Change(); });
    m_controls.get("INP_PASS_CH").setHandler([this] { INP_PASS_CH_Change(); });
    m_controls.get("INP_PASS_CH_END").setHandler([this] {
        hashPlainPassword("INP_PASS_CH_END", true, kDefaultExitWord);
    });
    m_controls.get("AFF_PASSWORD").setHandler([this] { hashPlainPassword("AFF_PASSWORD", false, DefaultPassword); });
    // The design values (and anything set before the lock existed) are plain: hold them hashed.
    hashPlainPassword("AFF_PASSWORD", false, DefaultPassword);
    hashPlainPassword("INP_PASS_CH", false, DefaultPassword);
    hashPlainPassword("INP_PASS_CH_END", true, kDefaultExitWord);
    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(kTypingPauseMs);
    QObject::connect(&m_typingPause, &QTimer::timeout, [this] { typingPaused(); });
}

void ConfigLock::attach(QWidget* passwordBox, QWidget* editButton, QWidget* hintPicture) {
    if (passwordBox) {
        onWidgetEvents(passwordBox, [this](QEvent* e) {
            if (e->type() == QEvent::MouseButtonPress) {
                INP_PASS_Click();
            } else if (e->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(e);
                if (!key->text().isEmpty())
                    INP_PASS_KeyPress();
                // Enter ends the typing: the check comes at once, after the key's own handling
                // (it may show a modal notice or end the program).
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                    QTimer::singleShot(0, &m_typingPause, [this] { typingPaused(); });
            }
            return false;
        });
    }
    if (editButton) {
        onWidgetEvent(editButton, QEvent::MouseButtonRelease, [this] { B_PASSWORD_EDIT_Click(); });
    }
    if (hintPicture) {
        onWidgetEvent(hintPicture, QEvent::MouseButtonRelease, [this] { PIC_PASSWORD_Click(); });
    }
}

ConfigLock::~ConfigLock() {
    *m_alive = false;
}

bool ConfigLock::unlocked() const {
    return m_controls.get("INP_PASS").backColor() == Colours::UnlockedGreen;
}

// A plain password arriving in a setting (design value, older file, skin) is replaced by its
// hash, so the next save stores only the hash; so is an older hash of the setting's default word
// (no secret). The exit password is compared trimmed. Whether a hash that arrives holds the
// setting's default word is learned as it arrives, for the hint, the help and the checks.
//
// Each is a derivation: it runs on the password worker, and the setting takes the new hash once
// it is back, if it still holds what was hashed. Meanwhile a plain value is compared as it stands
// (no derivation), and a hash not known to hold its default word is checked as any other.
void ConfigLock::hashPlainPassword(const char* name, bool trimmed, const char* publicWord) {
    const Control& c = m_controls.get(name);
    std::string text = c.text();
    if (trimmed && isPlainPassword(text))
        text = trimBlanks(text);
    if (text.empty() || isUnreadablePasswordHash(text))
        return;
    const std::optional<bool> known = knownPublicWord(text, publicWord);
    const bool plain = isPlainPassword(text);
    // A hash of this version known to hold its word, or known not to: nothing to learn or renew.
    if (!plain && known && !(*known && needsRehash(text)))
        return;
    struct Found {
        bool holds = false;
        std::string hash; // the new hash, where one is made
    };
    auto found = std::make_shared<Found>();
    const std::string word = publicWord;
    runOffThread(
        std::string("stored ") + name, m_alive,
        [text, plain, known, word, found] {
            found->holds = known ? *known : (plain ? false : verifyPassword(word, text));
            if (plain)
                found->hash = hashPassword(text);
            else if (found->holds && needsRehash(text))
                found->hash = hashPassword(word);
        },
        [this, name, trimmed, text, plain, word, found] {
            if (!plain)
                rememberPublicWord(text, word, found->holds);
            if (found->hash.empty())
                return;
            rememberHashedWord(found->hash, plain ? text : word, word);
            std::string now = m_controls.text(name);
            if (trimmed && isPlainPassword(now))
                now = trimBlanks(now);
            if (now == text)
                m_controls.setText(name, found->hash);
        });
}

LockWords ConfigLock::words() const {
    return LockWords::of(m_controls, m_masterWord);
}

bool ConfigLock::matchesExit(const std::string& typed) const {
    return words().exits(typed, m_found ? &*m_found : nullptr);
}

// The box's text against the stored words that need a derivation: on the worker, and the check
// of the pause goes on once the answer is back, if the text is still the one it was. A check of
// an earlier text not begun yet is replaced by this one; one under way stops before its next
// derivation once the text has changed. True while that answer is awaited.
bool ConfigLock::askWorker(const std::string& text) {
    WordCheck check = words().questions(text, true, m_found ? &*m_found : nullptr);
    if (!check.needsWorker())
        return false;
    if (m_askedFor == text)
        return true;
    m_askedFor = text;
    m_stale = std::make_shared<std::atomic<bool>>(false);
    if (!m_checkWait)
        m_checkWait = std::make_unique<DialogMark::Open>();
    auto job = std::make_shared<WordCheck>(std::move(check));
    runOffThread(
        "lock", m_alive, [job, stale = m_stale] { job->run(stale.get()); },
        [this, job, stale = m_stale] {
            if (stale == m_stale) {
                m_askedFor.reset();
                m_checkWait.reset();
            }
            if (!job->complete)
                return;
            job->rememberPublicWords();
            // What was found of the same text before is kept with it: every answer counts until
            // the text changes.
            if (m_found && m_found->typed == job->typed)
                job->merge(*m_found);
            m_found = std::move(*job);
            if (m_checkPending && !m_ended && m_controls.text("INP_PASS") == m_found->typed)
                typingPaused();
        });
    return true;
}

// Whether a text is the configuration password (or the master word, or the built-in password
// while it is in force): asked of the worker, told on the window thread.
void ConfigLock::checkConfigPassword(const std::string& typed, const std::string& asker,
                                     std::function<void(bool)> done) {
    auto job = std::make_shared<WordCheck>(words().questions(typed, false, nullptr));
    runOffThread(
        asker, m_alive, [job] { job->run(); },
        [this, job, done = std::move(done)] {
            job->rememberPublicWords();
            done(words().unlocks(job->typed, job.get()));
        });
}

bool ConfigLock::knownConfigPassword(const std::string& typed) const {
    return words().unlocks(typed, nullptr);
}

void ConfigLock::INP_PASS_Change() {
    Control& box = m_controls.get("INP_PASS");
    if (upperCaseAnsi(box.text()) == StoreSkinWord) {
        if (m_hooks.STORE_SKIN)
            m_hooks.STORE_SKIN();
        box.setText("");
    }
    if (m_ended)
        return;
    if (upperCaseAnsi(box.text()) == ApplySkinWord) {
        if (m_config)
            m_config->APPLY_SKIN();
        box.setText("");
    }
    if (m_ended)
        return;
    // The default word set plain: its hash is made on the worker (the setting's handler).
    if (m_controls.text("AFF_PASSWORD").empty())
        m_controls.setText("AFF_PASSWORD", DefaultPassword);
    if (m_controls.text("INP_PASS_CH").empty())
        m_controls.setText("INP_PASS_CH", DefaultPassword);

    // Every change of the text locks at once, as each keystroke of a word does; the whole text is
    // checked against the stored words once typing pauses (an empty box is no word).
    m_typingPause.stop();
    m_checkPending = !box.text().empty();
    if (m_found && m_found->typed != box.text())
        m_found.reset();
    // A check under way for an earlier text stops before its next derivation.
    if (m_askedFor && *m_askedFor != box.text() && m_stale) {
        m_stale->store(true);
        m_askedFor.reset();
        m_checkWait.reset();
    }
    lock();
    if (!m_ended)
        commonEnd(false);
    if (m_checkPending && !m_ended)
        m_typingPause.start();
}

void ConfigLock::typingPaused() {
    m_typingPause.stop();
    if (!m_checkPending || m_ended)
        return;
    const std::string text = m_controls.text("INP_PASS");
    if (!text.empty() && askWorker(text))
        return; // still pending: goes on once the worker has answered
    m_checkPending = false;
    if (text.empty())
        return;
    bool word = false;
    const WordCheck* found = m_found ? &*m_found : nullptr;
    if (words().unlocks(text, found)) {
        renewOldHashes(text);
        unlock();
        word = true;
    } else {
        word = serviceWord(upperCaseAnsi(trimBlanks(text)));
    }
    if (m_ended)
        return;
    // A text that is no word was locked for when it was typed: only the exit password is left.
    if (word || matchesExit(text)) {
        if (!word)
            renewOldHashes(text);
        commonEnd(true);
    }
}

// The typed text matched a stored password: a hash of it of an older, cheaper kind was made anew
// by the worker's check, for the next save to store.
void ConfigLock::renewOldHashes(const std::string& typed) {
    if (!m_found || m_found->typed != typed)
        return;
    const std::map<std::string, std::string> renewed = m_found->renewed;
    for (const char* name : {"AFF_PASSWORD", "INP_PASS_CH", "INP_PASS_CH_END"}) {
        const auto it = renewed.find(m_controls.text(name));
        if (it == renewed.end())
            continue;
        const char* publicWord = std::string_view(name) == "INP_PASS_CH_END" ? kDefaultExitWord : DefaultPassword;
        rememberHashedWord(it->second, typed, publicWord);
        m_controls.setText(name, it->second);
    }
}

void ConfigLock::unlock() {
    m_controls.get("FR_MAIN").setVisible(true);
    if (m_hooks.setWindowHeight)
        m_hooks.setWindowHeight(unlockedHeight());
    m_controls.get("INP_PASS").setBackColor(Colours::UnlockedGreen);
    m_controls.get("PIC_PASSWORD").setVisible(false);
    if (!m_drive.exists(instanceFile(m_controls, "PASSWORD.TAG"))) {
        if (m_hooks.setWindowVisible)
            m_hooks.setWindowVisible(false);
        if (m_hooks.showFirstUnlockNotice)
            m_hooks.showFirstUnlockNotice();
        if (m_hooks.setWindowVisible)
            m_hooks.setWindowVisible(true);
    }
    appendUnlockRecord();
    if (m_hooks.unloadHelp)
        m_hooks.unloadHelp();
    if (m_config)
        m_config->CONFIG_WATCHER();
}

void ConfigLock::appendUnlockRecord() {
    // A failed append loses only the record.
    const QByteArray line = m_clock.now().toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")).toLatin1() + "\r\n";
    appendToFile(m_drive.toLocal(instanceFile(m_controls, "PASSWORD.TAG")),
                 std::string_view(line.constData(), static_cast<size_t>(line.size())));
}

void ConfigLock::lock() {
    m_controls.get("INP_PASS").setBackColor(Colours::SystemWindow);
    m_controls.get("FR_MAIN").setVisible(false);
    if (m_hooks.setWindowHeight)
        m_hooks.setWindowHeight(lockedHeight());
    if (m_hooks.HIDE_START_HIDE_BUTTONS)
        m_hooks.HIDE_START_HIDE_BUTTONS();
}

int ConfigLock::unlockedHeight() const {
    const Control& frame = m_controls.get("FR_MAIN");
    return frame.top() + frame.height() + m_controls.get("PIC_BAR_PROD").height() + 500;
}

int ConfigLock::lockedHeight() const {
    return m_controls.get("INP_PASS").top() + 1200;
}

bool ConfigLock::serviceWord(const std::string& word) {
    if (word == "GLOMBUR") {
        if (m_hooks.showLogDecoder)
            m_hooks.showLogDecoder();
    } else if (word == "TWIRL") {
        if (m_hooks.showMousePosition)
            m_hooks.showMousePosition();
    } else if (word == "FQVESTA" || word == "BQVESTA") {
        if (m_hooks.unloadFieldFinder)
            m_hooks.unloadFieldFinder();
        if (Control* mode = m_controls.find("SW_FIELD_BUTTON"))
            mode->setValue(word == "BQVESTA" ? 1 : 0);
        if (m_hooks.showFieldFinder)
            m_hooks.showFieldFinder();
    } else if (word == "GRAMBLE") {
        loadPackage();
    } else {
        return false;
    }
    return true;
}

// Typing the package word locks the box, so loading a package asks for the configuration
// password first.
void ConfigLock::loadPackage() {
    // Its questions, messages and file dialog are one sequence: keyboard text waits from the
    // first to the end of the last, the password's check on the worker included.
    auto dialogs = std::make_shared<DialogMark::Open>();
    const std::string password = m_dialogs.inputBox(
        "Enter the configuration password to load a configuration package:", "Password", "", 0, 0, true);
    checkConfigPassword(password, "package", [this, dialogs](bool right) { loadPackageChecked(right); });
}

// The package word's password has been checked: the package is chosen, read and restored.
void ConfigLock::loadPackageChecked(bool right) {
    if (m_ended)
        return;
    Control& box = m_controls.get("INP_PASS");
    if (!right) {
        m_dialogs.messageBox("Wrong password: no configuration package is loaded.", MsgBox::Critical, "Error !");
        box.setText("");
        return;
    }
    const std::string name = m_dialogs.fileOpen("Open Corvane Production configuration file",
                                                "Corvane Dozedezo Config .CVC (*.CVC *.cvc);;All files (*)", "");
    // A package is read only when it is a regular file within the bound: a larger one would
    // take the memory of several copies of itself before anything could be restored.
    const FileRead package =
        name.empty() ? FileRead{}
                     : readRegularFile(QString::fromLocal8Bit(name.c_str()), ConfigRestore::kMaxPackageBytes);
    if (package.status != FileRead::Status::Read) {
        m_dialogs.messageBox(ConfigRestore::packageNotReadMessage(name, package), MsgBox::Critical, "Error !");
        box.setText("");
        return;
    }
    // Every line followed by CR LF; a package of more lines than any configuration holds is
    // refused before its lines reach the maintenance window's box.
    const std::optional<std::string> lines = ConfigRestore::packageText(package.bytes);
    if (!lines) {
        m_dialogs.messageBox(ConfigRestore::tooManyLinesMessage(name), MsgBox::Critical, "Error !");
        box.setText("");
        return;
    }
    const std::string& text = *lines;
    if (m_hooks.setLogDecoderText)
        m_hooks.setLogDecoderText(text);
    // The restore says what happened; only a restore that wrote the files ends the program.
    if (m_hooks.restorePackage && m_hooks.restorePackage(text)) {
        m_ended = true;
        return;
    }
    box.setText("");
}

void ConfigLock::commonEnd(bool checkExit) {
    const std::string text = m_controls.text("INP_PASS");
    if (text.empty()) {
        if (m_config)
            m_config->B_SAVE_Click();
        // The keys made in the key editor are kept with the configuration.
        if (m_hooks.saveKeyboardLayout)
            m_hooks.saveKeyboardLayout();
    }
    if (checkExit && matchesExit(text)) {
        m_ended = true;
        if (m_hooks.endProgram)
            m_hooks.endProgram();
        return;
    }
    const Control* kbPage = m_controls.find("SW_KB_PAGE");
    const bool kbWindowOn = kbPage && kbPage->value() != 0;
    if (!unlocked()) {
        if (m_hooks.unloadHelp)
            m_hooks.unloadHelp();
        if (m_hooks.hideButtonEditor)
            m_hooks.hideButtonEditor();
        if (m_hooks.hideKeyboardEditor)
            m_hooks.hideKeyboardEditor();
        if (m_hooks.closeConfigWindows)
            m_hooks.closeConfigWindows();
        if (kbWindowOn && m_hooks.setKeyboardConfigMode)
            m_hooks.setKeyboardConfigMode(0);
    } else if (kbWindowOn && m_hooks.setKeyboardConfigMode) {
        m_hooks.setKeyboardConfigMode(1);
    }
    if (m_hooks.BUTTONS_REFRESH)
        m_hooks.BUTTONS_REFRESH();
}

void ConfigLock::INP_PASS_Click() {
    m_controls.setText("INP_PASS", "");
}

// Keys typed into the box are not read back by the key capture.
void ConfigLock::INP_PASS_KeyPress() {
    requestKeyCapturePause(m_controls, m_state, m_clock);
}

void ConfigLock::INP_PASS_CH_Change() {
    if (m_controls.text("INP_PASS_CH").empty()) {
        m_controls.setText("INP_PASS_CH", m_controls.text("AFF_PASSWORD"));
        return;
    }
    hashPlainPassword("INP_PASS_CH", false, DefaultPassword);
}

void ConfigLock::AFF_PASSWORD_Click() {
    if (m_controls.text("AFF_PASSWORD").empty())
        m_controls.setText("AFF_PASSWORD", DefaultPassword);
}

void ConfigLock::PIC_PASSWORD_Click() {
    m_controls.get("PIC_PASSWORD").setVisible(false);
}

// The password editor: its questions and checks (app/PasswordEditor), the derivations on its
// worker, so the window stays live while they run.
void ConfigLock::B_PASSWORD_EDIT_Click() {
    m_editor->start();
}

bool ConfigLock::passwordEditorBusy() const {
    return m_editor->busy();
}

// The editor's answers are a save the person asked for: one that fails says so (the read-only
// mark of the save tells which file and why), since the old passwords are back at the next start.
void ConfigLock::savePasswords() {
    if (!m_config)
        return;
    m_config->B_SAVE_Click();
    // The passwords are in GENERAL.CFG: the main save's own mark, or that file left unsaved,
    // says why they are not kept (another save's mark does not concern them).
    for (const std::string& saver : {std::string(ReadOnlyMark::kMainSave), ReadOnlyMark::keptFile("GENERAL.CFG")})
        if (const std::optional<std::string> why = ReadOnlyMark::reason(m_controls, saver)) {
            m_dialogs.messageBox("The password is not saved: it holds only until the program ends.\r\n\r\n" + *why,
                                 MsgBox::Critical, "Configuration not saved !");
            return;
        }
}

} // namespace corvane
