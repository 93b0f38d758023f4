// The file channel at the program's end (the record written once, what the peers had not taken
// told) and what a start tells of the end before it (a crash, a broken piece on the device).
#include "channels/FileChannelPass.h"

#include "pipeline/DebugLog.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

using namespace filechannel;

bool FileChannel::programEnds(const SerialEnd& serial, RecordWriter::Deadline until) {
    if (m_ended)
        return false;
    m_ended = true;
    m_resume.stop();
    if (until == RecordWriter::Deadline{})
        until = std::chrono::steady_clock::now() + ProgramState::kStopBound - ProgramState::kEndReserve;
    // A pass still preparing its lines has handed on nothing: its record stays as it was.
    if (!m_pass || m_pass->kind == Pass::Kind::Unlinked || m_pass->stage != Pass::Stage::Hand) {
        tellRefusedAtEnd(until);
        return false;
    }
    Pass& pass = *m_pass;
    FileHandOn& handOn = *pass.handOn;
    // The serial device has part of a line. Its rest on the disk already, it goes first at the
    // next start, so the line counts as arrived. Otherwise the record says that the device holds
    // a broken piece of it, naming the rest given (its token): the next start that finds that
    // rest counts the line as arrived, else sends it again whole.
    const bool counted = serial.kept && serial.token.empty();
    const bool tornLine = serial.torn && handOn.serialTookPartOfALine(counted, &m_tornEnd);
    if (tornLine && !counted)
        m_brokenAtEnd = serial;
    // The TCP peers and the plugin link are given nothing again: what they had not taken is told.
    for (const Output output : {Output::Tcp, Output::Plugin}) {
        const size_t dropped = handOn.dropUnarrived(output);
        if (dropped == 0)
            continue;
        const std::string said = std::to_string(dropped) + (dropped == 1 ? " line" : " lines") + " of " +
                                 qStringToAnsi(QDir::toNativeSeparators(pass.path)) + " not taken by " +
                                 outputName(output) + " before the end: dropped";
        if (m_debug)
            m_debug->ADD_DEBUG(said, "FILE ERROR:");
        std::fprintf(stderr, "selvarin: %s\n", said.c_str());
    }
    if (pass.kind == Pass::Kind::ReadAndDelete) {
        keepRecord(pass, true, true);
        tellRefusedAtEnd(until);
        return tornLine;
    }
    endIncremental(pass, until);
    return tornLine;
}

// The previous look moves to where every output has the lines, and the places beyond it go beside
// it; the look moves only once those places are on the disk (else the next start goes on from the
// look as it was and the record of the pass under way beside it, and tells the lines that come
// again).
void FileChannel::endIncremental(Pass& pass, RecordWriter::Deadline until) {
    FileHandOn& handOn = *pass.handOn;
    const FilePlaces places = handOn.places();
    const off_t least = places.least();
    FileRecord record;
    record.from = least;
    record.read = handOn.read();
    record.places = places;
    record.digest = FileRecord::Digest(pass.fresh.fd, least).to(record.read);
    markBroken(record);
    const struct timespec times[2] = {pass.held.st_atim, pass.held.st_mtim};
    struct stat cut {};
    if (::ftruncate(pass.fresh.fd, least) != 0 || ::futimens(pass.fresh.fd, times) != 0 ||
        ::fstat(pass.fresh.fd, &cut) != 0) {
        tellRefusedAtEnd(until);
        return; // the previous look stays as it was, and the record of the pass with it
    }
    record.file = {static_cast<long long>(cut.st_size),
                   static_cast<long long>(cut.st_mtim.tv_sec) * 1000000000 + cut.st_mtim.tv_nsec};
    const QString position = pass.folder + QLatin1String(kPositionFile);
    bool landed = false;
    if ((places.most() > least || record.broken) && !record.digest.isEmpty())
        writeRecord(position, record.positionText(), kPositionNext, [&landed](bool ok) { landed = ok; });
    else
        m_records.remove(position, [&landed](const RecordWriter::Outcome& outcome) { landed = outcome.ok; });
    m_records.finish(until);
    if (landed && ::rename(QFile::encodeName(pass.copy->path).constData(),
                           QFile::encodeName(pass.folder + QLatin1String(kListFile)).constData()) == 0)
        pass.copy->kept = true;
    tellRefusedAtEnd(until);
}

