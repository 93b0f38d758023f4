#pragma once
// The password editor (the hot area B_PASSWORD_EDIT of the unlocked window): asks for a new
// configuration password, then for a new exit password, and refuses an exit password that equals
// or begins a word that unlocks (the exit test runs at every keystroke, so such a word would end
// the program as it is typed). The passwords are never shown, so no answer is pre-filled; an
// empty answer keeps the password in force.
//
// The checks against stored hashes take tens of milliseconds each, and the exit password in force
// is checked against every beginning of the words that unlock: they run on a worker thread, never
// on the window thread, whose loop stays free between the questions (scans wait meanwhile, the
// dialog mark held from the first question to the last answer). Each step goes on from the
// worker's result, posted back to the window thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

class Dialogs;
class MainControls;

class PasswordEditor {
public:
    PasswordEditor(MainControls& controls, Dialogs& dialogs, const std::string& masterWord,
                   std::function<void()> savePasswords);
    ~PasswordEditor();
    PasswordEditor(const PasswordEditor&) = delete;
    PasswordEditor& operator=(const PasswordEditor&) = delete;

    // Starts the questions; nothing while an earlier run still goes on.
    void start();
    // Whether a run goes on (a question open or a check on the worker).
    bool busy() const { return m_run != nullptr; }

    // What the exit answer is checked against, all of it plain data (the worker reads nothing of
    // the controls).
    struct Words {
        std::string stored; // the configuration password in force (a hash, or an older plain value)
        std::string known;  // that password in plain, where known
        bool isKnown = false;
        std::vector<std::string> otherPlain;  // the other words that unlock, held in plain
        std::vector<std::string> otherHashed; // those held only as a hash (checked for equality)
        std::string keptExit;                 // the exit password in force
        std::string keptExitWord;             // the exit password in plain where it holds its default word
    };
    // Why the exit answer (empty: keep the one in force) is refused; null when it is not. Runs
    // derivations: the worker calls it.
    static const char* refusal(const Words& words, const std::string& answer);

private:
    struct Run;
    void askConfiguration();
    void configurationChecked(const std::string& config, const std::string& hash, bool boxIsConfig);
    void askExit();
    void checkExit(const std::string& answer);
    void exitChecked(const std::string& answer, const char* message);
    void askKnown(const std::string& answer);
    void saveExit(const std::string& hash);
    void finish();
    std::string ask(const std::string& prompt);
    // Runs work on the worker thread, then then() on this thread with its result, unless this
    // editor has gone meanwhile.
    void offThread(std::function<void()> work, std::function<void()> then);

    MainControls& m_controls;
    Dialogs& m_dialogs;
    std::string m_masterWord;
    std::function<void()> m_savePasswords;
    std::unique_ptr<Run> m_run;
    // False once this editor has gone: a result posted back then is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane
