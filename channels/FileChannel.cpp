// The file channel's poll and the steps of the pass under way; its controls and the picker.
#include "channels/FileChannel.h"

#include "channels/FileChannelPass.h"
#include "pipeline/DebugLog.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/OutputAccount.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/RegularFile.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlSet.h"

#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace corvane {

using namespace filechannel;

FileChannel::FileChannel(ControlSet& main, const Clock& clock) : m_main(main), m_clock(clock) {
    m_resume.setSingleShot(true);
    QObject::connect(&m_resume, &QTimer::timeout, [this] {
        if (m_pass)
            resume();
        else
            TIM_FILE_Timer(); // a pass ended on a file written meanwhile: the next begins now
    });
}

FileChannel::~FileChannel() {
    if (m_outObserver)
        m_main.get("TIM_FILE_OUT").removeObserver(m_outObserver);
    if (m_readObserver)
        m_main.get("TIM_FILE").removeObserver(m_readObserver);
    if (m_unlinkedFd >= 0)
        ::close(m_unlinkedFd);
}

void FileChannel::install() {
    m_main.get("INP_FILE_DIR").setHandler([this] { INP_FILE_DIR_Change(); });
    INP_FILE_DIR_Change();
    m_outObserver = m_main.get("TIM_FILE_OUT").addObserver([this](Control::Property p) {
        if (p == Control::Property::Tag || p == Control::Property::Interval)
            followOutput();
        // What write mode wrote to, for read mode starting on the same file.
        if (p == Control::Property::Interval && m_main.get("TIM_FILE_OUT").interval() == 0 &&
            m_main.get("TIM_FILE").interval() == 0)
            m_writtenPath = trimBlanks(m_main.text("INP_FILE_DIR"));
        // The writer may sleep at once: the new mode's status is shown now.
        if (p == Control::Property::Interval && m_main.get("TIM_FILE_OUT").interval() > 0)
            showOutputStatus();
    });
    m_readObserver = m_main.get("TIM_FILE").addObserver([this](Control::Property p) {
        if (p == Control::Property::Interval && m_main.get("TIM_FILE").interval() > 0)
            readModeStarted();
    });
    followOutput();
}

void FileChannel::readModeStarted() {
    // A pass still under way (read mode left and taken up again while it waited) keeps its look.
    if (m_pass)
        return;
    const Control& out = m_main.get("TIM_FILE_OUT");
    const std::string path = trimBlanks(m_main.text("INP_FILE_DIR"));
    const std::string written = out.interval() > 0 ? path : m_writtenPath;
    m_writtenPath.clear();
    // Read-and-delete hands the whole file on, as ever.
    const bool erase =
        m_main.value("SW_FILE_READ_ERASE") == 1 || upperCaseAnsi(path).find("XPEFILE") != std::string::npos;
    if (path.empty() || erase || written.empty() || local(written) != local(path))
        return;
    if (!takeAsSeen(local(path)) && m_debug && !m_passError.empty())
        m_debug->ADD_DEBUG("cannot take " + path + " as read: " + m_passError, "FILE ERROR:");
    m_passError.clear();
}

QString FileChannel::local(std::string_view path) const {
    if (m_drive)
        return m_drive->toLocal(path);
    return Drive().toLocal(path);
}

void FileChannel::INP_FILE_DIR_Change() {
    const std::string& path = m_main.text("INP_FILE_DIR");
    m_main.get("INP_FILE_DIR").setToolTip(path);
    m_main.get("B_FILE_CHOSE").setToolTip(path);
    // A new path is tried afresh (and a failure to write it said anew).
    m_outputRefused = false;
    m_writeFailing = false;
    // The 1 ms writer sleeps while it has nothing to write: a new path's status is shown now.
    if (const Control* out = m_main.find("TIM_FILE_OUT"); out && out->interval() > 0 && !out->enabled())
        showOutputStatus();
}

void FileChannel::B_FILE_CHOSE_Click() {
    if (!m_dialogs)
        return;
    // The picker opens in the folder of the present path, when there is one.
    QString start = QFileInfo(local(m_main.text("INP_FILE_DIR"))).absolutePath();
    if (!QFileInfo(start).isDir())
        start = m_drive ? m_drive->driveFolder('C') : Drive().driveFolder('C');
    std::string chosen = m_dialogs->fileOpen(kPickerCaption, "", qStringToAnsi(start));
    if (chosen.empty())
        return;
    // A doubled separator (a file in a folder's root) is reduced to one.
    for (const char* twice : {"//", "\\\\"})
        for (size_t at; (at = chosen.find(twice)) != std::string::npos;)
            chosen.erase(at, 1);
    m_main.setText("INP_FILE_DIR", chosen);
}

