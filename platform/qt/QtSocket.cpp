/*
 * Implements the program's sockets over QtNetwork. connectTo checks the host and port, then
 * creates a QTcpSocket; adopt turns that socket's signals into state changes and posted events.
 * listen opens a QTcpServer whose incoming connections wait in the factory by request id, until
 * accept takes one or the posted request event refuses it. Every event goes through post, which
 * tags it with the current generation; release raises the generation, so events queued for a
 * connection that is gone are skipped. Reads and writes go straight to the QTcpSocket, and
 * unacknowledgedBytes adds the kernel's send queue to Qt's unsent bytes.
 */
#include "platform/qt/QtSocket.h"

#include "platform/Ansi.h"
#include "platform/EventLoop.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace corvane {

namespace {

// Error numbers as the socket control reports them.
constexpr int kInvalidOperation = 40020;
constexpr int kAddressInUse = 10048;
constexpr int kConnectionRefused = 10061;
constexpr int kHostNotFound = 11001;
constexpr int kTimedOut = 10060;
constexpr int kOtherError = 10004;

// Only four Qt errors keep a number of their own; every other error becomes kOtherError, so the
// description passed with it is then the only way to tell them apart.
int errorNumber(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return kConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return kHostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return kTimedOut;
    case QAbstractSocket::AddressInUseError:
        return kAddressInUse;
    default:
        return kOtherError;
    }
}

// An IPv4-mapped IPv6 address, as a dual-stack listener reports its peers, is printed in plain
// dotted form; other addresses keep Qt's own text.
std::string dotted(const QHostAddress& address) {
    bool ipv4 = false;
    const quint32 v4 = address.toIPv4Address(&ipv4);
    if (ipv4)
        return QHostAddress(v4).toString().toStdString();
    return address.toString().toStdString();
}

// A TCP socket's send queue: what was written to the system and not yet acknowledged by the peer
// (sent or not). SIOCOUTQ counts exactly that, in bytes, on every kernel; it adds to Qt's own
// unsent bytes. 0 for a socket that is gone.
size_t systemQueued(int fd) {
    // A closed socket has descriptor -1; that, a failed ioctl and a negative count all read as
    // nothing queued.
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<size_t>(queued);
}

} // namespace

// Only requests neither taken nor refused are still in the map; a taken socket belongs to whoever
// took it.
QtSocketFactory::~QtSocketFactory() {
    for (auto& [id, socket] : m_pending)
        delete socket;
}

std::unique_ptr<Socket> QtSocketFactory::create() {
    return std::make_unique<QtSocket>(*this);
}

int QtSocketFactory::addPending(QTcpSocket* socket) {
    // Ids start at 1 and only grow, so an id that was taken or refused is never reused, and a late
    // accept of it finds nothing.
    const int id = m_nextRequestId++;
    // A pending connection is a child of the QTcpServer; detaching it keeps the server's deletion
    // in release from deleting a connection that is still waiting.
    socket->setParent(nullptr);
    socket->setReadBufferSize(QtSocket::kReadAhead);
    m_pending[id] = socket;
    return id;
}

QTcpSocket* QtSocketFactory::takePending(int requestId) {
    const auto it = m_pending.find(requestId);
    if (it == m_pending.end())
        return nullptr;
    QTcpSocket* socket = it->second;
    m_pending.erase(it);
    return socket;
}

void QtSocketFactory::refuse(int requestId) {
    // Refusing an id that accept has already taken does nothing, since takePending no longer finds
    // it.
    if (QTcpSocket* socket = takePending(requestId)) {
        socket->abort();
        socket->deleteLater();
    }
}

QtSocket::QtSocket(QtSocketFactory& factory) : m_factory(factory) {}

QtSocket::~QtSocket() {
    release();
}

bool QtSocket::plausibleHost(const std::string& host) {
    const QString name = ansiToQString(host).trimmed();
    // 253 characters is the longest a DNS name can be written.
    if (name.isEmpty() || name.size() > 253)
        return false;
    if (QHostAddress address; address.setAddress(name))
        return true;
    // Only ASCII letters and digits pass, so "my host" fails on its space; ".a" and "a..b" fail on
    // the check below, while a trailing dot as in "a." passes.
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-' && c != '_' && c != '.')
            return false;
    return !name.startsWith('.') && !name.contains("..");
}

