#pragma once
// What the password hint says (PIC_PASSWORD, and the help window's line about the lock): how to
// open the configuration, and the default configuration password written out only while the
// configuration password in force is still that default. Once the user has set their own, the
// hint shows no password.
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ControlSet;

// True while INP_PASS_CH still holds the default configuration password (or is empty, which the
// lock replaces by the default).
bool configPasswordIsDefault(const ControlSet& main);

// The default configuration password as the hint writes it (lower case), while it is in force;
// nothing once the user has set their own.
std::optional<std::string> defaultPasswordShown(const ControlSet& main);

struct PasswordHint {
    std::vector<std::string> lines; // the last one is the password when showsPassword
    bool showsPassword = false;
};
PasswordHint passwordHint(const ControlSet& main);

} // namespace corvane
