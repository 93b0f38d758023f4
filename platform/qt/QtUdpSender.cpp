/*
 * Sends each payload as one datagram to the stored host and port. It refuses a port outside
 * 1–65535 or a blank host, and takes the host as a literal address before resolving it as a name.
 */
#include "platform/qt/QtUdpSender.h"

#include "platform/Ansi.h"

#include <QHostAddress>
#include <QHostInfo>

namespace corvane {

bool QtUdpSender::send(const std::string& bytes) {
    if (m_port < 1 || m_port > 65535)
        return false;
    const QString name = ansiToQString(m_host).trimmed();
    if (name.isEmpty())
        return false;
    QHostAddress address;
    // Not a literal address: a blocking lookup, using the first address it finds.
    if (!address.setAddress(name)) {
        const QHostInfo info = QHostInfo::fromName(name);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return false;
        address = info.addresses().constFirst();
    }
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Succeeds only when the whole datagram was written.
    return m_socket.writeDatagram(data, address, static_cast<quint16>(m_port)) == data.size();
}

} // namespace corvane
