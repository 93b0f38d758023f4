#pragma once
// The TCP channel of F_MAIN's TCP section: the client socket TCPIP (the listening socket in
// server mode), the accepted sockets TCPIPLISTEN(i), the supervisor TIM_IP, the receive buffer
// (TIM_TX_TCP.Tag) with its framing by end character or quiet time, and the TCP send rule.
// Received text goes to GEST_RX_DATA as "TCP"; in server mode, with "Telnet Server manage"
// checked, the accepted sockets are served by the terminal questionnaire instead.
//
// Each connection has a pending text of its own: the client connection's is TIM_TX_TCP's Tag,
// each accepted peer's is kept here with the peer's address, which goes into AFF_LST_IP before
// each of its pieces is handed over; peer markers in the text itself are removed without effect,
// so no peer can name an address. Complete pieces of all connections go on in the order their
// last byte arrived, each taken out of its pending text just before it is handed over. A hand-over
// may yield; the receive timer then waits for it to end, unless the line on its way waits in the
// "{INPUT_BOX[" prompt its own call opened: the next piece (received with the line or later) is
// its answer. The tick that hands over starts the timer afresh, so that it can tick inside.
//
// A connection's rest is never joined to another's: when the peer closes or the link breaks, in
// quiet-time mode the rest goes on once, as it stands; in end-character mode it can never be
// completed and is dropped with one debug line, unless earlier parts of the same text already
// went on (then its last part goes too). When the program closes the connection,
// the rest is dropped with one debug line. Text is handed on in parts of at most tcp::kMaxPart
// bytes, and a connection is read only as far as its pending text has room, so a peer faster
// than the hand-over is held back by the link; a questionnaire terminal is read one small piece
// at a time, never while the questionnaire still answers its previous piece.
#include "channels/ChannelServices.h"
#include "channels/TcpFraming.h"
#include "pipeline/LineReceiver.h"
#include "platform/Socket.h"

#include <QDateTime>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

class Clock;
class Control;
class ControlSet;
class DebugLog;
class Dialogs;
class LineReceiver;
class UdpSender;

// What the terminal questionnaire offers the TCP server (absent: nothing is done).
struct TcpQuestionnaireHooks {
    std::function<void(int index)> INIT_TERM;
    std::function<void(int index, const std::string& text)> QST_RX_ANSWER;
    // Whether the terminal's keys are being answered now (a record handed over may yield): the
    // questionnaire's own guard, which the server honours by leaving further keys in the link.
    std::function<bool(int index)> answering;
    // The caption of the questionnaire window's B_INIT_TERM.
    std::function<void(const std::string& caption)> setInitTermCaption;
    // B_Telnet_Qst: shows the questionnaire window.
    std::function<void()> showWindow;
};

class TcpChannel {
public:
    // At most this many accepted sockets (the questionnaire keeps one slot per terminal).
    static constexpr int kMaxClients = 32;
    // A peer whose unsent output passes this bound is disconnected (it does not read). A peer
    // that reads never has more than a line or two waiting; 32 peers that do not read stay small.
    static constexpr size_t kMaxUnsent = 2 * 1024 * 1024;
    // The same bound for a questionnaire terminal, whose output is only screens and echoes.
    static constexpr size_t kMaxQuestionnaireUnsent = 1024 * 1024;

    // udp is UDP_TX (the reconnect nudge); debug and dialogs may be null in tests.
    TcpChannel(ControlSet& main, SocketFactory& sockets, UdpSender* udp, DebugLog* debug, Dialogs* dialogs);
    ~TcpChannel();
    TcpChannel(const TcpChannel&) = delete;
    TcpChannel& operator=(const TcpChannel&) = delete;

    // Connects the handlers of the TCP section's controls.
    void install();
    void setReceiver(LineReceiver* receiver) { m_receiver = receiver; }
    void setQuestionnaire(TcpQuestionnaireHooks hooks) { m_questionnaire = std::move(hooks); }

    // Handlers.
    void SW_IP_CL_SE_Click();
    void INP_IP_PORT_Change();
    // The reset request of the reset button, a double click on the status and a key typed into
    // the address box.
    void resetRequest();
    void INP_TCP_ETX_Change();
    void B_HELP_TCPETX_Click();
    void AFF_TCP_STATUS_Change();
    void SW_Telnet_Qst_Click();
    // "Question(s)": shows the questionnaire window.
    void B_Telnet_Qst_Click();
    void TIM_IP_Timer();
    void TIM_TX_TCP_Timer();

