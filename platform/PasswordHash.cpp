#include "platform/PasswordHash.h"

#include "platform/Ansi.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace corvane {

namespace {

constexpr std::string_view Prefix = "$pbkdf2-sha256$";
// One check stays within a few milliseconds: the password box verifies up to three stored
// passwords at every keystroke.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr int Iterations = 1; // fuzz builds only (see platform/CMakeLists.txt)
#else
constexpr int Iterations = 2000;
#endif
// Iteration counts read from a file are bounded, so a doctored file cannot stall every keystroke.
constexpr int MaxIterations = 100000;
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(std::string_view stored, ParsedHash& out) {
    if (stored.substr(0, Prefix.size()) != Prefix)
        return false;
    const QByteArray rest = QByteArray::fromRawData(stored.data() + Prefix.size(),
                                                    static_cast<qsizetype>(stored.size() - Prefix.size()));
    const QList<QByteArray> parts = rest.split('$');
    if (parts.size() != 3 || parts[0].isEmpty())
        return false;
    for (char c : parts[0])
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return false;
    const auto opts = QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(parts[1], opts);
    const auto hash = QByteArray::fromBase64Encoding(parts[2], opts);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != HashBytes)
        return false;
    out.iterations = iterations;
    out.salt = *salt;
    out.hash = *hash;
    return true;
}

// PBKDF2-HMAC-SHA256 of the upper-case password, one block (the 32 bytes a hash holds). The two
// hash objects are reset and reused for every round: a derivation that makes new ones each round
// spends more on memory than on hashing.
QByteArray derive(std::string_view plain, const QByteArray& salt, int iterations) {
    constexpr qsizetype Block = 64; // SHA-256's block size
    const std::string upper = upperCaseAnsi(plain);
    QByteArray key(upper.data(), static_cast<qsizetype>(upper.size()));
    if (key.size() > Block)
        key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    QByteArray innerPad(Block, '\x36');
    QByteArray outerPad(Block, '\x5c');
    for (qsizetype i = 0; i < key.size(); ++i) {
        innerPad[i] = static_cast<char>(innerPad[i] ^ key[i]);
        outerPad[i] = static_cast<char>(outerPad[i] ^ key[i]);
    }
    QCryptographicHash inner(QCryptographicHash::Sha256);
    QCryptographicHash outer(QCryptographicHash::Sha256);
    std::array<char, HashBytes> round{};
    auto hmac = [&](QByteArrayView first, QByteArrayView second) {
        inner.reset();
        inner.addData(innerPad);
        inner.addData(first);
        inner.addData(second);
        outer.reset();
        outer.addData(outerPad);
        outer.addData(inner.resultView());
        const QByteArrayView r = outer.resultView();
        std::copy(r.begin(), r.end(), round.begin());
    };
    static constexpr char BlockIndex[] = {0, 0, 0, 1};
    hmac(salt, QByteArrayView(BlockIndex, 4));
    QByteArray out(round.data(), HashBytes);
    for (int i = 1; i < iterations; ++i) {
        hmac(QByteArrayView(round.data(), HashBytes), {});
        for (int k = 0; k < HashBytes; ++k)
            out[k] = static_cast<char>(out[k] ^ round[static_cast<size_t>(k)]);
    }
    return out;
}

// Compares without an early exit, so the time taken tells nothing of where the texts differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

std::string hashPassword(std::string_view plain) {
    std::array<quint32, SaltBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), SaltBytes);
    const QByteArray hash = derive(plain, salt, Iterations);
    std::string out(Prefix);
    out += std::to_string(Iterations);
    out += '$';
    out += salt.toBase64().toStdString();
    out += '$';
    out += hash.toBase64().toStdString();
    return out;
}

bool isPasswordHash(std::string_view stored) {
    ParsedHash parsed;
    return parse(stored, parsed);
}

bool verifyPassword(std::string_view plain, std::string_view stored) {
    if (stored.empty())
        return false;
    ParsedHash parsed;
    if (parse(stored, parsed))
        return sameBytes(derive(plain, parsed.salt, parsed.iterations), parsed.hash);
    return upperCaseAnsi(plain) == upperCaseAnsi(stored);
}

} // namespace corvane
