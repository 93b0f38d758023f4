#pragma once
// The stored words the password box's text is compared with (the built-in password while it is
// the configuration password in force, the configuration password, the installation's master word,
// the exit password), and the check of a typed text against them in two halves: what needs a
// derivation is gathered as plain data (a WordCheck) for the password worker, and the answer is
// read on the window thread from what the worker found, with no derivation there.
#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class ControlSet;

// A typed text against stored hashes: asked on the window thread, answered on the worker.
struct WordCheck {
    std::string typed;
    std::vector<std::string> hashes; // the typed text is checked against each
    // Of those, the ones of fewer rounds than a new hash takes: hashed anew with the typed text
    // where it matches, for the next save to store.
    std::vector<std::string> renew;
    // Stored hashes not known yet to hold (or not) their public word: (stored, word).
    std::vector<std::pair<std::string, std::string>> publicWords;

    std::map<std::string, bool> matches;
    std::map<std::string, std::string> renewed; // stored hash -> its new hash
    std::map<std::pair<std::string, std::string>, bool> holds;
    bool complete = false; // every question answered (false: stopped early)

    bool needsWorker() const { return !hashes.empty() || !publicWords.empty(); }
    // On the worker: the derivations, in order; stops before the next one once *stop is set.
    void run(const std::atomic<bool>* stop = nullptr);
    // On the window thread: remembers the public words found (platform/PasswordHash).
    void rememberPublicWords() const;
    // Takes in what an earlier check of the same text found (this one's answers stand).
    void merge(const WordCheck& earlier);
};

struct LockWords {
    std::string builtIn; // AFF_PASSWORD
    std::string config;  // INP_PASS_CH
    std::string master;  // the installation's master word
    std::string exit;    // INP_PASS_CH_END (trimmed where it is an older plain value)

    static LockWords of(const ControlSet& main, const std::string& masterWord);

    // What must be derived before the text can be told (nothing where every word it meets is
    // plain or a known public word, or was answered in `known` for the same text). exitToo: the
    // exit password is asked too.
    WordCheck questions(const std::string& typed, bool exitToo, const WordCheck* known) const;
    // Whether the text unlocks / is the exit password, from what is known and what `found` holds:
    // no derivation (a hash nothing tells of matches nothing).
    bool unlocks(const std::string& typed, const WordCheck* found) const;
    bool exits(const std::string& typed, const WordCheck* found) const;

private:
    bool matches(const std::string& typed, const std::string& stored, const char* publicWord,
                 const WordCheck* found) const;
};

} // namespace corvane
