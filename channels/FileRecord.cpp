/*
 * Writes and parses the two one-line record forms, which are a version followed by blank-separated
 * numbers and hex fields, and rejects any line whose version, field count, numbers or ranges do
 * not fit. Both parsers share knownForm, readPlaces and readBroken: the version fixes how many
 * broken-piece fields end the line, and the places sit at a fixed index after the file's fields.
 * openWorkFile, readText, present and remove act on names without following a link, and Digest
 * hashes a growing range with each byte read once.
 */
#include "channels/FileRecord.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr const char* kVersion = "4";
// The form before the kept rest was named, and the one before the broken piece was kept.
constexpr const char* kVersionWithoutTail = "3";
constexpr const char* kVersionWithoutBroken = "2";
constexpr qsizetype kBrokenFields = 3;
constexpr qsizetype kTailFields = 2;

QByteArray number(long long n) {
    return QByteArray::number(static_cast<qlonglong>(n));
}

// Each output gives one field led by a blank, in kOutputs order, and readPlaces reads them back
// through indexOf.
QByteArray placesText(const FilePlaces& places) {
    QByteArray text;
    for (const Output output : kOutputs)
        text += ' ' + number(places[output]);
    return text;
}

// The places at `first` and on; each within [from, read].
bool readPlaces(const QList<QByteArray>& fields, qsizetype first, FileRecord& record) {
    for (const Output output : kOutputs) {
        bool ok = false;
        const long long place = fields[first + indexOf(output)].toLongLong(&ok);
        if (!ok || place < record.from || place > record.read)
            return false;
        record.places[output] = static_cast<off_t>(place);
    }
    return true;
}

QByteArray hexOrNone(const QByteArray& bytes) {
    // An empty value is written as "-" so that its field is never blank; fromHexOrNone maps it
    // back to empty.
    return bytes.isEmpty() ? QByteArray("-") : bytes.toHex();
}

QByteArray fromHexOrNone(const QByteArray& field) {
    return field == "-" ? QByteArray() : QByteArray::fromHex(field);
}

QByteArray brokenText(const FileRecord& record) {
    // This always writes the five version 4 fields, whatever the record holds.
    return ' ' + QByteArray(record.broken ? "1" : "0") + ' ' + hexOrNone(record.brokenDevice) + ' ' +
           hexOrNone(record.separator) + ' ' + hexOrNone(record.tailToken) + ' ' + number(record.tornEnd);
}

// The fields after the places: those of the broken piece (and of the kept rest) its version has.
struct Form {
    qsizetype broken = 0; // how many fields of the broken piece follow the places (0, 3 or 5)
};

// The version's fields: `count` without the broken piece; false for another version or count.
bool knownForm(const QList<QByteArray>& fields, qsizetype count, Form& form) {
    if (fields[0] == kVersion)
        form.broken = kBrokenFields + kTailFields;
    else if (fields[0] == kVersionWithoutTail)
        form.broken = kBrokenFields;
    else if (fields[0] != kVersionWithoutBroken)
        return false;
    return fields.size() == count + form.broken;
}

bool toNumber(const QByteArray& field, long long& n) {
    bool ok = false;
    n = field.toLongLong(&ok);
    return ok;
}

// The broken piece; false when the torn line's end lies outside what the record read.
bool readBroken(const QList<QByteArray>& fields, const Form& form, FileRecord& record) {
    if (form.broken == 0)
        return true;
    // The broken fields are the last ones on the line, so they are found by counting back from its
    // end.
    const qsizetype at = fields.size() - form.broken;
    record.broken = fields[at] == "1";
    record.brokenDevice = fromHexOrNone(fields[at + 1]);
    record.separator = fromHexOrNone(fields[at + 2]);
    if (form.broken == kBrokenFields)
        return true;
    record.tailToken = fromHexOrNone(fields[at + 3]);
    long long end = 0;
    if (!toNumber(fields[at + 4], end))
        return false;
    record.tornEnd = static_cast<off_t>(end);
    // The torn end is checked only when a kept rest is named, and then it must lie within [serial
    // place, read].
    return record.tailToken.isEmpty() ||
           (record.tornEnd >= record.places[Output::Serial] && record.tornEnd <= record.read);
}

} // namespace

int openWorkFile(const QString& path, int flags) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    // lstat does not follow a link, so a link, FIFO or device at the name is refused before open;
    // a missing name goes on, and O_CREAT in flags creates it with mode 0644.
    if (::lstat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
        errno = EEXIST; // something else is at the name
        return -1;
    }
    // O_NOFOLLOW fails on a link placed there after the lstat, O_NONBLOCK keeps the open of a FIFO
    // from blocking, and fstat then closes anything that is not a regular file.
    const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray FileRecord::deleteRecordText() const {
    // The field order is version, device, inode, read, birth time, change time, digest, folder in
    // hex (so blanks in a path split nothing), clean, places, and then the broken fields.
    return QByteArray(kVersion) + ' ' + number(file[0]) + ' ' + number(file[1]) + ' ' + number(read) + ' ' +
           number(file[2]) + ' ' + number(file[3]) + ' ' + digest.toHex() + ' ' + QFile::encodeName(folder).toHex() +
           ' ' + (clean ? '1' : '0') + placesText(places) + brokenText(*this) + '\n';
}

