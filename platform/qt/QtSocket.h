#pragma once
// Socket over QtNetwork: QTcpSocket for a connection, QTcpServer for a listening socket. Every
// event is posted to the event loop; events of a connection that the program has closed since
// are dropped. Connection requests wait in the factory, by request id, until a socket accepts
// them or their event has been handled.
#include "platform/Socket.h"

#include <QObject>
#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace corvane {

class QtSocketFactory : public SocketFactory {
public:
    ~QtSocketFactory() override;
    std::unique_ptr<Socket> create() override;

    // Connection requests of the listening sockets: kept until taken or refused.
    int addPending(QTcpSocket* socket);
    QTcpSocket* takePending(int requestId);
    void refuse(int requestId);

private:
    std::map<int, QTcpSocket*> m_pending;
    int m_nextRequestId = 1;
};

class QtSocket : public QObject, public Socket {
public:
    // What a connection reads ahead of the program (Qt's read buffer): beyond it the kernel's
    // buffer fills and the link holds the peer back.
    static constexpr qint64 kReadAhead = 256 * 1024;

    explicit QtSocket(QtSocketFactory& factory);
    ~QtSocket() override;

    void setEvents(Events events) override { m_events = std::move(events); }
    int state() const override { return m_state; }
    void connectTo(const std::string& host, int port) override;
    void setLocalPort(int port) override { m_localPort = port; }
    int localPort() const override { return m_localPort; }
    void listen() override;
    void accept(int requestId) override;
    void close() override;
    bool sendData(const std::string& bytes) override;
    size_t unsentBytes() override;
    // The unsent bytes and the kernel's send queue (SIOCOUTQ: bytes the peer has not acknowledged).
    size_t unacknowledgedBytes() override;
    using Socket::getData;
    std::string getData(size_t most) override;
    size_t bytesAvailable() const override;
    void poll() override;
    std::string localIP() const override;
    std::string remoteHost() const override { return m_remoteHost; }
    std::string remoteHostIP() const override;

    // A host the socket may look up: a literal address, or a name made of letters, digits, "-",
    // "_" and dots (at most 253 characters). Anything else is refused before any lookup.
    static bool plausibleHost(const std::string& host);

private:
    void adopt(QTcpSocket* socket);
    void release();
    void arrival();
    // Runs an event later from the event loop, unless the socket was closed meanwhile.
    void post(std::function<void()> event);
    void failWith(int number, const std::string& description);

    QtSocketFactory& m_factory;
    Events m_events;
    int m_state = Closed;
    int m_localPort = 0;
    std::string m_remoteHost;
    QTcpSocket* m_socket = nullptr;
    QTcpServer* m_server = nullptr;
    unsigned m_generation = 0;
    bool m_arrivalPosted = false;
};

} // namespace corvane
