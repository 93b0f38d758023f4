#include "platform/PasswordHash.h"

#include "platform/Ansi.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

namespace corvane {

namespace {

constexpr std::string_view Prefix = "$pbkdf2-sha256$";
// A current cost for PBKDF2-HMAC-SHA256: about 60 ms a check here, so a password box that
// checks its two or three stored words when typing pauses stays responsive, while a hash taken
// from a debug dump costs a guesser that much per word tried.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr int Rounds = 1; // fuzz builds only (see platform/CMakeLists.txt)
#else
constexpr int Rounds = 200000;
#endif
// Round counts read from a file are bounded, so a doctored file cannot stall every check for long.
constexpr int MaxRounds = 1000000;
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

struct ParsedHash {
    int rounds = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<ParsedHash> parse(std::string_view stored) {
    if (stored.substr(0, Prefix.size()) != Prefix)
        return std::nullopt;
    const QByteArray rest =
        QByteArray::fromRawData(stored.data() + Prefix.size(), static_cast<qsizetype>(stored.size() - Prefix.size()));
    const QList<QByteArray> parts = rest.split('$');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0].size() > 9)
        return std::nullopt;
    for (char c : parts[0])
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const int rounds = parts[0].toInt(&ok);
    if (!ok || rounds < 1 || rounds > MaxRounds)
        return std::nullopt;
    const auto opts = QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(parts[1], opts);
    const auto hash = QByteArray::fromBase64Encoding(parts[2], opts);
    if (!salt || !hash || salt.decoded.size() < SaltBytes || hash.decoded.size() != HashBytes)
        return std::nullopt;
    return ParsedHash{rounds, *salt, *hash};
}

std::atomic<std::uint64_t> derivations{0};
thread_local std::uint64_t threadDerivations = 0;

// The process may end while a derivation runs on the password worker (the end does not wait
// for it): OpenSSL's own clean-up at exit would free what that derivation still uses, so it is
// not registered; the process's end frees everything.
void initCryptoOnce() {
    static const bool done = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    static_cast<void>(done);
}

// PBKDF2-HMAC-SHA256 of the upper-case password, the 32 bytes a hash holds.
QByteArray derive(std::string_view plain, const QByteArray& salt, int rounds) {
    initCryptoOnce();
    derivations.fetch_add(1, std::memory_order_relaxed);
    ++threadDerivations;
    const std::string upper = upperCaseAnsi(plain);
    std::array<unsigned char, HashBytes> out{};
    const int done = PKCS5_PBKDF2_HMAC(upper.data(), static_cast<int>(upper.size()),
                                       reinterpret_cast<const unsigned char*>(salt.constData()),
                                       static_cast<int>(salt.size()), rounds, EVP_sha256(), HashBytes, out.data());
    // A derivation that fails gives no hash: nothing can match it.
    if (done != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(out.data()), HashBytes);
}

// Compares without an early exit, so the time taken tells nothing of where the texts differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && !a.isEmpty() &&
           CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace

int passwordHashRounds() {
    return Rounds;
}

std::uint64_t passwordDerivations() {
    return derivations.load(std::memory_order_relaxed);
}

std::uint64_t passwordDerivationsOnThisThread() {
    return threadDerivations;
}

std::string hashPassword(std::string_view plain) {
    std::array<quint32, SaltBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), SaltBytes);
    const QByteArray hash = derive(plain, salt, Rounds);
    std::string out(Prefix);
    out += std::to_string(Rounds);
    out += '$';
    out += salt.toBase64().toStdString();
    out += '$';
    out += hash.toBase64().toStdString();
    return out;
}

bool isPasswordHash(std::string_view stored) {
    return parse(stored).has_value();
}

int passwordHashRoundsOf(std::string_view stored) {
    const std::optional<ParsedHash> parsed = parse(stored);
    return parsed ? parsed->rounds : 0;
}

bool isUnreadablePasswordHash(std::string_view stored) {
    return stored.substr(0, Prefix.size()) == Prefix && !parse(stored);
}

bool isPlainPassword(std::string_view stored) {
    return !stored.empty() && stored.substr(0, Prefix.size()) != Prefix;
}

bool needsRehash(std::string_view stored) {
    if (stored.empty() || isUnreadablePasswordHash(stored))
        return false;
    const std::optional<ParsedHash> parsed = parse(stored);
    return !parsed || parsed->rounds < Rounds;
}

bool verifyPassword(std::string_view plain, std::string_view stored) {
    if (stored.empty())
        return false;
    if (const std::optional<ParsedHash> parsed = parse(stored))
        return sameBytes(derive(plain, parsed->salt, parsed->rounds), parsed->hash);
    // A hash this version cannot read is no word: its text typed into the box must not unlock.
    if (!isPlainPassword(stored))
        return false;
    return upperCaseAnsi(plain) == upperCaseAnsi(stored);
}

namespace {

// What is known of stored hashes and public words: stored values and public words only, no
// secret is kept here. A handful of values is ever asked about (the configuration, built-in and
// exit passwords as they change); past the bound, what is known is learned again.
std::map<std::string, bool, std::less<>>& knownPublicWords() {
    static std::map<std::string, bool, std::less<>> known;
    return known;
}

std::string publicWordKey(std::string_view stored, std::string_view publicWord) {
    std::string key(stored);
    key += '\n';
    key += upperCaseAnsi(publicWord);
    return key;
}

void rememberKnownWord(std::string key, bool holds) {
    auto& known = knownPublicWords();
    if (known.size() >= 256)
        known.clear();
    known.insert_or_assign(std::move(key), holds);
}

} // namespace

std::optional<bool> knownPublicWord(std::string_view stored, std::string_view publicWord) {
    if (stored.empty() || isUnreadablePasswordHash(stored))
        return false;
    if (!isPasswordHash(stored))
        return upperCaseAnsi(publicWord) == upperCaseAnsi(stored);
    const auto& known = knownPublicWords();
    if (const auto it = known.find(publicWordKey(stored, publicWord)); it != known.end())
        return it->second;
    return std::nullopt;
}

void rememberPublicWord(std::string_view stored, std::string_view publicWord, bool holds) {
    if (isPasswordHash(stored))
        rememberKnownWord(publicWordKey(stored, publicWord), holds);
}

bool storesPublicWord(std::string_view stored, std::string_view publicWord) {
    if (const std::optional<bool> known = knownPublicWord(stored, publicWord))
        return *known;
    const bool holds = verifyPassword(publicWord, stored);
    rememberPublicWord(stored, publicWord, holds);
    return holds;
}

std::string hashPublicWord(std::string_view publicWord) {
    std::string hash = hashPassword(publicWord);
    rememberKnownWord(publicWordKey(hash, publicWord), true);
    return hash;
}

void rememberHashedWord(std::string_view hash, std::string_view plain, std::string_view publicWord) {
    rememberKnownWord(publicWordKey(hash, publicWord), upperCaseAnsi(plain) == upperCaseAnsi(publicWord));
}

} // namespace corvane
