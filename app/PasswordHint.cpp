#include "app/PasswordHint.h"

#include "app/ConfigLock.h"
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

PasswordHint passwordHint(const ControlSet& main) {
    PasswordHint hint;
    hint.lines.push_back("To open the configuration, type the password in the password field (left).");
    if (configPasswordIsDefault(main)) {
        std::string shown = ConfigLock::DefaultPassword;
        for (char& ch : shown)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        hint.lines.push_back("Password: " + shown);
        hint.showsPassword = true;
    } else {
        hint.lines.push_back("Use the configuration password set for this computer.");
    }
    return hint;
}

} // namespace corvane