void FileChannel::markBroken(FileRecord& record) const {
    if (!m_brokenAtEnd)
        return;
    record.broken = true;
    record.brokenDevice = QByteArray::fromStdString(m_brokenAtEnd->device);
    record.separator = QByteArray::fromStdString(m_brokenAtEnd->separator);
    record.tailToken = QByteArray::fromStdString(m_brokenAtEnd->token);
    record.tornEnd = record.tailToken.isEmpty() ? 0 : m_tornEnd;
}

// The records given to their worker are waited for, within the stop's bound; past it, what is
// left is told as not on the disk yet. A record still refused at the end is said on stderr too: nobody
// may look at the window then.
void FileChannel::tellRefusedAtEnd(RecordWriter::Deadline until) {
    m_records.finish(until);
    if (!m_refusedRecord.isEmpty())
        std::fprintf(stderr, "selvarin: %s\n", m_recordNote.c_str());
}

void FileChannel::serialAtStart(const QString& path, int fd, FilePlaces& ahead, const FileRecord& record) {
    if (record.broken && !record.tailToken.isEmpty() && m_tailFound && m_tailToken == record.tailToken) {
        ahead[Output::Serial] = std::max(ahead[Output::Serial], record.tornEnd);
        return;
    }
    if (record.broken) {
        tellBroken(path, fd, ahead[Output::Serial], record);
        return;
    }
    // The record of a pass under way: the end came before the end's record was on the disk. What
    // the serial device was writing then is not known; a rest that landed has completed it.
    if (record.clean || m_tailFound || !m_receiver || !m_receiver->outputsFor(FileHandOn::kSource).has(Output::Serial))
        return;
    const std::string said = "the serial device may hold the beginning of " + lineAt(fd, ahead[Output::Serial]) +
                             " of " + nativePath(path) +
                             " or of a line after it without its end (the last end left no word of it on the disk): "
                             "that line goes again whole, glued to that beginning";
    if (m_brokenPiece) {
        if (m_debug)
            m_debug->ADD_DEBUG(said, "SERIAL ERROR:");
        m_brokenPiece(said, std::string(), std::string());
    } else {
        tellEverywhere(said, "SERIAL ERROR:");
    }
}

void FileChannel::tellBroken(const QString& path, int fd, off_t at, const FileRecord& record) {
    const std::string device = record.brokenDevice.toStdString();
    const std::string separator = record.separator.toStdString();
    std::string said = "the serial device " + device + " holds the beginning of " + lineAt(fd, at) + " of " +
                       nativePath(path) + " without its end (" +
                       (record.tailToken.isEmpty() ? "its rest could not be kept at the last end"
                                                   : "its rest, given at the last end, is not on the disk") +
                       "): the line goes again whole";
    said += separator.empty() ? ", glued to that beginning (the port's lines have no one fixed end)"
                              : ", after the lines' end \"" + separator + "\" that closes the broken piece";
    // The port's tooltip keeps it, and says it on stderr; without a port, stderr here.
    if (m_brokenPiece) {
        if (m_debug)
            m_debug->ADD_DEBUG(said, "SERIAL ERROR:");
        m_brokenPiece(said, device, separator);
    } else {
        tellEverywhere(said, "SERIAL ERROR:");
    }
}

// Lines end at LF, CR LF or CR: the lines before `from` are counted as the reading counts them,
// up to kCountedBytes (counting further would hold the window thread): "line N", or, beyond it,
// "the line at byte N".
std::string FileChannel::lineAt(int fd, off_t from) {
    if (from > kCountedBytes)
        return "the line at byte " + std::to_string(from);
    long long lines = 0;
    char last = 0;
    readParts(fd, 0, from, [&](std::string_view part, off_t) {
        for (const char c : part) {
            if (c == '\n' ? last != '\r' : c == '\r')
                ++lines;
            last = c;
        }
        return true;
    });
    return "line " + std::to_string(lines + 1);
}

void FileChannel::tellCrash(const QString& path, int fd, off_t from) {
    const std::string said = "the program did not end as it should: " + nativePath(path) + " goes on from " +
                             lineAt(fd, from) + "; lines of its last second before that end may come twice";
    // Also on stderr: the debugger list soon scrolls it away while the file runs.
    tellEverywhere(said, "FILE:");
}

} // namespace corvane
