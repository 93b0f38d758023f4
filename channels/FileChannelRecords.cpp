// The file channel's records: each output's place kept while a pass runs (FILE_DEL.TMP,
// FILE_POS.TMP), written off the window thread, read back at a start, and what is told when one
// cannot be written or read.
#include "channels/FileChannelPass.h"

#include "config/ConfigStore.h"
#include "pipeline/DebugLog.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/controls/ControlSet.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace corvane {

using namespace filechannel;

// While a pass waits for an output, the file section's tooltip says which; its caption stays.
void FileChannel::showWait(const std::string& note) {
    if (note == m_waitNote)
        return;
    m_waitNote = note;
    showNotes();
}

void FileChannel::showNotes() {
    std::string note = m_waitNote;
    if (!m_longNote.empty())
        note += (note.empty() ? "" : "; ") + m_longNote;
    if (!m_recordNote.empty())
        note += (note.empty() ? "" : "; ") + m_recordNote;
    m_main.get("AFF_FILE_STATUS").setToolTipNote(note);
}

void FileChannel::tellEverywhere(const std::string& said, const char* kind) {
    if (m_debug)
        m_debug->ADD_DEBUG(said, kind);
    std::fprintf(stderr, "selvarin: %s\n", said.c_str());
}

void FileChannel::writeRecord(const QString& path, const QByteArray& text, const std::string& next,
                              std::function<void(bool landed)> landed) {
    m_records.write(path, text, [this, path, next, landed](const RecordWriter::Outcome& outcome) {
        if (outcome.ok)
            recordWritten();
        else
            recordRefused(path, outcome, next);
        if (landed)
            landed(outcome.ok);
    });
}

void FileChannel::recordWritten() {
    if (m_refusedRecord.isEmpty())
        return;
    m_refusedRecord.clear();
    m_recordNote.clear();
    showNotes();
}

void FileChannel::recordRefused(const QString& path, const RecordWriter::Outcome& outcome, const std::string& next) {
    // One still on its way at the stop's bound may land yet: the next start goes by what it finds.
    const std::string said =
        outcome.late
            ? "the record " + nativePath(path) +
                  " was not on the disk within the stop's bound: the next start goes on from it if it "
                  "lands there; if it does not, from the record before it (" +
                  next + ")"
            : "the record " + nativePath(path) + " cannot be written (" + qStringToAnsi(outcome.error) + "): " + next;
    // Told once while the same record is refused; the tooltip keeps it meanwhile, and the end
    // says it on stderr.
    if (m_refusedRecord != path && m_debug)
        m_debug->ADD_DEBUG(said, "FILE ERROR:");
    m_refusedRecord = path;
    m_recordNote = said;
    showNotes();
}

std::optional<FileRecord> FileChannel::readRecord(const QString& path, bool position, const std::string& instead) {
    // A record on its way to the disk is read as it will be there (never an older one); else what
    // a write killed before its rename left beside the record goes first.
    std::optional<QByteArray> newest;
    const bool coming = m_records.onItsWay(path, newest);
    if (!coming) {
        const QFileInfo info(path);
        removeTemporaryCopies(info.absolutePath(), info.fileName());
    }
    const QByteArray text = coming ? newest.value_or(QByteArray()) : FileRecord::readText(path);
    std::optional<FileRecord> record = position ? FileRecord::fromPosition(text) : FileRecord::fromDeleteRecord(text);
    if (record || !(coming ? newest.has_value() : FileRecord::present(path)) || m_unreadableTold.contains(path))
        return record;
    m_unreadableTold.append(path);
    const std::string said = "the record " + nativePath(path) + " cannot be read: " + instead;
    tellEverywhere(said, "FILE ERROR:");
    m_recordNote = said;
    showNotes();
    return record;
}

void FileChannel::keepRecord(Pass& pass, bool now, bool clean) {
    if (pass.kind == Pass::Kind::Unlinked || !pass.digest)
        return;
    const FilePlaces places = pass.handOn->places();
    const off_t read = pass.handOn->read();
    const double t = m_clock.secondsSinceMidnight();
    // At most once a second while the pass runs (each record is synced: a flood would otherwise
    // wake the records' worker every few lines). A clock below the last record (past midnight)
    // counts as a second gone.
    if (!now && (places == pass.recorded || (t >= pass.recordedAt && t - pass.recordedAt < kRecordSeconds)))
        return;
    FileRecord record;
    record.from = pass.from;
    record.read = read;
    record.digest = pass.digest->to(read);
    record.places = places;
    record.clean = clean;
    markBroken(record);
    if (record.digest.isEmpty())
        return; // the file cannot be read that far: no record is better than a wrong one
    pass.recorded = places;
    pass.recordedAt = t;
    if (pass.kind == Pass::Kind::ReadAndDelete) {
        record.file = {static_cast<long long>(pass.state.dev), static_cast<long long>(pass.state.ino),
                       pass.state.birthNs, pass.state.ctimeNs};
        record.folder = pass.folder;
        m_handedOn = record;
        keepHandedOn(pass.folder);
        return;
    }
    record.file = {static_cast<long long>(pass.old.st_size),
                   static_cast<long long>(pass.old.st_mtim.tv_sec) * 1000000000 + pass.old.st_mtim.tv_nsec};
    writeRecord(pass.folder + QLatin1String(kPositionFile), record.positionText(), kPositionNext);
}

