/*
 * Appends one dated, scrambled line per call to the USB log on the drive, moves a full file to the
 * older name before the line is written, and tells the debug log about write failures only when
 * they begin.
 */
#include "channels/UsbLog.h"

#include "pipeline/DebugLog.h"
#include "pipeline/LineScrambler.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace corvane {

void UsbLog::WRITE_USB_LOG(const std::string& text) {
    if (!m_drive)
        return;
    const QString path = m_drive->toLocal(kPath);
    // The size is checked before the line is added, so the file can pass m_maxBytes by one line at
    // most; a missing file reads as size 0 and is simply created.
    if (QFileInfo(path).size() >= m_maxBytes) {
        const QString older = m_drive->toLocal(kOlderPath);
        // The older file is removed first because QFile::rename does not replace an existing
        // target.
        QFile::remove(older);
        QFile::rename(path, older);
    }
    const QDateTime now = m_clock.now();
    const std::string line = now.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss ")).toStdString() + text;
    const std::string scrambled = CRYPT_TXT(line, kScramble) + "\r\n";
    // Opened as the watched input is: a FIFO or a device at the name is never waited for.
    const OpenedFile written = appendToRegularFile(path, scrambled);
    const bool failing = written.refusal != OpenedFile::Refusal::None;
    // m_failing holds the previous outcome, so a run of failures reports only its first one, and
    // any success resets it.
    if (failing && !m_failing && m_debug)
        m_debug->ADD_DEBUG(std::string("cannot write ") + kPath + ": " + written.why().toStdString(), "FILE ERROR:");
    m_failing = failing;
}

} // namespace corvane
