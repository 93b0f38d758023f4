#pragma once
// What the password hint says (PIC_PASSWORD, and the help window's lines about the lock): how to
// open the configuration, and the default configuration password written out only while the
// configuration password in force is still that default; the same for the exit word. Once the
// user has set their own, neither shows it.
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

// The default exit word.
constexpr const char* kDefaultExitWord = "QOX";

// Whether a typed text matches a stored password whose default is publicWord: compared as that
// word, without a derivation, while the stored value is known to hold it (platform/PasswordHash
// storesPublicWord); else checked against the hash.
bool typedWordMatches(const std::string& typed, const std::string& stored, const char* publicWord);

// True when the typed text is the exit word in force (INP_PASS_CH_END: a hash, or a plain word of
// an older file, compared trimmed); an empty text or an empty exit word never is.
bool isExitWord(const ControlSet& main, const std::string& typed);

// The default exit word while it is the exit word in force; nothing once it has been changed
// (any cashier can open help: a word set for this computer is never shown).
std::optional<std::string> defaultExitWordShown(const ControlSet& main);

struct PasswordHint {
    std::vector<std::string> lines; // the last one is the password when showsPassword
    bool showsPassword = false;
};
PasswordHint passwordHint(const ControlSet& main);

} // namespace corvane
