#pragma once
// One TCP socket as the channels use it: the client socket TCPIP (or, in server mode, the
// listening one), the accepted sockets TCPIPLISTEN(i) and the plugin link's TCP_VSP.
//
// States, held until the program acts:
//   0 closed, 1 open, 2 listening, 3 connection pending, 4 resolving host, 5 host resolved,
//   6 connecting, 7 connected, 8 closing (the peer closed; held until close()), 9 error (held
//   until close()).
// Events always arrive through the event loop, never from inside the call that caused them.
// A close asked for by the program raises no Close event. A listening socket raises
// ConnectionRequest with a request id; accept(id) on another socket takes that connection
// (a request not accepted by the end of its event is refused). Addresses are dotted IPv4 text;
// an IPv4-mapped IPv6 peer shows as "1.2.3.4".
// The program uses QtSocket (platform/qt/QtSocket.h); tests use loopback or a fake.
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace corvane {

class Socket {
public:
    enum State {
        Closed = 0,
        Open = 1,
        Listening = 2,
        ConnectionPending = 3,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        Closing = 8,
        Error = 9
    };

    struct Events {
        std::function<void()> connect; // a connect attempt succeeded
        std::function<void()> close;   // the peer closed
        std::function<void(int number, const std::string& description)> error;
        std::function<void(int bytesTotal)> dataArrival;      // take them with getData()
        std::function<void(int requestId)> connectionRequest; // listening socket only
    };

    virtual ~Socket() = default;
    virtual void setEvents(Events events) = 0;

    virtual int state() const = 0;
    // A connect attempt to host (dotted address or host name) and port; the result comes as a
    // Connect or an Error event. A port outside 1..65535 or a malformed host name gives the
    // Error event without any lookup.
    virtual void connectTo(const std::string& host, int port) = 0;
    virtual void setLocalPort(int port) = 0;
    virtual int localPort() const = 0;
    // Listens on the local port (every address); a failure gives the Error event and state 9.
    virtual void listen() = 0;
    // Takes the connection of a listening socket's ConnectionRequest.
    virtual void accept(int requestId) = 0;
    // Allowed in any state; leaves state 0 and raises no event.
    virtual void close() = 0;
    // False when the socket is not connected or the write fails (nothing is queued then).
    virtual bool sendData(const std::string& bytes) = 0;
    // Bytes sent but not yet taken by the peer's side of the link, after handing over now
    // whatever the link takes without waiting.
    virtual size_t unsentBytes() = 0;
    // Bytes sent and not yet acknowledged by the peer: what unsentBytes() counts and what the
    // system's send queue holds that the peer's side has not acknowledged. A peer acknowledges
    // what lands in its receive buffer, so its reading shows here only as its window opens again
    // (after it has read a good part of that buffer). By default, the unsent bytes alone.
    virtual size_t unacknowledgedBytes() { return unsentBytes(); }
    // At most `most` of the bytes received and not yet taken. The socket holds only a bounded
    // read-ahead: while it is full, the peer is held back by the link itself, and a DataArrival
    // comes again only for bytes that arrive after a take.
    virtual std::string getData(size_t most) = 0;
    std::string getData() { return getData(std::numeric_limits<size_t>::max()); }
    // Bytes received and not yet taken.
    virtual size_t bytesAvailable() const = 0;
    // Reads now what the peer has sent, without waiting, so that a peer that has closed shows
    // state 8 at once (its Close event still comes through the event loop). Takes nothing.
    virtual void poll() = 0;

    // The machine's address as the peers see it (the first non-loopback IPv4 address).
    virtual std::string localIP() const = 0;
    // The host given to the last connect attempt.
    virtual std::string remoteHost() const = 0;
    // The connected peer's address ("" when none).
    virtual std::string remoteHostIP() const = 0;
};

// Makes sockets that can take each other's connection requests (one per program).
class SocketFactory {
public:
    virtual ~SocketFactory() = default;
    virtual std::unique_ptr<Socket> create() = 0;
};

} // namespace corvane
