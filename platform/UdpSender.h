#pragma once
// The UDP socket UDP_TX: a remote host and port, and one datagram per send. The program uses
// QtUdpSender; tests send on loopback.
#include <string>

namespace corvane {

class UdpSender {
public:
    virtual ~UdpSender() = default;
    virtual void setRemoteHost(const std::string& host) = 0;
    virtual std::string remoteHost() const = 0;
    virtual void setRemotePort(int port) = 0;
    virtual int remotePort() const = 0;
    // Sends the bytes as one datagram to the remote host and port; false (nothing sent) when the
    // host cannot be resolved, the port is not 1..65535 or the send fails.
    virtual bool send(const std::string& bytes) = 0;
};

} // namespace corvane
