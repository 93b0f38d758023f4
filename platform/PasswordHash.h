#pragma once
// Stored passwords: a salted PBKDF2-SHA256 hash in one printable line,
//   $pbkdf2-sha256$<rounds>$<salt, base64>$<hash, base64>
// derived by OpenSSL. The rounds are written in each hash, so a hash of an older version (fewer
// rounds) still verifies; needsRehash tells it, and whoever learns its word then (the word typed
// and matched) stores a new hash in its place, which the next save writes.
// Passwords are compared without regard to letter case (as the password box compares its
// upper-cased text), so the hash is taken of the upper-case form. A stored value that is not
// such a hash is a plain password of an older file; it still verifies, and the next save should
// store hashPassword(value) in its place. A value that begins with the hash's mark but cannot be
// read as one (more rounds than the bound, a damaged line, a newer kind) is never taken as a plain
// password: nothing matches it, and it is never hashed as a word.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The rounds a new hash takes: one check costs tens of milliseconds, so the password box checks
// its words when typing pauses, not at every key.
int passwordHashRounds();
// How many derivations (hashes made or checked) the process has run so far: a step that must not
// stall on one is told by the count staying the same. Derivations run on the password worker
// (app/PasswordWorker), never on the window thread.
std::uint64_t passwordDerivations();
// The same, of the calling thread alone: the window thread's own count tells whether a step ran a
// derivation there rather than on a worker.
std::uint64_t passwordDerivationsOnThisThread();

// A new hash of the password (a fresh random salt each time).
std::string hashPassword(std::string_view plain);
// True when the typed text matches the stored value: a hash made by hashPassword (of any round
// count within the bound), or a legacy plain value (compared upper-cased). An empty stored value
// never matches.
bool verifyPassword(std::string_view plain, std::string_view stored);
// True when the stored value is a well-formed hash as made by hashPassword.
bool isPasswordHash(std::string_view stored);
// The rounds of a stored hash; 0 for anything that is not a hash this version reads.
int passwordHashRoundsOf(std::string_view stored);
// True when the stored value begins with the hash's mark but is not a hash this version reads:
// no typed text matches it, and it stays as it is (never hashed as a plain word).
bool isUnreadablePasswordHash(std::string_view stored);
// True when the stored value is a plain password (of an older file): neither a hash nor an
// unreadable one. An empty value is not.
bool isPlainPassword(std::string_view stored);
// True when the stored value should be hashed anew once its word is known: a plain value, or a
// hash of fewer rounds than a new one takes. An empty value never.
bool needsRehash(std::string_view stored);

// Whether the stored value holds a word that is no secret (the built-in defaults, which the
// hint and the help name while they are in force). The answer is remembered for that stored
// value: the hint, the help and every check of the password box ask it again and again of the
// same values, and a derivation each time would cost as much as the checks themselves. Never
// ask it of a word that is a secret. It derives when the answer is not known yet: the window
// thread asks knownPublicWord instead, and has the password worker learn what it lacks.
bool storesPublicWord(std::string_view stored, std::string_view publicWord);
// The same without a derivation: the answer where it needs none (a plain, empty or unreadable
// value) or is remembered; nothing where only a derivation can tell.
std::optional<bool> knownPublicWord(std::string_view stored, std::string_view publicWord);
// Remembers what a derivation on a worker found: whether the stored hash holds the public word.
void rememberPublicWord(std::string_view stored, std::string_view publicWord, bool holds);
// A new hash of a word that is no secret (a default), known from the start to hold it: asking
// storesPublicWord of it costs nothing.
std::string hashPublicWord(std::string_view publicWord);
// Tells storesPublicWord what a hash just made of a known word holds (compared as words, without
// a derivation), so asking it of that hash costs nothing. Only the window thread asks it.
void rememberHashedWord(std::string_view hash, std::string_view plain, std::string_view publicWord);

} // namespace corvane
