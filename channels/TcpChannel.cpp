/*
 * Runs the TCP section of the main window: its controls, the client or listening socket, the up to
 * kMaxClients accepted sockets and their status display. The constructor ties the client socket's
 * events to the TCPIP_ handlers, and install ties the controls to the others, so install must run
 * before any control works. SW_IP_CL_SE_Click switches between listening and client mode, and
 * TIM_IP_Timer keeps that mode alive by relistening or reconnecting. Connection requests fill the
 * first slot that is not connected. Every socket event rewrites AFF_TCP_STATUS, and in server mode
 * it ends with a client count there.
 */
#include "channels/TcpChannel.h"

#include "channels/TaggedMessages.h"
#include "pipeline/DebugLog.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/UdpSender.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace corvane {

namespace {

constexpr uint32_t kLightGreen = 0x80FF80;
constexpr uint32_t kButtonFace = 0x8000000F;
constexpr int kDefaultPeriod = 100;

// Pads to at least two digits: 5 gives "05" and 32 gives "32"; 16 bytes hold any int.
std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

} // namespace

// The socket events capture this, so each one runs a handler of this object.
TcpChannel::TcpChannel(ControlSet& main, SocketFactory& sockets, UdpSender* udp, DebugLog* debug, Dialogs* dialogs)
    : m_main(main), m_sockets(sockets), m_udp(udp), m_debug(debug), m_dialogs(dialogs), m_tcpip(sockets.create()) {
    Socket::Events events;
    events.connect = [this] { TCPIP_Connect(); };
    events.close = [this] { TCPIP_Close(); };
    events.error = [this](int, const std::string& description) { TCPIP_Error(description); };
    events.dataArrival = [this](int) { TCPIP_DataArrival(); };
    events.connectionRequest = [this](int requestId) { TCPIP_ConnectionRequest(requestId); };
    m_tcpip->setEvents(std::move(events));
    // The client connection's pending text is kept in TIM_TX_TCP's Tag, not in m_client.own.
    m_client.tag = &m_main.get("TIM_TX_TCP");
    // The stall watch runs only while a peer is near its bound: a send runs checkUnsent, but a
    // peer fed by a sender that waits for room gets no send while it takes nothing.
    m_stallTimer = std::make_unique<QTimer>();
    // Built here but not started: each timeout runs checkStalledPeers once a second while it runs.
    m_stallTimer->setInterval(1000);
    QObject::connect(m_stallTimer.get(), &QTimer::timeout, [this] { checkStalledPeers(); });
}

// Closes every socket while the members their events reach still exist.
TcpChannel::~TcpChannel() {
    closeAll();
}

void TcpChannel::install() {
    m_main.get("SW_IP_CL_SE", 0).setHandler([this] { SW_IP_CL_SE_Click(); });
    // Both items of the mode option share one handler, which reads the selected one itself.
    m_main.get("SW_IP_CL_SE", 1).setHandler([this] { SW_IP_CL_SE_Click(); });
    m_main.get("INP_IP_PORT").setHandler([this] { INP_IP_PORT_Change(); });
    m_main.get("INP_TCP_ETX").setHandler([this] { INP_TCP_ETX_Change(); });
    m_main.get("AFF_TCP_STATUS").setHandler([this] { AFF_TCP_STATUS_Change(); });
    m_main.get("AFF_TCP_STATUS").setEventHandler(Control::Event::DblClick, [this] { resetRequest(); });
    m_main.get("B_IP_RESET").setHandler([this] { resetRequest(); });
    m_main.get("INP_IP_TCP").setKeyPressHandler([this](int key) {
        resetRequest();
        // Returning the key unchanged lets the typing go on after the reset request.
        return key;
    });
    m_main.get("B_HELP_TCPETX").setHandler([this] { B_HELP_TCPETX_Click(); });
    m_main.get("SW_Telnet_Qst").setHandler([this] { SW_Telnet_Qst_Click(); });
    m_main.get("B_Telnet_Qst").setHandler([this] { B_Telnet_Qst_Click(); });
    // "Question(s)" is enabled only in server mode with the questionnaire switched on.
    SW_Telnet_Qst_Click();
    // The receive timer runs only while text waits in the buffer.
    m_main.get("TIM_TX_TCP").setEnabled(!m_main.get("TIM_TX_TCP").tag().empty());
}