void QtSocket::post(std::function<void()> event) {
    // The generation is captured now; release raises it, so an event posted at generation 3 and
    // run after a close, at generation 4, is skipped.
    const unsigned generation = m_generation;
    // Posted as the program's continuations are: never run inside a wait that keeps them out.
    runFromLoop(this, [this, generation, event = std::move(event)] {
        if (generation == m_generation)
            event();
    });
}

void QtSocket::failWith(int number, const std::string& description) {
    // The state turns to Error at once, before the handler runs, so state() already shows it and
    // later errors from the socket are ignored by adopt's handler.
    m_state = Error;
    post([this, number, description] {
        if (m_events.error)
            m_events.error(number, description);
    });
}

void QtSocket::release() {
    ++m_generation;
    // A pending DataArrival is about to be skipped by its generation; without this reset no later
    // arrival could ever post one.
    m_arrivalPosted = false;
    if (m_socket) {
        // Cut before abort, so the signals that abort itself emits neither change the state nor
        // post events.
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        // What the peer has not acknowledged is dropped with the connection (the program tells it
        // as such), not handed on by the system after the close: the connection is reset.
        if (const int fd = static_cast<int>(m_socket->socketDescriptor()); fd >= 0 && systemQueued(fd) > 0) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_server) {
        QObject::disconnect(m_server, nullptr, this, nullptr);
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

void QtSocket::close() {
    release();
    // release leaves m_state alone, which lets listen and accept call it and then set the state
    // they need.
    m_state = Closed;
}

void QtSocket::adopt(QTcpSocket* socket) {
    m_socket = socket;
    socket->setParent(nullptr);
    socket->setReadBufferSize(kReadAhead);
    QObject::connect(socket, &QTcpSocket::connected, this, [this] {
        m_state = Connected;
        post([this] {
            if (m_events.connect)
                m_events.connect();
        });
    });
    QObject::connect(socket, &QTcpSocket::hostFound, this, [this] {
        if (m_state == ResolvingHost)
            m_state = Connecting;
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this] {
        // Only a connection that reached Connected reports a Close; a connect that failed reports
        // through errorOccurred instead.
        if (m_state != Connected)
            return;
        m_state = Closing;
        post([this] {
            if (m_events.close)
                m_events.close();
        });
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer's close is the Close event (from disconnected), not an error.
        if (error == QAbstractSocket::RemoteHostClosedError && m_state != ResolvingHost && m_state != Connecting)
            return;
        // A wait of poll() that found nothing is not a fault of the link.
        if (error == QAbstractSocket::SocketTimeoutError && m_state == Connected)
            return;
        if (m_state == Error)
            return;
        failWith(errorNumber(error), m_socket ? m_socket->errorString().toStdString() : std::string("Socket error"));
    });
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { arrival(); });
}

void QtSocket::arrival() {
    // One DataArrival for whatever came since the last one was handled.
    if (m_arrivalPosted)
        return;
    m_arrivalPosted = true;
    post([this] {
        // Cleared before the count is read, so bytes arriving after this handler runs post a new
        // event.
        m_arrivalPosted = false;
        // The count is whatever is available now: readyRead signals for 100 and then 50 bytes
        // before this runs give one DataArrival of 150.
        const int total = m_socket ? static_cast<int>(m_socket->bytesAvailable()) : 0;
        if (total > 0 && m_events.dataArrival)
            m_events.dataArrival(total);
    });
}

void QtSocket::connectTo(const std::string& host, int port) {
    // The wrong-state error is posted directly rather than through failWith, so the current
    // connection keeps its state.
    if (m_state != Closed) {
        post([this] {
            if (m_events.error)
                m_events.error(kInvalidOperation, "Wrong protocol or connection state for the requested transaction");
        });
        return;
    }
    // Recorded even when refused below, so remoteHost() shows what was asked for.
    m_remoteHost = host;
    if (port < 1 || port > 65535) {
        failWith(kInvalidOperation, "Invalid port number");
        return;
    }
    if (!plausibleHost(host)) {
        failWith(kHostNotFound, "Host not found");
        return;
    }
    const QString name = ansiToQString(host).trimmed();
    adopt(new QTcpSocket());
    // A name that is not a literal address is looked up first: ResolvingHost lasts until hostFound
    // moves it to Connecting.
    m_state = QHostAddress(name).isNull() ? ResolvingHost : Connecting;
    m_socket->connectToHost(name, static_cast<quint16>(port));
}

void QtSocket::listen() {
    if (m_state != Closed) {
        post([this] {
            if (m_events.error)
                m_events.error(kInvalidOperation, "Wrong protocol or connection state for the requested transaction");
        });
        return;
    }
    // Port 0 is allowed here, unlike in connectTo: the system chooses a port, read back below.
    if (m_localPort < 0 || m_localPort > 65535) {
        failWith(kInvalidOperation, "Invalid port number");
        return;
    }
    m_server = new QTcpServer();
    if (!m_server->listen(QHostAddress::Any, static_cast<quint16>(m_localPort))) {
        const std::string why = m_server->errorString().toStdString();
        const int number = m_server->serverError() == QAbstractSocket::AddressInUseError ? kAddressInUse : kOtherError;
        // The server is discarded before failWith, so the socket ends up holding nothing, in state
        // Error.
        release();
        failWith(number, why);
        return;
    }
    m_localPort = m_server->serverPort();
    m_state = Listening;
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several queued connections, so all of them are drained.
        while (m_server && m_server->hasPendingConnections()) {
            const int id = m_factory.addPending(m_server->nextPendingConnection());
            post([this, id] {
                if (m_events.connectionRequest)
                    m_events.connectionRequest(id);
                // Runs whether or not the handler accepted: an accepted id is no longer pending,
                // so only an unaccepted request is aborted here.
                m_factory.refuse(id); // not accepted by the handler
            });
        }
    });
}

