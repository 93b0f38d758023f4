#pragma once
// The real UDP socket, held to loopback: datagrams for 127.0.0.1 (or "localhost") are sent, so
// tests receive them on a loopback socket; any other host (a broadcast, a name that would need
// a lookup) is recorded in refused and nothing leaves the machine.
#include "platform/qt/QtUdpSender.h"

#include <string>
#include <vector>

namespace corvane::test {

class LoopbackUdpSender : public UdpSender {
public:
    struct Refused {
        std::string host;
        int port;
        std::string bytes;
    };
    std::vector<Refused> refused;

    void setRemoteHost(const std::string& host) override { m_real.setRemoteHost(host); }
    std::string remoteHost() const override { return m_real.remoteHost(); }
    void setRemotePort(int port) override { m_real.setRemotePort(port); }
    int remotePort() const override { return m_real.remotePort(); }
    bool send(const std::string& bytes) override {
        const std::string host = m_real.remoteHost();
        if (host != "127.0.0.1" && host != "localhost") {
            refused.push_back({host, m_real.remotePort(), bytes});
            return false;
        }
        return m_real.send(bytes);
    }

private:
    QtUdpSender m_real;
};

} // namespace corvane::test
