#include "platform/PasswordHash.h"

#include "platform/Ansi.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <array>

namespace corvane {

namespace {

constexpr std::string_view Prefix = "$pbkdf2-sha256$";
// One check stays within a few milliseconds: the password box verifies up to three stored
// passwords at every keystroke.
constexpr int Iterations = 2000;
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

QByteArray derive(std::string_view plain, const QByteArray& salt, int iterations) {
    const std::string upper = upperCaseAnsi(plain);
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                             QByteArray(upper.data(), static_cast<qsizetype>(upper.size())), salt,
                                             iterations, HashBytes);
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