void QtSocket::accept(int requestId) {
    QTcpSocket* socket = m_factory.takePending(requestId);
    if (!socket) {
        failWith(kInvalidOperation, "No such connection request");
        return;
    }
    // Closes the listening server: from here this socket is the accepted connection.
    release();
    adopt(socket);
    // A peer that closed while its request waited gives state Closing, with a Close event posted.
    m_state = socket->state() == QAbstractSocket::ConnectedState ? Connected : Closing;
    if (m_state == Closing) {
        post([this] {
            if (m_events.close)
                m_events.close();
        });
    }
    // Data that came in while the request waited raised no readyRead here, since the socket was
    // not adopted yet, so one DataArrival is posted now.
    if (socket->bytesAvailable() > 0)
        arrival();
}

bool QtSocket::sendData(const std::string& bytes) {
    if (m_state != Connected || !m_socket)
        return false;
    const qint64 written = m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // True only when Qt's buffer took every byte; sending happens later, and unsentBytes shows
    // what is left.
    return written == static_cast<qint64>(bytes.size());
}

size_t QtSocket::unsentBytes() {
    if (!m_socket)
        return 0;
    // flush hands Qt's buffer to the kernel without waiting, so the count is what the kernel would
    // not take yet.
    if (m_socket->bytesToWrite() > 0)
        m_socket->flush();
    return static_cast<size_t>(m_socket->bytesToWrite());
}

size_t QtSocket::unacknowledgedBytes() {
    const size_t unsent = unsentBytes();
    return m_socket ? unsent + systemQueued(static_cast<int>(m_socket->socketDescriptor())) : unsent;
}

std::string QtSocket::getData(size_t most) {
    if (!m_socket || most == 0)
        return {};
    // The request is capped at the 32-bit maximum and at what is available: asking for 1000 with
    // 300 available returns 300.
    const qint64 limit = static_cast<qint64>(std::min<size_t>(most, std::numeric_limits<qint32>::max()));
    const QByteArray data = m_socket->read(std::min(limit, m_socket->bytesAvailable()));
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

size_t QtSocket::bytesAvailable() const {
    return m_socket ? static_cast<size_t>(m_socket->bytesAvailable()) : 0;
}

void QtSocket::poll() {
    // A zero wait runs the socket's read step now: it takes in what arrived, and the peer's close
    // behind it, which sets state 8 through the disconnected signal.
    if (m_socket && m_state == Connected)
        m_socket->waitForReadyRead(0);
}

std::string QtSocket::localIP() const {
    // The first non-loopback IPv4 address in interface order; with none, the loopback address is
    // returned.
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString().toStdString();
    return "127.0.0.1";
}

std::string QtSocket::remoteHostIP() const {
    return m_socket ? dotted(m_socket->peerAddress()) : std::string();
}

} // namespace corvane
