#include "app/PasswordHint.h"

#include "app/ConfigLock.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/PasswordHash.h"
#include "platform/controls/ControlSet.h"

#include <cctype>

namespace corvane {

bool configPasswordIsDefault(const ControlSet& main) {
    const Control* c = main.find("INP_PASS_CH");
    if (!c || c->text().empty())
        return true;
    return storesPublicWord(c->text(), ConfigLock::DefaultPassword);
}

std::optional<std::string> defaultPasswordShown(const ControlSet& main) {
    if (!configPasswordIsDefault(main))
        return std::nullopt;
    std::string shown = ConfigLock::DefaultPassword;
    for (char& ch : shown)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return shown;
}

bool typedWordMatches(const std::string& typed, const std::string& stored, const char* publicWord) {
    if (storesPublicWord(stored, publicWord))
        return upperCaseAnsi(typed) == upperCaseAnsi(publicWord);
    return verifyPassword(typed, stored);
}

bool isExitWord(const ControlSet& main, const std::string& typed) {
    const Control* c = main.find("INP_PASS_CH_END");
    if (!c || typed.empty())
        return false;
    std::string stored = c->text();
    if (!isPasswordHash(stored))
        stored = trimBlanks(stored);
    return typedWordMatches(typed, stored, kDefaultExitWord);
}

std::optional<std::string> defaultExitWordShown(const ControlSet& main) {
    const Control* c = main.find("INP_PASS_CH_END");
    if (!c)
        return std::nullopt;
    const std::string stored = isPasswordHash(c->text()) ? c->text() : trimBlanks(c->text());
    if (!storesPublicWord(stored, kDefaultExitWord))
        return std::nullopt;
    return std::string(kDefaultExitWord);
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
