/*
 * Decides whether the lock's default words may be shown, judging only from what is already known
 * about the stored passwords. Nothing here derives a hash. learnDefaultWords has the shared
 * password worker find out what is not yet known, and after its continuation runs, the shown-word
 * functions can answer.
 */
#include "app/PasswordHint.h"

#include "app/ConfigLock.h"
#include "app/LockWords.h"
#include "app/PasswordWorker.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/PasswordHash.h"
#include "platform/controls/ControlSet.h"

#include <cctype>
#include <utility>

namespace corvane {

bool configPasswordIsDefault(const ControlSet& main) {
    const Control* c = main.find("INP_PASS_CH");
    if (!c || c->text().empty())
        return true;
    // If it is not yet known whether the stored value holds the default, it is treated as the
    // user's own word and never shown.
    return knownPublicWord(c->text(), ConfigLock::DefaultPassword).value_or(false);
}

std::optional<std::string> defaultPasswordShown(const ControlSet& main) {
    if (!configPasswordIsDefault(main))
        return std::nullopt;
    std::string shown = ConfigLock::DefaultPassword;
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (char& ch : shown)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return shown;
}

namespace {

// The stored exit word as it is compared: an older plain value trimmed.
std::string storedExitWord(const ControlSet& main) {
    const Control* c = main.find("INP_PASS_CH_END");
    if (!c)
        return {};
    return isPasswordHash(c->text()) ? c->text() : trimBlanks(c->text());
}

} // namespace

std::optional<std::string> defaultExitWordShown(const ControlSet& main) {
    // Without the exit field there is nothing to show, even though an empty stored word would
    // still be checked below.
    if (!main.find("INP_PASS_CH_END"))
        return std::nullopt;
    if (!knownPublicWord(storedExitWord(main), kDefaultExitWord).value_or(false))
        return std::nullopt;
    return std::string(kDefaultExitWord);
}

bool learnDefaultWords(const ControlSet& main, std::shared_ptr<bool> alive, std::function<void()> then) {
    WordCheck check;
    const Control* config = main.find("INP_PASS_CH");
    // Only the stored-value-and-word pairs whose answer is not yet known are queued for the
    // worker.
    for (const auto& [stored, word] :
         {std::pair<std::string, const char*>{config ? config->text() : std::string(), ConfigLock::DefaultPassword},
          {storedExitWord(main), kDefaultExitWord}})
        if (!knownPublicWord(stored, word))
            check.publicWords.emplace_back(stored, word);
    if (!check.needsWorker())
        return false;
    // The work lambda and the continuation share one job: the worker fills in the results, and the
    // window thread records them.
    auto job = std::make_shared<WordCheck>(std::move(check));
    // A job from this asker that is still waiting is replaced, so repeated calls leave only the
    // latest check queued.
    runOffThread(
        "hint", std::move(alive), [job] { job->run(); },
        [job, then = std::move(then)] {
            job->rememberPublicWords();
            then();
        });
    return true;
}

PasswordHint passwordHint(const ControlSet& main) {
    PasswordHint hint;
    hint.lines.push_back("To open the configuration, type the password in the password field (left).");
    if (const std::optional<std::string> shown = defaultPasswordShown(main)) {
        hint.lines.push_back("Password: " + *shown);
        hint.showsPassword = true;
    } else {
        hint.lines.push_back("Use the configuration password set for this computer.");
    }
    return hint;
}

} // namespace corvane
