#pragma once
// Stored passwords: a salted PBKDF2-SHA256 hash in one printable line,
//   $pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
// Passwords are compared without regard to letter case (as the password box compares its
// upper-cased text), so the hash is taken of the upper-case form. A stored value that is not
// such a hash is a plain password of an older file; it still verifies, and the next save should
// store hashPassword(value) in its place.
#include <string>
#include <string_view>

namespace corvane {

// A new hash of the password (a fresh random salt each time).
std::string hashPassword(std::string_view plain);
// True when the typed text matches the stored value: a hash made by hashPassword, or a legacy
// plain value (compared upper-cased). An empty stored value never matches.
bool verifyPassword(std::string_view plain, std::string_view stored);
// True when the stored value is a well-formed hash as made by hashPassword.
bool isPasswordHash(std::string_view stored);

} // namespace corvane