    // Socket events (the sockets raise them through the event loop).
    void TCPIP_ConnectionRequest(int requestId);
    void TCPIP_Connect();
    void TCPIP_Close();
    void TCPIP_Error(const std::string& description);
    void TCPIP_DataArrival();
    void TCPIPLISTEN_Connect(int index);
    void TCPIPLISTEN_Close(int index);
    void TCPIPLISTEN_Error(int index, const std::string& description);
    void TCPIPLISTEN_DataArrival(int index);
    void COUNT_TCP_CLIENTS();

    // Removes every peer marker of the text, writing each one's address into AFF_LST_IP in
    // turn; returns the text without them.
    std::string SEARCH_IP(std::string& text);

    // The send rule: on the connected client socket, else in server mode on every connected
    // accepted socket in index order, else nothing. False when nothing was sent.
    bool send(const std::string& bytes);
    // Sends on the accepted socket `index` when it is connected (the questionnaire's screens).
    bool sendTo(int index, const std::string& bytes);
    // What the sockets of the send rule take now before the first of them comes within
    // kRoomHeadroom of its bound (no bound while none is connected), so that a sender that can
    // wait holds back instead.
    size_t room();
    // Bytes the send rule sent since the start, and of those the bytes every connected socket's
    // peer has acknowledged (a peer dropped or gone meanwhile holds nothing back: its loss is told).
    uint64_t sent() const { return m_sent; }
    uint64_t left();
    // A peer is judged by what it acknowledged (Socket::unacknowledgedBytes), never by what the
    // system took from the program. A peer holds someone back while it is within 2 * kRoomHeadroom
    // of its bound (a sender that waits for room) or while a line sent to it waits for its arrival
    // (a look at left() that finds bytes it has not acknowledged). One that holds someone back and
    // has acknowledged nothing for kSilentPeerSeconds is silent; after kStalledPeerSeconds it is
    // dropped and told, whatever it holds: closed, as at its bound, with one debug line naming it.
    // One that acknowledges anything is counted afresh, however slowly it reads.
    static constexpr size_t kRoomHeadroom = ChannelServices::kRoomHeadroom;
    static constexpr double kSilentPeerSeconds = ChannelServices::kSilentPeerSeconds;
    static constexpr double kStalledPeerSeconds = ChannelServices::kStalledPeerSeconds;
    // Looks at the peers that hold bytes (the channel's own timer does it every second while any
    // holds someone back): drops those that hold someone back and acknowledged nothing for
    // kStalledPeerSeconds. The wait for arrival counts as asked since the previous look.
    void checkStalledPeers();
    // The silent peers, by name, while someone waits for them (empty: none): what the file
    // section shows while it waits.
    std::string holdUp();
    // Where the times of the stall watch come from (the system's clock by default).
    void setClock(const Clock* clock) { m_clock = clock; }
    // The end of the program: hands the links what they take now; true once every peer of the
    // send rule has acknowledged everything it was sent.
    bool flushed();

    Socket& TCPIP() { return *m_tcpip; }
    int listenCount() const { return static_cast<int>(m_listen.size()); }
    Socket* TCPIPLISTEN(int index) const;

    // Text received and not handed over yet, in bytes (every connection's pending text).
    size_t pendingBytes() const;

    // Shut-down: the client or listening socket and every accepted socket closed.
    void closeAll();

private:
    // The pending text of one connection. Pieces are taken from its front as they are handed
    // over; the front already taken is dropped from the stored text in batches.
    struct Pending {
        Control* tag = nullptr; // the client connection's live text is TIM_TX_TCP's Tag
        std::string own;
        size_t taken = 0;     // bytes at the front of the stored text already handed over
        size_t searched = 0;  // the stored text holds no end character from `taken` up to here
        int searchedFor = -1; // the end character `searched` is about
        std::string last;     // the text as it was at the previous receive tick
        std::string peer;     // the accepted peer's address; empty for the client connection
        std::string from;     // who sent the text, for the debug lines
        int slot = -1;        // the accepted socket's index while the connection lives
        bool ended = false;   // the connection is over: nothing more comes
        // Whole parts of the text without its end character already went on.
        bool partsWent = false;
        uint64_t lastArrival = 0;
        // Where each arrival ends in the stored text (one past its last byte) and its arrival
        // stamp; arrivals wholly taken are gone.
        std::deque<std::pair<size_t, uint64_t>> arrivals;
        const std::string& stored() const;
        // The text not yet handed over.
        std::string_view text() const;
        void append(const std::string& more, uint64_t stamp);
        // Takes the first n bytes out of the text.
        std::string take(size_t n);
        void clear();
        // Drops the front already taken from the stored text.
        void trim();
        // The arrival stamp of the byte at `offset` of the text.
        uint64_t stampAt(size_t offset) const;
        // The length of the next complete piece (up to and with the end character), 0 if none.
        size_t completePiece(char end);
    };
    // A text taken from a pending text in quiet-time mode, waiting for its turn to be handed over.
    struct Ready {
        std::string text;
        std::string peer;
        uint64_t order;
    };
    // The next text a connection has for the hand-over in end-character mode.
    struct Next {
        size_t length = 0;
        uint64_t stamp = 0;
        bool whole = false; // a whole part of a text without its end character
    };

