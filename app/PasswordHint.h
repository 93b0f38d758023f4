#pragma once
// What the password hint says (PIC_PASSWORD, and the help window's lines about the lock): how to
// open the configuration, and the default configuration password written out only while the
// configuration password in force is still that default; the same for the exit word. Once the
// user has set their own, neither shows it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ControlSet;

// True while INP_PASS_CH still holds the default configuration password (or is empty, which the
// lock replaces by the default). Told from what is known without a derivation: a stored hash not
// known yet to hold the default counts as a word of this computer (never shown) until the password
// worker has learned it (learnDefaultWords).
bool configPasswordIsDefault(const ControlSet& main);

// The default configuration password as the hint writes it (lower case), while it is in force;
// nothing once the user has set their own.
std::optional<std::string> defaultPasswordShown(const ControlSet& main);

// The default exit word.
constexpr const char* kDefaultExitWord = "QOX";

// The default exit word while it is the exit word in force; nothing once it has been changed
// (any cashier can open help: a word set for this computer is never shown).
std::optional<std::string> defaultExitWordShown(const ControlSet& main);

// Has the password worker learn whether the stored configuration and exit passwords hold their
// default words, where that is not known yet; then() runs on the window thread once it is, unless
// *alive has turned false. False (and then() is not run) when everything is known already.
bool learnDefaultWords(const ControlSet& main, std::shared_ptr<bool> alive, std::function<void()> then);

struct PasswordHint {
    std::vector<std::string> lines; // the last one is the password when showsPassword
    bool showsPassword = false;
};
PasswordHint passwordHint(const ControlSet& main);

} // namespace corvane