void FileChannel::setStatus(const char* text, uint32_t colour) {
    Control& status = m_main.get("AFF_FILE_STATUS");
    if (status.text() != text)
        status.setText(text);
    if (status.backColor() != colour)
        status.setBackColor(colour);
}

void FileChannel::TIM_FILE_Timer() {
    if (m_main.get("TIM_FILE").interval() == 0)
        return;
    // No poll starts while a pass is under way: the tick carries it on.
    if (m_pass) {
        resume();
        return;
    }
    if (m_ended || endRequested())
        return;
    drainUnlinked();
    if (m_pass)
        return;
    const std::string path = trimBlanks(m_main.text("INP_FILE_DIR"));
    if (path.empty()) {
        setStatus("-----", Colours::SystemButtonFace);
        return;
    }
    // Polled every 300 ms: an absent file is looked for again only after its folder changed.
    const bool seen = m_drive ? m_drive->existsPolled(path, m_poll) : Drive().existsPolled(path, m_poll);
    const QString file = seen ? local(path) : QString();
    const QFileInfo info(file);
    if (!seen || !info.exists() || info.isDir()) {
        setStatus("Not Found", Colours::SystemButtonFace);
        return;
    }
    // A FIFO, a device or a link that is not the user's is never opened (its type is looked at
    // first); it is looked at again at the next poll.
    const OpenedFile watched = openRegularFile(file, O_RDONLY);
    bool ok = watched.fd >= 0;
    if (!ok) {
        m_passError = watched.why().toStdString();
    } else {
        setStatus("Present", kPresentGreen);
        const bool erase =
            m_main.value("SW_FILE_READ_ERASE") == 1 || upperCaseAnsi(path).find("XPEFILE") != std::string::npos;
        ok = erase ? readAndDelete(file, watched.fd) : incremental(file, watched.fd);
    }
    if (!ok) {
        endPass(false);
        return;
    }
    if (m_pass)
        resume();
    else
        m_readFailure.clear();
}

void FileChannel::tellLongLine(const QString& path, off_t at) {
    const std::string said = "a line of " + nativePath(path) + " (from byte " + std::to_string(at) +
                             ") is longer than " + std::to_string(kMaxLine) +
                             " bytes: it goes on in parts of at most " + std::to_string(kMaxLine) +
                             " bytes, each as a line of its own";
    tellEverywhere(said, "FILE ERROR:");
    m_longNote = said;
    showNotes();
}

void FileChannel::schedule(int ms) {
    m_resume.start(std::max(0, ms));
}

// One step of the pass under way: it hands on what its outputs take now, then comes back by the
// channel's timer: at once while lines move, a little later while nothing does, when the pace
// lets the next line go. Never inside a step (a line's call that yields), never once the program
// is ending (the end writes the record).
void FileChannel::resume() {
    if (!m_pass || m_stepping || m_ended || m_stopped)
        return;
    if (endRequested()) {
        m_stopped = true; // the end writes the record
        return;
    }
    if (m_pass->stage != Pass::Stage::Hand) {
        prepareSlice();
        return;
    }
    // A line it handed on that is still in its call (a question open, a yield): nothing of the
    // file overtakes it or answers its question; the call's end lets the timer come back.
    if (m_receiver && m_receiver->lineCallRunning(m_pass->handOn->lastCall())) {
        schedule(kWaitMs);
        return;
    }
    m_resume.stop();
    const FileHandOn::State state = step(*m_pass->handOn);
    // The program ended inside a line's call: its end recorded everything.
    if (m_ended || !m_pass)
        return;
    Pass& pass = *m_pass;
    const bool moved = pass.handOn->moved();
    m_idle = moved ? 0 : std::min(m_idle + 1, kWaitMs);
    switch (state) {
    case FileHandOn::State::Done: {
        showWait({});
        const bool ok = pass.kind == Pass::Kind::ReadAndDelete ? finishReadAndDelete(pass)
                        : pass.kind == Pass::Kind::Incremental ? finishIncremental(pass)
                                                               : true;
        // A file that grew while its lines were handed on is not left for the next poll: the
        // next pass begins at once (its record's digest says what of it went already).
        const bool again = ok && writtenMeanwhile(pass);
        endPass(ok);
        if (again)
            schedule(0);
        return;
    }
    case FileHandOn::State::Failed:
        fail(pass.kind == Pass::Kind::Incremental ? "the copy cannot be read"
                                                  : "cannot read the file" + (pass.why.empty() ? "" : ": " + pass.why));
        endPass(false);
        return;
    case FileHandOn::State::Stopped:
        m_stopped = true; // the end writes the record
        return;
    case FileHandOn::State::Slice:
        keepRecord(pass, false);
        schedule(0);
        return;
    case FileHandOn::State::Pace:
        keepRecord(pass, false);
        showWait({});
        schedule(static_cast<int>(pass.handOn->paceLeft() * 1000 + 0.999));
        return;
    case FileHandOn::State::Room:
    case FileHandOn::State::Arrival: {
        keepRecord(pass, false);
        const Output output = pass.handOn->waitingFor();
        const OutputAccount* account = m_receiver ? m_receiver->outputAccount(output) : nullptr;
        const std::string holdUp = account ? account->holdUp() : std::string();
        showWait(std::string("waiting for ") + outputName(output) + (holdUp.empty() ? "" : ": " + holdUp));
        schedule(m_idle);
        return;
    }
    }
}