bool TcpChannel::serverMode() const {
    return m_main.value("SW_IP_CL_SE", 1) == Control::True;
}

// Out of range gives null: with 3 sockets, index 3 or -1 gives nullptr.
Socket* TcpChannel::TCPIPLISTEN(int index) const {
    return index >= 0 && index < listenCount() ? m_listen[static_cast<size_t>(index)].get() : nullptr;
}

void TcpChannel::setStatus(const std::string& text, const std::string* toolTip) {
    Control& status = m_main.get("AFF_TCP_STATUS");
    // Without a toolTip the previous tip stays on the status.
    if (toolTip)
        status.setToolTip(*toolTip);
    status.setText(text);
}

// --- Mode, settings and status ---

void TcpChannel::SW_IP_CL_SE_Click() {
    // Any mode change first drops the client's unsent rest, so it is never joined to text from the
    // new link.
    dropClient("TCP mode applied again");
    Control& address = m_main.get("INP_IP_TCP");
    Control& telnet = m_main.get("SW_Telnet_Qst");
    Control& questions = m_main.get("B_Telnet_Qst");
    if (serverMode()) {
        // In server mode the address box shows this machine's address and cannot be edited.
        m_tcpip->setLocalPort(tcp::portNumber(m_main.text("INP_IP_PORT")));
        m_tcpip->listen();
        address.setText(m_tcpip->localIP());
        address.setEnabled(false);
        setStatus("LISTEN");
        telnet.setVisible(true);
        if (telnet.value() == 1)
            questions.setEnabled(true);
        questions.setVisible(true);
    } else {
        m_tcpip->setLocalPort(0);
        address.setEnabled(true);
        questions.setVisible(false);
        telnet.setVisible(false);
    }
}

void TcpChannel::INP_IP_PORT_Change() {
    // A new port applies the whole mode again, which drops the client text and listens anew.
    SW_IP_CL_SE_Click();
}

void TcpChannel::SW_Telnet_Qst_Click() {
    m_main.get("B_Telnet_Qst").setEnabled(m_main.value("SW_Telnet_Qst") == 1 && serverMode());
}

void TcpChannel::B_Telnet_Qst_Click() {
    if (m_questionnaire.showWindow)
        m_questionnaire.showWindow();
}

void TcpChannel::resetRequest() {
    // Only client mode shows "RESET"; the server's status stays a count of its clients.
    if (!serverMode())
        setStatus("RESET");
}

void TcpChannel::INP_TCP_ETX_Change() {
    const std::string& text = m_main.text("INP_TCP_ETX");
    Control& timer = m_main.get("TIM_TX_TCP");
    // Without a 'T' the text is an end character, and the timer runs at the default 100 ms.
    if (text.find('T') == std::string::npos) {
        timer.setInterval(kDefaultPeriod);
        return;
    }
    const std::string trimmed = trimBlanks(text);
    // The number follows the first character: "T2000" gives 2000, which timerPeriod keeps within 1
    // to 65535. "T" alone or "T0" leaves the period as it was.
    const double quiet = trimmed.size() > 1 ? readNumber(std::string_view(trimmed).substr(1)) : 0;
    if (quiet > 0)
        timer.setInterval(tcp::timerPeriod(quiet));
}

void TcpChannel::B_HELP_TCPETX_Click() {
    if (!m_dialogs)
        return;
    m_dialogs->messageBox("Valid ASCII ETX: The ETX (end of text character) is optional:\r\n"
                          "Perfect if your string ends always with the same character.\r\n"
                          "*ASCII characters from 0 to 255\r\n"
                          "\r\n"
                          "If your string have now ETX you can specify a TIMEOUT\r\n"
                          "Example, for a TIMEOUT of 1 second enter: T1000\r\n"
                          "Example, for a TIMEOUT of 2 second enter: T2000\r\n",
                          MsgBox::Information, "end of text character");
}

