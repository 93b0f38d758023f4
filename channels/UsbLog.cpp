#include "channels/UsbLog.h"

#include "pipeline/LineScrambler.h"
#include "platform/Clock.h"
#include "platform/Drive.h"

#include <QFile>
#include <QFileInfo>

namespace corvane {

void UsbLog::WRITE_USB_LOG(const std::string& text) {
    if (!m_drive)
        return;
    const QString path = m_drive->toLocal(kPath);
    if (QFileInfo(path).size() >= m_maxBytes) {
        const QString older = m_drive->toLocal(kOlderPath);
        QFile::remove(older);
        QFile::rename(path, older);
    }
    const QDateTime now = m_clock.now();
    const std::string line = now.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss ")).toStdString() + text;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const std::string scrambled = CRYPT_TXT(line, kScramble) + "\r\n";
    file.write(scrambled.data(), static_cast<qint64>(scrambled.size()));
}

} // namespace corvane