std::optional<FileRecord> FileRecord::fromDeleteRecord(const QByteArray& text) {
    const QList<QByteArray> fields = text.trimmed().split(' ');
    // The form before places per output: "dev ino size birth ctime digest folder".
    const bool older = fields.size() == 7;
    Form form;
    if (!older && !knownForm(fields, 9 + kOutputCount, form))
        return std::nullopt;
    const qsizetype at = older ? 0 : 1;
    FileRecord record;
    long long size = 0;
    if (!toNumber(fields[at], record.file[0]) || !toNumber(fields[at + 1], record.file[1]) ||
        !toNumber(fields[at + 2], size) || !toNumber(fields[at + 3], record.file[2]) ||
        !toNumber(fields[at + 4], record.file[3]) || size < 0)
        return std::nullopt;
    record.read = static_cast<off_t>(size);
    record.digest = QByteArray::fromHex(fields[at + 5]);
    record.folder = QFile::decodeName(QByteArray::fromHex(fields[at + 6]));
    // A SHA-256 digest is 32 bytes, so a field that decodes to any other length rejects the line.
    if (record.digest.size() != 32)
        return std::nullopt;
    if (older) {
        // The older form kept no per-output places, so every output counts as having everything up
        // to read.
        record.places = FilePlaces::all(record.read);
        return record;
    }
    record.clean = fields[8] == "1";
    // The places start at index 9, after the version, five numbers, the digest, the folder and the
    // clean flag.
    if (!readPlaces(fields, 9, record) || !readBroken(fields, form, record))
        return std::nullopt;
    return record;
}

QByteArray FileRecord::positionText() const {
    // The field order is version, the previous look's size and modification time, from, read,
    // digest, clean, places from index 7, and then the broken fields.
    return QByteArray(kVersion) + ' ' + number(file[0]) + ' ' + number(file[1]) + ' ' + number(from) + ' ' +
           number(read) + ' ' + digest.toHex() + ' ' + (clean ? '1' : '0') + placesText(places) + brokenText(*this) +
           '\n';
}

std::optional<FileRecord> FileRecord::fromPosition(const QByteArray& text) {
    const QList<QByteArray> fields = text.trimmed().split(' ');
    Form form;
    if (!knownForm(fields, 7 + kOutputCount, form))
        return std::nullopt;
    FileRecord record;
    long long from = 0;
    long long read = 0;
    // from must be at least 0 and read at least from, so [from, read) is never reversed.
    if (!toNumber(fields[1], record.file[0]) || !toNumber(fields[2], record.file[1]) || !toNumber(fields[3], from) ||
        !toNumber(fields[4], read) || from < 0 || read < from)
        return std::nullopt;
    record.from = static_cast<off_t>(from);
    record.read = static_cast<off_t>(read);
    record.digest = QByteArray::fromHex(fields[5]);
    if (record.digest.size() != 32)
        return std::nullopt;
    record.clean = fields[6] == "1";
    if (!readPlaces(fields, 7, record) || !readBroken(fields, form, record))
        return std::nullopt;
    return record;
}

QByteArray FileRecord::readText(const QString& path) {
    const int fd = openWorkFile(path, O_RDONLY);
    if (fd < 0)
        return {};
    char buffer[2048];
    const ssize_t n = readAt(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    // A read that fills all 2048 bytes may have cut the record short, so it counts as too long; at
    // most 2047 bytes come back.
    if (n <= 0 || static_cast<size_t>(n) == sizeof buffer)
        return {};
    return QByteArray(buffer, n);
}

bool FileRecord::present(const QString& path) {
    struct stat st {};
    // lstat looks at the name itself, so a dangling link counts as present.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void FileRecord::remove(const QString& path) {
    struct stat st {};
    // Only a regular file is removed; a link at the name is left in place and not followed.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        QFile::remove(path);
}

QByteArray FileRecord::Digest::to(off_t to) {
    // The hash only grows: a range that ends before what was already hashed, or any call after a
    // failure, gives empty.
    if (m_failed || to < m_to)
        return {};
    off_t reached = m_to;
    const bool read = readParts(
        m_fd, m_to, to,
        [&](std::string_view part, off_t) {
            m_hash.addData(QByteArrayView(part.data(), static_cast<qsizetype>(part.size())));
            return true;
        },
        &reached);
    // A failure sets m_failed, which turns every later call into an empty answer. For example,
    // to(100) followed by to(250) reads only bytes 100 through 249 in the second call.
    m_to = reached;
    if (!read || reached != to) {
        m_failed = true;
        return {};
    }
    return m_hash.result();
}

} // namespace corvane
