#include "app/PasswordHint.h"

#include "app/ConfigLock.h"
#include "pipeline/TextHelpers.h"
#include "platform/ControlSet.h"
#include "platform/PasswordHash.h"

#include <cctype>

namespace corvane {

bool configPasswordIsDefault(const ControlSet& main) {
    const Control* c = main.find("INP_PASS_CH");
    if (!c || c->text().empty())
        return true;
    return verifyPassword(ConfigLock::DefaultPassword, c->text());
}

std::optional<std::string> defaultPasswordShown(const ControlSet& main) {
    if (!configPasswordIsDefault(main))
        return std::nullopt;
    std::string shown = ConfigLock::DefaultPassword;
    for (char& ch : shown)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return shown;
}

bool isExitWord(const ControlSet& main, const std::string& typed) {
    const Control* c = main.find("INP_PASS_CH_END");
    if (!c || typed.empty())
        return false;
    std::string stored = c->text();
    if (!isPasswordHash(stored))
        stored = trimBlanks(stored);
    return verifyPassword(typed, stored);
}

std::optional<std::string> defaultExitWordShown(const ControlSet& main) {
    if (!isExitWord(main, kDefaultExitWord))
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
