/*
 * Keeps told lines in a file of the instance folder. read() returns the file's non-empty lines and
 * notes whether it showed any. keep() rewrites the file atomically, putting the old contents first
 * only if this start showed them. forget() deletes the file only after read() showed something.
 */
#include "app/KeysCutRecord.h"

#include "config/ConfigStore.h"
#include "platform/Drive.h"

#include <QFile>
#include <cstdio>

namespace corvane {

namespace {
// A few lines of at most a few hundred characters each: anything larger is no record of ours.
constexpr long long kMaxRecord = 64 * 1024;
} // namespace

QString KeysCutRecord::path() const {
    const std::string folder = ConfigStore::instanceFolderOf(m_main);
    // With no instance folder the path is empty: read() returns nothing, keep() reports success
    // and forget() does nothing.
    return folder.empty() ? QString() : m_drive.toLocal(folder + "\\" + kFileName);
}

std::vector<std::string> KeysCutRecord::read() {
    std::vector<std::string> told;
    const QString at = path();
    if (at.isEmpty())
        return told;
    // A missing file is silent, and any other failure is reported. A file over 64 KiB is not used.
    const FileRead r = readRegularFile(at, kMaxRecord, false);
    if (r.status != FileRead::Status::Read) {
        if (!r.missing)
            std::fprintf(stderr, "selvarin: %s not read: %s\n", kFileName, r.why.toLocal8Bit().constData());
        return told;
    }
    size_t from = 0;
    // For example, "a\n\nb" gives "a" and "b". Empty lines are dropped, and a last line without
    // '\n' is kept.
    while (from < r.bytes.size()) {
        size_t end = r.bytes.find('\n', from);
        if (end == std::string::npos)
            end = r.bytes.size();
        if (end > from)
            told.push_back(r.bytes.substr(from, end - from));
        from = end + 1;
    }
    m_shown = !told.empty();
    return told;
}

bool KeysCutRecord::keep(const std::vector<std::string>& told) {
    const QString at = path();
    // Nothing to write counts as success, and the file is left as it is.
    if (at.isEmpty() || told.empty())
        return true;
    std::string bytes;
    // What this start showed and nobody looked at yet stays ahead of the new.
    if (m_shown) {
        const FileRead before = readRegularFile(at, kMaxRecord, false);
        if (before.status == FileRead::Status::Read)
            bytes = before.bytes;
    }
    for (const std::string& line : told)
        bytes += line + '\n';
    QString error;
    if (writeFileAtomically(at, bytes, &error))
        return true;
    std::fprintf(stderr, "selvarin: %s not written: %s\n", kFileName, error.toLocal8Bit().constData());
    return false;
}

void KeysCutRecord::forget() {
    const QString at = path();
    if (!m_shown || at.isEmpty())
        return;
    // This is cleared first, so a later keep() no longer puts the removed contents ahead of the
    // new lines.
    m_shown = false;
    QFile::remove(at);
}

} // namespace corvane