// A step of the pass's hand-on, a slice long; it reads at most about kStepBytes, so the record's
// digest that follows what it read is a slice too.
FileHandOn::State FileChannel::step(FileHandOn& handOn) {
    m_stepping = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_stepping};
    const Slice slice;
    const off_t readFrom = handOn.read();
    return handOn.step([this] { return m_ended || endRequested(); },
                       [&] { return slice.over() || handOn.read() - readFrom >= kStepBytes; });
}

// One slice of the preparation of the pass under way; the channel's timer comes back at once for
// the next, so the window thread answers its events between them.
void FileChannel::prepareSlice() {
    m_resume.stop();
    const Slice slice;
    Pass& pass = *m_pass;
    const Prepared prepared =
        pass.kind == Pass::Kind::Incremental ? prepareIncremental(pass, slice) : prepareReadAndDelete(pass, slice);
    switch (prepared) {
    case Prepared::More:
    case Prepared::Next:
        schedule(0);
        return;
    case Prepared::Ready:
        if (slice.over())
            schedule(0);
        else
            resume();
        return;
    case Prepared::Nothing:
        endPass(true);
        return;
    case Prepared::Failed:
        endPass(false);
        return;
    }
}

FileChannel::Prepared FileChannel::failed(std::string why) {
    fail(std::move(why));
    return Prepared::Failed;
}

bool FileChannel::digestSlice(Pass& pass, off_t to, const Slice& slice, QByteArray& digest) {
    constexpr off_t kStep = kStepBytes;
    while (pass.digested < to) {
        pass.digested = std::min(to, pass.digested + kStep);
        if (pass.digest->to(pass.digested).isEmpty())
            break; // cannot be read that far: the digest below is empty
        if (pass.digested < to && slice.over())
            return false;
    }
    digest = pass.digest->to(to);
    return true;
}

FileChannel::Prepared FileChannel::startHanding(Pass& pass) {
    pass.recorded = pass.range.ahead;
    pass.recordedAt = m_clock.secondsSinceMidnight();
    pass.handOn = std::make_unique<FileHandOn>(m_receiver, m_clock, std::move(pass.range));
    pass.recalled.reset();
    pass.stage = Pass::Stage::Hand;
    m_longNote.clear();
    showNotes();
    return Prepared::Ready;
}

bool FileChannel::writtenMeanwhile(const Pass& pass) {
    if (pass.kind == Pass::Kind::Unlinked)
        return false;
    struct stat now {};
    if (::stat(QFile::encodeName(pass.path).constData(), &now) != 0)
        return false;
    const struct stat& held = pass.held;
    return now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
           (now.st_size != held.st_size || now.st_mtim.tv_sec != held.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != held.st_mtim.tv_nsec);
}

void FileChannel::endPass(bool ok) {
    m_resume.stop();
    showWait({});
    m_pass.reset();
    m_stopped = false;
    m_idle = 0;
    if (ok) {
        m_readFailure.clear();
        return;
    }
    setStatus("Error", m_main.get("ROUGE").backColor());
    reportReadFailure();
}

// A pass that fails says why, once: the debugger list gets one line per failure (the same
// failure at every poll is not written again), the status shows "Error".
bool FileChannel::fail(std::string why) {
    m_passError = std::move(why);
    return false;
}

void FileChannel::reportReadFailure() {
    if (m_passError.empty())
        m_passError = "the pass failed";
    if (m_passError != m_readFailure && m_debug)
        m_debug->ADD_DEBUG("cannot read " + trimBlanks(m_main.text("INP_FILE_DIR")) + ": " + m_passError,
                           "FILE ERROR:");
    m_readFailure = m_passError;
    m_passError.clear();
}

bool FileChannel::endRequested() const {
    return m_endRequested ? m_endRequested() : unloadRequested();
}

} // namespace corvane