    bool serverMode() const;
    void setStatus(const std::string& text, const std::string* toolTip = nullptr);
    void takeIn(Pending& pending, const std::string& text);
    void handOver(const std::string& text, const std::string& peer);
    Socket& createListenSocket(int index);
    Pending* livePeer(int index);
    // Reads what the connection has room for (everything when `all`) into its pending text.
    void readClient(bool all);
    void readPeer(int index, bool all);
    // The connection is over: its unread bytes are taken in and its rest is kept to be handed on.
    void endClient();
    void endPeer(int index);
    // The program closes the connection: its rest is dropped, with one debug line saying why.
    void dropClient(const std::string& why, bool alwaysLog = false);
    void dropPeer(int index, const std::string& why, bool alwaysLog = false);
    // Peers that hung up while the program was busy still look connected until what they sent
    // is read: reads it, so that their slots count as free.
    void noticeCloses();
    int firstFreeSlot() const;
    // The sockets of the send rule, each with its index (-1: the client socket): the client
    // socket when it is connected, else in server mode each connected accepted socket. Every look
    // at what was sent walks these.
    void eachPeer(const std::function<void(Socket&, int)>& visit);
    // Hands the bytes to the socket's link, counting what it was given; false when it took none.
    bool write(Socket& socket, const std::string& bytes);
    // The bytes the socket's peer has acknowledged of what it was given.
    uint64_t takenBy(Socket& socket, size_t unacknowledged) const;
    std::string nameOf(Socket& socket, int index) const;
    bool checkUnsent(Socket& socket, int index);
    // Drops the socket of the send rule (-1: the client) and says why, once.
    void dropForUnsent(Socket& socket, int index, const std::string& why);
    // Starts the stall watch when a socket of the send rule holds someone back (`waited`: a line
    // waits for the arrival of what the sockets hold).
    void watchStalls(bool waited);
    // Says how much a connection that ends had not taken of what was sent to it.
    void tellUntaken(Socket& socket, const std::string& who);
    QDateTime now() const;
    size_t boundOf(int index) const;
    // The most bytes one socket of the send rule has not had acknowledged by its peer yet.
    size_t mostUnacknowledged();
    void debug(const std::string& text);
    // The next piece of the pending text: a complete piece, else a whole part of a text without
    // its end character, else the rest of a connection that is over when earlier parts of it went
    // on (a rest of which nothing went is dropped here).
    Next nextPiece(Pending& pending, char end, bool haveEnd);
    // End-character mode: hands over, one at a time, the piece that arrived first of all the
    // connections' next pieces, until none has a complete piece. `inner`: a tick inside the
    // hand-over of a line that waits in its own question, which hands over only the answer.
    void handOverPieces(char end, bool haveEnd, bool inner);
    void quietTimeHandOver(Control& timer, const std::string& etx, bool inner);
    // Whether a tick may run while a hand-over of this channel yields (see TIM_TX_TCP_Timer).
    bool mayTickInside() const;
    bool anythingWaits() const;

    ControlSet& m_main;
    SocketFactory& m_sockets;
    UdpSender* m_udp;
    DebugLog* m_debug;
    Dialogs* m_dialogs;
    LineReceiver* m_receiver = nullptr;
    TcpQuestionnaireHooks m_questionnaire;
    std::unique_ptr<Socket> m_tcpip;
    std::vector<std::unique_ptr<Socket>> m_listen;
    Pending m_client;
    // The accepted peers' pending texts, and the rests of connections that are over.
    std::list<Pending> m_pending;
    uint64_t m_arrivals = 0;
    bool m_handingOver = false;
    uint64_t m_sent = 0;
    // Texts a quiet-time tick took out and has not handed over yet.
    size_t m_heldAside = 0;
    HandOvers m_handOvers;
    const Clock* m_clock = nullptr;
    // The bytes each socket was given since the start (its link has taken them less its unsent).
    std::map<const Socket*, uint64_t> m_written;
    // Sockets that hold bytes: what their peer had acknowledged when it last took some, and since when.
    struct Stall {
        uint64_t taken = 0;
        QDateTime since;
    };
    std::map<const Socket*, Stall> m_stalls;
    // A line waited for the arrival of what the sockets hold since the previous look.
    bool m_waited = false;
    std::unique_ptr<QTimer> m_stallTimer;
};

} // namespace corvane
