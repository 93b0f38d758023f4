// The file channel's write mode: the output buffer appended to the file, under a generated name
// when the path holds "DATETIMESEQ".
#include "channels/FileChannel.h"

#include "pipeline/DebugLog.h"
#include "pipeline/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/Colour.h"
#include "platform/Drive.h"
#include "platform/RegularFile.h"
#include "platform/controls/ControlSet.h"

#include <QDate>
#include <QFileInfo>
#include <cstdio>

namespace corvane {

namespace {
constexpr std::string_view kSequence = "DATETIMESEQ";
} // namespace

std::string FileChannel::generatedName(const QDate& date, double secondsSinceMidnight, std::string_view prefix) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%09.3f", static_cast<double>(static_cast<float>(secondsSinceMidnight)));
    std::string name = date.toString(QStringLiteral("yyyyMMdd")).toStdString();
    for (const char* c = clock; *c; ++c)
        if (*c != '.')
            name += *c;
    for (char c : prefix) {
        const auto code = static_cast<unsigned char>(c);
        // The path separator would turn the name into a path.
        if (code >= 48 && code <= 122 && c != '\\')
            name += c;
    }
    return name;
}

void FileChannel::followOutput() {
    // The 1 ms period of generated names runs only while there is something to write.
    Control& timer = m_main.get("TIM_FILE_OUT");
    const bool run = timer.interval() != 1 || !timer.tag().empty();
    if (timer.enabled() != run)
        timer.setEnabled(run);
}

// Whether an output file at the path would be refused: something that is not a regular file
// (a FIFO or a device would block or be written to), or a link that is not the user's own.
bool FileChannel::outputRefused(const QString& path) {
    // Nothing there is no refusal: the file is created at the next write.
    const OpenedFile::Refusal refusal = regularFileRefusal(path);
    return refusal == OpenedFile::Refusal::NotRegular || refusal == OpenedFile::Refusal::ForeignLink;
}

void FileChannel::showOutputStatus() {
    const std::string& path = m_main.text("INP_FILE_DIR");
    const bool named = !trimBlanks(path).empty();
    const QString target = named ? local(path) : QString();
    // Lines dropped from the kept output (its bound) show until the file is written again.
    const bool dropped = !m_main.get("AFF_FILE_STATUS").tag().empty();
    if (dropped || (named && (m_outputRefused || outputRefused(target)))) {
        setStatus("Error", m_main.get("ROUGE").backColor());
        return;
    }
    const bool exists = named && QFileInfo::exists(target);
    setStatus(exists ? "Present" : "No File", exists ? kPresentGreen : Colours::SystemButtonFace);
}

void FileChannel::TIM_FILE_OUT_Timer() {
    Control& timer = m_main.get("TIM_FILE_OUT");
    if (timer.interval() == 0)
        return;
    showOutputStatus();
    if (timer.tag().empty())
        return;
    std::string target = m_main.text("INP_FILE_DIR");
    if (target.find(kSequence) != std::string::npos) {
        const std::string generated =
            generatedName(m_clock.now().date(), m_clock.secondsSinceMidnight(), m_main.text("INP_PREFIX"));
        for (size_t at = target.find(kSequence); at != std::string::npos;
             at = target.find(kSequence, at + generated.size()))
            target.replace(at, kSequence.size(), generated);
        m_main.get("TIM_TX_TCP").setInterval(1);
        timer.setInterval(1);
    }
    const size_t size = timer.tag().size();
    // Opened as the watched file is: a link only when it is the user's own, a regular file only,
    // never waiting (a FIFO or a device at the name is not written to).
    OpenedFile written;
    if (!trimBlanks(target).empty())
        written = appendToRegularFile(local(target), timer.tag());
    if (written.refusal != OpenedFile::Refusal::None) {
        // The buffer stays and is written at a later tick; the log says so once per failure.
        const std::string why = trimBlanks(target).empty() ? "no path" : written.why().toStdString();
        if (!m_writeFailing && m_debug)
            m_debug->ADD_DEBUG("cannot write " + target + " (" + why + "), " + std::to_string(size) + " byte(s) kept",
                               "FILE ERROR:");
        m_writeFailing = true;
        const bool refused =
            written.refusal == OpenedFile::Refusal::NotRegular || written.refusal == OpenedFile::Refusal::ForeignLink;
        if (refused != m_outputRefused) {
            m_outputRefused = refused;
            showOutputStatus();
        }
        return;
    }
    m_writeFailing = false;
    Control& status = m_main.get("AFF_FILE_STATUS");
    const bool dropped = !status.tag().empty();
    if (dropped) {
        // Said once more after the burst, where it does not scroll out of the list at once.
        if (m_debug)
            m_debug->ADD_DEBUG("the file output is written again; " + status.tag() +
                                   " line(s) were dropped while it could not be",
                               "FILE ERROR:");
        status.setTag({});
        status.setToolTipNote({});
    }
    if (m_outputRefused || dropped) {
        m_outputRefused = false;
        showOutputStatus();
    }
    std::string rest = timer.tag().substr(size);
    timer.setTag(std::move(rest));
}

} // namespace corvane