void TcpChannel::AFF_TCP_STATUS_Change() {
    Control& status = m_main.get("AFF_TCP_STATUS");
    Control& warning = m_main.get("FLECHE_TCP");
    // The warning arrow is shown for every status except one that holds "CONNECT".
    warning.setVisible(true);
    warning.setTag("1");
    // Any text with "CONNECT" in it matches, so "05 CONNECTED" also turns light green.
    if (status.text().find("CONNECT") != std::string::npos) {
        status.setBackColor(kLightGreen);
        warning.setVisible(false);
        warning.setTag("0");
    } else if (status.text() != "-----") {
        status.setBackColor(m_main.get("ROUGE").backColor());
    } else {
        status.setBackColor(kButtonFace);
    }
}

// --- Supervisor ---

void TcpChannel::TIM_IP_Timer() {
    const std::string address = trimBlanks(m_main.text("INP_IP_TCP"));
    // With no address the supervisor does nothing, in either mode.
    if (address.empty())
        return;
    if (serverMode()) {
        // A server whose socket stopped listening is closed and listens again on the same socket.
        if (m_tcpip->state() != Socket::Listening) {
            m_tcpip->close();
            m_tcpip->listen();
        }
        return;
    }
    std::string digits = address;
    std::erase_if(digits, [](char c) { return c == '.' || c == '0'; });
    if (trimBlanks(digits).empty())
        return;
    if (m_main.value("SW_IP_CL_SE", 0) != Control::True)
        return;
    // The socket decides, not the status text: a skin or a local close can leave "CONNECT"
    // showing on a link that is down.
    const int state = m_tcpip->state();
    if (state == Socket::Connected)
        return;
    // A closed socket gets a new connection attempt on every tick until it connects.
    if (state == Socket::Closed) {
        m_tcpip->connectTo(m_main.text("INP_IP_TCP"), tcp::portNumber(m_main.text("INP_IP_PORT")));
        setStatus("TRY:Connect");
        return;
    }
    // A link that broke or that the peer closed: its rest goes on before the socket closes.
    endClient();
    m_tcpip->close();
    setStatus("TRY:Close");
    if (m_udp) {
        m_udp->setRemoteHost(m_tcpip->remoteHost());
        // The nudge goes to the port UDP_TX already holds; with none it is not sent.
        if (m_udp->remotePort() >= 1 && m_udp->remotePort() <= 65535)
            m_udp->send(std::string{'\xFE', '\xFF', '\x06'} + m_tcpip->remoteHost());
    }
}

// --- Server: accepting and counting ---

Socket& TcpChannel::createListenSocket(int index) {
    auto socket = m_sockets.create();
    Socket::Events events;
    events.connect = [this, index] { TCPIPLISTEN_Connect(index); };
    events.close = [this, index] { TCPIPLISTEN_Close(index); };
    events.error = [this, index](int, const std::string& description) { TCPIPLISTEN_Error(index, description); };
    events.dataArrival = [this, index](int) { TCPIPLISTEN_DataArrival(index); };
    socket->setEvents(std::move(events));
    m_listen.push_back(std::move(socket));
    return *m_listen.back();
}

int TcpChannel::firstFreeSlot() const {
    // Gives the first slot whose socket is not connected, or listenCount when all are connected.
    int i = 0;
    while (i < listenCount() && m_listen[static_cast<size_t>(i)]->state() == Socket::Connected)
        ++i;
    return i;
}

void TcpChannel::noticeCloses() {
    for (int i = 0; i < listenCount(); ++i) {
        Socket& socket = *m_listen[static_cast<size_t>(i)];
        // Bytes, then the close behind them: a few rounds reach the close of a peer that sent
        // a line and hung up; a live peer simply shows nothing more.
        for (int round = 0; round < 4 && socket.state() == Socket::Connected; ++round) {
            readPeer(i, true);
            socket.poll();
            if (socket.bytesAvailable() == 0)
                break;
        }
        // A slot left in Closing no longer counts as connected, so firstFreeSlot can reuse it.
        if (socket.state() == Socket::Closing)
            endPeer(i);
    }
}