bool FileChannel::names(const FileRecord& record, const FileId& id) {
    if (record.digest.isEmpty() || static_cast<long long>(id.dev) != record.file[0] ||
        static_cast<long long>(id.ino) != record.file[1])
        return false;
    if (record.file[2] >= 0 || id.birthNs >= 0)
        return record.file[2] == id.birthNs;
    return record.file[3] == id.ctimeNs;
}

// The record in the instance folder, for a watched folder that cannot be written.
QString FileChannel::instanceRecord() const {
    const std::string folder = ConfigStore::instanceFolderOf(m_main);
    return folder.empty() ? QString() : local(folder + "\\" + kHandedFile);
}

namespace {
// Whether the record in the instance folder is the one of this watched folder.
bool instanceNamesFolder(const QString& instance, const QString& folder) {
    if (instance.isEmpty())
        return false;
    const std::optional<FileRecord> kept = FileRecord::fromDeleteRecord(FileRecord::readText(instance));
    return kept && kept->folder == folder;
}

// The read-and-delete record, on the records' worker: beside the file, else in the instance
// folder. Where neither can be written, the outcome says whether a start would find an older
// record of the file.
RecordWriter::Outcome writeHandedOn(const QString& name, const QString& instance, const QString& folder,
                                    const QByteArray& record) {
    const std::string_view text(record.constData(), static_cast<size_t>(record.size()));
    RecordWriter::Outcome outcome;
    if (writeFileAtomically(name, text, &outcome.error)) {
        if (instanceNamesFolder(instance, folder))
            FileRecord::remove(instance);
        return outcome;
    }
    if (!instance.isEmpty() && writeFileAtomically(instance, text))
        return outcome;
    outcome.ok = false;
    outcome.earlierKept = FileRecord::fromDeleteRecord(FileRecord::readText(name)) ||
                          (!instance.isEmpty() && FileRecord::fromDeleteRecord(FileRecord::readText(instance)));
    return outcome;
}
} // namespace

// What read-and-delete handed on of a file it has not deleted yet is kept beside it, so that a
// start after an end in the middle of a pass gives each output only what it lacks; where the
// watched folder refuses it (one the program may read but not write), in the instance folder.
// Where neither can be written, the record stays in memory, told with what a start after a stop
// or a crash would do.
void FileChannel::keepHandedOn(const QString& folder) {
    const QString name = folder + QLatin1String(kHandedFile);
    const QString instance = instanceRecord();
    if (!m_handedOn) {
        m_keptRecord.clear();
        m_records.give(name, std::nullopt, [name, instance, folder] {
            FileRecord::remove(name);
            if (instanceNamesFolder(instance, folder))
                FileRecord::remove(instance);
            return RecordWriter::Outcome{};
        });
        return;
    }
    const QByteArray record = m_handedOn->deleteRecordText();
    if (record == m_keptRecord)
        return;
    m_keptRecord = record;
    m_records.give(
        name, record, [name, instance, folder, record] { return writeHandedOn(name, instance, folder, record); },
        [this, name, record](const RecordWriter::Outcome& outcome) {
            if (outcome.ok) {
                recordWritten();
                return;
            }
            if (m_keptRecord == record)
                m_keptRecord.clear(); // tried again at the next record
            recordRefused(name, outcome,
                          outcome.earlierKept
                              ? "a start after a stop or a crash gives the outputs again what they had since the "
                                "last record kept"
                              : "a start after a stop or a crash gives every output the file again from its start");
        });
}

void FileChannel::recallHandedOn(const QString& folder) {
    if (m_handedOn)
        return;
    const char* instead = "the file is handed on from its start, to every output";
    std::optional<FileRecord> kept = readRecord(folder + kHandedFile, false, instead);
    // A record on its way beside the file also decides the one in the instance folder.
    std::optional<QByteArray> newest;
    if (!kept && !m_records.onItsWay(folder + kHandedFile, newest)) {
        const QString instance = instanceRecord();
        if (!instance.isEmpty())
            kept = readRecord(instance, false, instead);
        if (kept && kept->folder != folder)
            kept.reset();
    }
    if (kept)
        kept->folder = folder;
    m_handedOn = kept;
}

} // namespace corvane
