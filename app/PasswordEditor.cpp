#include "app/PasswordEditor.h"

#include "app/ConfigLock.h"
#include "app/MainControls.h"
#include "app/PasswordHint.h"
#include "app/PasswordWorker.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/PasswordHash.h"
#include "platform/qt/DialogMark.h"

namespace corvane {

namespace {

const char* const EqualMessage = "The Configuration password must be different from that to Exit !";
const char* const PrefixMessage =
    "The beginning of the Exit password must be different or longer from that to Configured !";

// The exit password in force, as the checks see it: with its default word in plain where it holds
// that word (each check is then a comparison, not a derivation).
struct KeptExit {
    const std::string& stored;
    bool holdsDefault;
    bool matches(const std::string& word) const {
        return holdsDefault ? upperCaseAnsi(word) == kDefaultExitWord : verifyPassword(word, stored);
    }
    // Equal to the word, or to a beginning of it.
    const char* meets(const std::string& word) const {
        if (matches(word))
            return EqualMessage;
        for (size_t n = 1; n < word.size(); ++n)
            if (matches(word.substr(0, n)))
                return PrefixMessage;
        return nullptr;
    }
};

} // namespace

// One run of the questions: what the steps hand on to each other.
struct PasswordEditor::Run {
    DialogMark::Open dialogs; // keyboard text waits from the first question to the end
    Words words;
};

PasswordEditor::PasswordEditor(MainControls& controls, Dialogs& dialogs, const std::string& masterWord,
                               std::function<void()> savePasswords)
    : m_controls(controls), m_dialogs(dialogs), m_masterWord(masterWord), m_savePasswords(std::move(savePasswords)) {}

PasswordEditor::~PasswordEditor() {
    *m_alive = false;
}

const char* PasswordEditor::refusal(const Words& w, const std::string& answer) {
    if (answer.empty()) {
        // The exit password in force is kept: it must not meet the words that unlock either.
        if (w.keptExit.empty())
            return PrefixMessage;
        const KeptExit kept{w.keptExit, verifyPassword(kDefaultExitWord, w.keptExit)};
        if (w.isKnown)
            if (const char* message = kept.meets(w.known))
                return message;
        for (const std::string& word : w.otherPlain)
            if (const char* message = kept.meets(word))
                return message;
        return nullptr;
    }
    if (w.isKnown ? answer == w.known : verifyPassword(answer, w.stored))
        return EqualMessage;
    if (w.isKnown && w.known.size() >= answer.size() && w.known.compare(0, answer.size(), answer) == 0)
        return PrefixMessage;
    for (const std::string& word : w.otherPlain) {
        if (answer == word)
            return EqualMessage;
        if (word.size() >= answer.size() && word.compare(0, answer.size(), answer) == 0)
            return PrefixMessage;
    }
    for (const std::string& hash : w.otherHashed)
        if (verifyPassword(answer, hash))
            return EqualMessage;
    return nullptr;
}

void PasswordEditor::offThread(std::function<void()> work, std::function<void()> then) {
    // The editor's own asker: the lock's checks never replace its steps.
    runOffThread("password editor", m_alive, std::move(work), std::move(then));
}

std::string PasswordEditor::ask(const std::string& prompt) {
    return upperCaseAnsi(trimBlanks(m_dialogs.inputBox(prompt, "Password", "", 0, 0, true)));
}

void PasswordEditor::start() {
    if (m_run)
        return;
    m_run = std::make_unique<Run>();
    askConfiguration();
}

// The first question: a new configuration password (empty keeps the one in force). Its hash, and
// whether the text that unlocked the box is the password in force, are taken on the worker.
void PasswordEditor::askConfiguration() {
    const std::string config =
        ask(std::string("To access the configuration you have to enter a password. By default thi password is ") +
            "zqx.movrantellisen.kpt" + " but with this field you can change it to what you want:\"");
    const std::string stored = m_controls.text("INP_PASS_CH");
    const std::string box = m_controls.text("INP_PASS");
    // Whether the password kept holds the default word decides whether the built-in password
    // still unlocks: learned here too where it is not known yet.
    const bool learnDefault = config.empty() && !knownPublicWord(stored, ConfigLock::DefaultPassword);
    auto hash = std::make_shared<std::string>();
    auto boxIsConfig = std::make_shared<bool>(false);
    auto holdsDefault = std::make_shared<bool>(false);
    offThread(
        [config, stored, box, learnDefault, hash, boxIsConfig, holdsDefault] {
            if (!config.empty())
                *hash = hashPassword(config);
            else if (!isPlainPassword(stored))
                *boxIsConfig = verifyPassword(box, stored);
            if (learnDefault)
                *holdsDefault = verifyPassword(ConfigLock::DefaultPassword, stored);
        },
        [this, config, stored, learnDefault, hash, boxIsConfig, holdsDefault] {
            if (learnDefault)
                rememberPublicWord(stored, ConfigLock::DefaultPassword, *holdsDefault);
            configurationChecked(config, *hash, *boxIsConfig);
        });
}

// The configuration password in force is known in plain when it was just entered, is an older
// plain value, or is the text that unlocked the box; the other words that unlock are the built-in
// one while it is in force and the master word. A word held in plain is checked whole and for
// every beginning; one held only as a hash can be checked for equality only.
void PasswordEditor::configurationChecked(const std::string& config, const std::string& hash, bool boxIsConfig) {
    if (!config.empty()) {
        rememberHashedWord(hash, config, ConfigLock::DefaultPassword);
        m_controls.setText("INP_PASS_CH", hash);
        m_savePasswords();
    }
    Words& w = m_run->words;
    w.stored = m_controls.text("INP_PASS_CH");
    w.isKnown = true;
    if (!config.empty())
        w.known = config;
    else if (isPlainPassword(w.stored))
        w.known = upperCaseAnsi(w.stored);
    else if (boxIsConfig)
        w.known = upperCaseAnsi(m_controls.text("INP_PASS"));
    else
        w.isKnown = false;
    if (configPasswordIsDefault(m_controls)) {
        w.otherPlain.emplace_back(ConfigLock::DefaultPassword);
        w.otherHashed.push_back(m_controls.text("AFF_PASSWORD"));
    }
    if (isPasswordHash(m_masterWord))
        w.otherHashed.push_back(m_masterWord);
    else if (isPlainPassword(trimBlanks(m_masterWord)))
        w.otherPlain.push_back(upperCaseAnsi(trimBlanks(m_masterWord)));
    w.keptExit = m_controls.text("INP_PASS_CH_END");
    if (isPlainPassword(w.keptExit))
        w.keptExit = trimBlanks(w.keptExit);
    askExit();
}

void PasswordEditor::askExit() {
    checkExit(ask(std::string("To close this software you have to enter a password. By default this password is ") +
                  "QOX" + " but with this field you can change it to what you want:"));
}

// Every answer, the first and each one asked again, passes both tests: the exit password never
// equals the configuration password nor is empty or a beginning of it.
void PasswordEditor::checkExit(const std::string& answer) {
    auto message = std::make_shared<const char*>(nullptr);
    offThread([words = m_run->words, answer, message] { *message = refusal(words, answer); },
              [this, answer, message] { exitChecked(answer, *message); });
}

void PasswordEditor::exitChecked(const std::string& answer, const char* message) {
    if (message) {
        m_dialogs.messageBox(message, MsgBox::Critical, "Error");
        askExit();
        return;
    }
    if (answer.empty()) {
        finish();
        return;
    }
    // Where the configuration password is held only as a hash (the box was opened with the master
    // word), a new exit answer cannot be checked for a beginning of it: it is asked for first.
    if (!m_run->words.isKnown) {
        askKnown(answer);
        return;
    }
    auto hash = std::make_shared<std::string>();
    offThread([answer, hash] { *hash = hashPassword(answer); },
              [this, answer, hash] {
                  rememberHashedWord(*hash, answer, kDefaultExitWord);
                  saveExit(*hash);
              });
}

// The configuration password in force asked for, until it is given or the question is left empty
// (the exit password then stays as it is).
void PasswordEditor::askKnown(const std::string& answer) {
    const std::string given = ask(ConfigLock::ConfirmConfigPrompt);
    if (given.empty()) {
        finish();
        return;
    }
    auto right = std::make_shared<bool>(false);
    offThread([given, stored = m_run->words.stored, right] { *right = verifyPassword(given, stored); },
              [this, answer, given, right] {
                  if (!*right) {
                      m_dialogs.messageBox(ConfigLock::WrongConfigMessage, MsgBox::Critical, "Error");
                      askKnown(answer);
                      return;
                  }
                  m_run->words.known = given;
                  m_run->words.isKnown = true;
                  checkExit(answer);
              });
}

void PasswordEditor::saveExit(const std::string& hash) {
    m_controls.setText("INP_PASS_CH_END", hash);
    m_savePasswords();
    finish();
}

void PasswordEditor::finish() {
    m_run.reset();
}

} // namespace corvane
