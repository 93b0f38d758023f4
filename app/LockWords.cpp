#include "app/LockWords.h"

#include "app/ConfigLock.h"
#include "app/PasswordHint.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/PasswordHash.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>
#include <optional>

namespace corvane {

void WordCheck::run(const std::atomic<bool>* stop) {
    auto stopped = [stop] { return stop && stop->load(); };
    for (const auto& [stored, word] : publicWords) {
        if (stopped())
            return;
        holds[{stored, word}] = verifyPassword(word, stored);
    }
    for (const std::string& stored : hashes) {
        if (stopped())
            return;
        const bool match = verifyPassword(typed, stored);
        matches[stored] = match;
        if (match && std::find(renew.begin(), renew.end(), stored) != renew.end())
            renewed[stored] = hashPassword(typed);
    }
    complete = true;
}

void WordCheck::rememberPublicWords() const {
    for (const auto& [pair, holdsWord] : holds)
        rememberPublicWord(pair.first, pair.second, holdsWord);
}

void WordCheck::merge(const WordCheck& earlier) {
    matches.insert(earlier.matches.begin(), earlier.matches.end());
    renewed.insert(earlier.renewed.begin(), earlier.renewed.end());
    holds.insert(earlier.holds.begin(), earlier.holds.end());
}

LockWords LockWords::of(const ControlSet& main, const std::string& masterWord) {
    LockWords w;
    w.builtIn = main.text("AFF_PASSWORD");
    w.config = main.text("INP_PASS_CH");
    w.master = masterWord;
    w.exit = main.text("INP_PASS_CH_END");
    if (isPlainPassword(w.exit))
        w.exit = trimBlanks(w.exit);
    return w;
}

WordCheck LockWords::questions(const std::string& typed, bool exitToo, const WordCheck* known) const {
    WordCheck check;
    check.typed = typed;
    const bool sameText = known && known->complete && known->typed == typed;
    // Whether the built-in password still opens depends on the configuration password holding
    // it: asked only where the text may be the built-in password (always where that is a hash
    // nothing is known of).
    const bool builtInCheap =
        !isPasswordHash(builtIn) || knownPublicWord(builtIn, ConfigLock::DefaultPassword).value_or(false);
    const bool mayBeBuiltIn = !builtInCheap || matches(typed, builtIn, ConfigLock::DefaultPassword, nullptr);
    if (mayBeBuiltIn && !knownPublicWord(config, ConfigLock::DefaultPassword) &&
        !(sameText && known->holds.count({config, ConfigLock::DefaultPassword})))
        check.publicWords.emplace_back(config, ConfigLock::DefaultPassword);
    struct Word {
        const std::string& stored;
        const char* publicWord;
        bool renewable; // held in a control the next save writes
    };
    std::vector<Word> words{{builtIn, ConfigLock::DefaultPassword, true},
                            {config, ConfigLock::DefaultPassword, true},
                            {master, ConfigLock::DefaultMasterWord, false}};
    if (exitToo)
        words.push_back({exit, kDefaultExitWord, true});
    for (const Word& w : words) {
        if (!isPasswordHash(w.stored) || knownPublicWord(w.stored, w.publicWord).value_or(false))
            continue;
        if (sameText && known->matches.count(w.stored))
            continue;
        if (std::find(check.hashes.begin(), check.hashes.end(), w.stored) != check.hashes.end())
            continue;
        check.hashes.push_back(w.stored);
        if (w.renewable && needsRehash(w.stored))
            check.renew.push_back(w.stored);
    }
    return check;
}

bool LockWords::matches(const std::string& typed, const std::string& stored, const char* publicWord,
                        const WordCheck* found) const {
    // A plain value (or an empty or unreadable one) is compared without a derivation.
    if (!isPasswordHash(stored))
        return verifyPassword(typed, stored);
    if (knownPublicWord(stored, publicWord).value_or(false))
        return upperCaseAnsi(typed) == upperCaseAnsi(publicWord);
    if (found && found->typed == typed)
        if (const auto it = found->matches.find(stored); it != found->matches.end())
            return it->second;
    return false;
}

// The built-in password (AFF_PASSWORD, the same in every installation) opens the configuration
// only while it is the configuration password in force: once the user set their own, only that
// one and the installation's master word unlock.
bool LockWords::unlocks(const std::string& typed, const WordCheck* found) const {
    std::optional<bool> configIsDefault =
        config.empty() ? std::optional<bool>(true) : knownPublicWord(config, ConfigLock::DefaultPassword);
    if (!configIsDefault && found)
        if (const auto it = found->holds.find({config, ConfigLock::DefaultPassword}); it != found->holds.end())
            configIsDefault = it->second;
    return (configIsDefault.value_or(false) && matches(typed, builtIn, ConfigLock::DefaultPassword, found)) ||
           matches(typed, config, ConfigLock::DefaultPassword, found) ||
           matches(typed, master, ConfigLock::DefaultMasterWord, found);
}

// An empty box never ends the program, whatever the stored exit password.
bool LockWords::exits(const std::string& typed, const WordCheck* found) const {
    return !typed.empty() && matches(typed, exit, kDefaultExitWord, found);
}

} // namespace corvane