void TcpChannel::TCPIP_ConnectionRequest(int requestId) {
    int i = firstFreeSlot();
    // Only a full table of kMaxClients connected slots looks for hung-up peers before a refusal.
    if (i == listenCount() && listenCount() >= kMaxClients) {
        noticeCloses();
        i = firstFreeSlot();
    }
    // With slots 0 to 2 connected and slot 3 free, the status reads "04 CONNECTED".
    const int n = i + 1; // every slot before the first free one is connected
    if (i == listenCount()) {
        if (listenCount() >= kMaxClients) {
            // Not accepted: the socket layer refuses the request once this event is over.
            debug("Connection refused: " + std::to_string(kMaxClients) + " clients connected");
            return;
        }
        // A new socket is added only when no slot is free and fewer than kMaxClients exist.
        createListenSocket(i);
    }
    // A slot whose peer left keeps that peer's rest apart from the next peer's text.
    if (m_listen[static_cast<size_t>(i)]->state() != Socket::Closed)
        endPeer(i);
    Socket& slot = *m_listen[static_cast<size_t>(i)];
    // Closing first lets a socket of a finished connection accept the new one.
    slot.close();
    slot.accept(requestId);
    setStatus(twoDigits(n) + " CONNECTED");
    if (m_questionnaire.setInitTermCaption)
        m_questionnaire.setInitTermCaption("Initialize the " + twoDigits(n) + " terminal(s) connected");
    // The questionnaire prepares the terminal only when its switch is on.
    if (m_main.value("SW_Telnet_Qst") == 1 && m_questionnaire.INIT_TERM)
        m_questionnaire.INIT_TERM(i);
}

void TcpChannel::COUNT_TCP_CLIENTS() {
    if (!serverMode())
        return;
    int n = 0;
    for (int i = 0; i < listenCount(); ++i) {
        const int state = m_listen[static_cast<size_t>(i)]->state();
        if (state == Socket::Connected)
            ++n;
        else if (state == Socket::Closing)
            endPeer(i);
    }
    setStatus(twoDigits(n) + " CONNECTED");
    if (m_questionnaire.setInitTermCaption)
        m_questionnaire.setInitTermCaption("Initialize the " + twoDigits(n) + " terminal(s) connected");
}

// --- Socket events ---

void TcpChannel::TCPIP_Connect() {
    static const std::string tip = "TCP CONNECTION OK";
    setStatus("CONNECT", &tip);
}

void TcpChannel::TCPIP_Close() {
    static const std::string tip = "TCP CONNECTION CLOSED";
    // The rest is taken in before the status changes, so the close keeps it for hand-over.
    endClient();
    setStatus("CLOSE", &tip);
}

void TcpChannel::TCPIP_Error(const std::string& description) {
    endClient();
    // With no address, an error shows "-----" rather than "ERROR".
    if (trimBlanks(m_main.text("INP_IP_TCP")).empty())
        setStatus("-----");
    else
        setStatus("ERROR", &description);
}

void TcpChannel::TCPIPLISTEN_Connect(int) {
    static const std::string tip = "TCP CONNECTION OK";
    setStatus("CONNECT", &tip);
    COUNT_TCP_CLIENTS();
}

void TcpChannel::TCPIPLISTEN_Close(int) {
    static const std::string tip = "TCP CONNECTION CLOSED";
    // In server mode, COUNT_TCP_CLIENTS at once replaces "CLOSE" with the count.
    setStatus("CLOSE", &tip);
    COUNT_TCP_CLIENTS();
}

void TcpChannel::TCPIPLISTEN_Error(int index, const std::string& description) {
    // The link broke: the peer's rest goes on; the slot stays as it is until it is reused.
    if (Pending* pending = livePeer(index)) {
        readPeer(index, true);
        pending->ended = true;
        // slot -1 separates this text from the slot, so a later peer of the same slot starts a
        // text of its own.
        pending->slot = -1;
    }
    setStatus("ERROR", &description);
    COUNT_TCP_CLIENTS();
}

void TcpChannel::TCPIP_DataArrival() {
    readClient(false);
}

void TcpChannel::TCPIPLISTEN_DataArrival(int index) {
    readPeer(index, false);
    // The count follows the read, because a read can show that the peer has closed.
    COUNT_TCP_CLIENTS();
}

void TcpChannel::debug(const std::string& text) {
    // Debug lines are marked "TCP:"; with no debug log they are dropped.
    if (m_debug)
        m_debug->ADD_DEBUG(text, "TCP:");
}

} // namespace corvane
