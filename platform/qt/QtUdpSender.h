#pragma once
// UDP_TX over QUdpSocket. A host name is resolved at each send (an address is used as it is);
// broadcast addresses work (Qt allows broadcast on UDP sockets).
#include "platform/UdpSender.h"

#include <QUdpSocket>

namespace corvane {

class QtUdpSender : public UdpSender {
public:
    void setRemoteHost(const std::string& host) override { m_host = host; }
    std::string remoteHost() const override { return m_host; }
    void setRemotePort(int port) override { m_port = port; }
    int remotePort() const override { return m_port; }
    bool send(const std::string& bytes) override;

private:
    QUdpSocket m_socket;
    std::string m_host;
    int m_port = 0;
};

} // namespace corvane
