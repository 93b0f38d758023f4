#pragma once
// The TCP channel of F_MAIN's TCP section: the client socket TCPIP (the listening socket in
// server mode), the accepted sockets TCPIPLISTEN(i), the supervisor TIM_IP, the receive buffer
// (TIM_TX_TCP.Tag) with its framing by end character or quiet time, and the TCP send rule.
// Received text goes to GEST_RX_DATA as "TCP"; in server mode, with "Telnet Server manage"
// checked, the accepted sockets are served by the terminal questionnaire instead.
#include "platform/Socket.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

class ControlSet;
class DebugLog;
class Dialogs;
class LineReceiver;
class UdpSender;

// What the terminal questionnaire offers the TCP server (absent: nothing is done).
struct TcpQuestionnaireHooks {
    std::function<void(int index)> INIT_TERM;
    std::function<void(int index, const std::string& text)> QST_RX_ANSWER;
    // The caption of the questionnaire window's B_INIT_TERM.
    std::function<void(const std::string& caption)> setInitTermCaption;
    // B_Telnet_Qst: shows the questionnaire window.
    std::function<void()> showWindow;
};

class TcpChannel {
public:
    // At most this many accepted sockets (the questionnaire keeps one slot per terminal).
    static constexpr int kMaxClients = 32;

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

    Socket& TCPIP() { return *m_tcpip; }
    int listenCount() const { return static_cast<int>(m_listen.size()); }
    Socket* TCPIPLISTEN(int index) const;

    // Shut-down: the client or listening socket and every accepted socket closed.
    void closeAll();

private:
    bool serverMode() const;
    void setStatus(const std::string& text, const std::string* toolTip = nullptr);
    void append(const std::string& text);
    void handOver(std::string piece);
    Socket& createListenSocket(int index);

    ControlSet& m_main;
    SocketFactory& m_sockets;
    UdpSender* m_udp;
    DebugLog* m_debug;
    Dialogs* m_dialogs;
    LineReceiver* m_receiver = nullptr;
    TcpQuestionnaireHooks m_questionnaire;
    std::unique_ptr<Socket> m_tcpip;
    std::vector<std::unique_ptr<Socket>> m_listen;
    // The receive buffer as it was at the previous receive tick.
    std::string LST_RX_TCP;
    bool m_handingOver = false;
};

// Helpers of the framing, public for their tests.
namespace tcp {
// Removes every whole filler sequence (bytes 254 248 8 2 4 3); single bytes of it stay.
std::string removeFiller(std::string text);
// Removes peer markers a peer sent itself ("[[**RXIP:" ... "**]]", or a lone opening), so that
// only the server's own markers name a peer's address.
std::string removePeerMarkers(std::string text);
// Parentheses of the phone and tablet mode: "((" and "))" are literal parentheses, a single
// "(" or ")" a brace; one left-to-right scan.
std::string mapParentheses(const std::string& text);
} // namespace tcp

} // namespace corvane
