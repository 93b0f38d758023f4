#include "channels/TcpChannel.h"

#include "channels/TaggedMessages.h"
#include "pipeline/DebugLog.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/ControlSet.h"
#include "platform/Dialogs.h"
#include "platform/UdpSender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane {

namespace {

const std::string kMarkerOpen = "[[**RXIP:";
const std::string kMarkerClose = "**]]";
constexpr uint32_t kLightGreen = 0x80FF80;
constexpr uint32_t kButtonFace = 0x8000000F;
constexpr int kDefaultPeriod = 100;
constexpr int kLongestPeriod = 65535;

std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Whole milliseconds of a timer, kept inside the timer's range.
int period(double ms) { return static_cast<int>(std::clamp<int64_t>(roundHalfEven(ms), 1, kLongestPeriod)); }

} // namespace

namespace tcp {

std::string removeFiller(std::string text) {
    static const std::string filler = {'\xFE', '\xF8', '\x08', '\x02', '\x04', '\x03'};
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (size_t hit; (hit = text.find(filler, at)) != std::string::npos; at = hit + filler.size())
        out.append(text, at, hit - at);
    out.append(text, at, std::string::npos);
    return out;
}

std::string removePeerMarkers(std::string text) {
    for (size_t at; (at = text.find(kMarkerOpen)) != std::string::npos;) {
        const size_t close = text.find(kMarkerClose, at + kMarkerOpen.size());
        const size_t end = close == std::string::npos ? at + kMarkerOpen.size() : close + kMarkerClose.size();
        text.erase(at, end - at);
    }
    return text;
}

std::string mapParentheses(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '(' || c == ')') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
        } else if (c == '(') {
            out += '{';
        } else if (c == ')') {
            out += '}';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace tcp

TcpChannel::TcpChannel(ControlSet& main, SocketFactory& sockets, UdpSender* udp, DebugLog* debug, Dialogs* dialogs)
    : m_main(main), m_sockets(sockets), m_udp(udp), m_debug(debug), m_dialogs(dialogs), m_tcpip(sockets.create()) {
    Socket::Events events;
    events.connect = [this] { TCPIP_Connect(); };
    events.close = [this] { TCPIP_Close(); };
    events.error = [this](int, const std::string& description) { TCPIP_Error(description); };
    events.dataArrival = [this](int) { TCPIP_DataArrival(); };
    events.connectionRequest = [this](int requestId) { TCPIP_ConnectionRequest(requestId); };
    m_tcpip->setEvents(std::move(events));
}

TcpChannel::~TcpChannel() { closeAll(); }

void TcpChannel::install() {
    m_main.get("SW_IP_CL_SE", 0).setHandler([this] { SW_IP_CL_SE_Click(); });
    m_main.get("SW_IP_CL_SE", 1).setHandler([this] { SW_IP_CL_SE_Click(); });
    m_main.get("INP_IP_PORT").setHandler([this] { INP_IP_PORT_Change(); });
    m_main.get("INP_TCP_ETX").setHandler([this] { INP_TCP_ETX_Change(); });
    m_main.get("AFF_TCP_STATUS").setHandler([this] { AFF_TCP_STATUS_Change(); });
    m_main.get("AFF_TCP_STATUS").setEventHandler(Control::Event::DblClick, [this] { resetRequest(); });
    m_main.get("B_IP_RESET").setHandler([this] { resetRequest(); });
    m_main.get("INP_IP_TCP").setKeyPressHandler([this](int key) {
        resetRequest();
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

bool TcpChannel::serverMode() const { return m_main.value("SW_IP_CL_SE", 1) == Control::True; }

Socket* TcpChannel::TCPIPLISTEN(int index) const {
    return index >= 0 && index < listenCount() ? m_listen[static_cast<size_t>(index)].get() : nullptr;
}

void TcpChannel::setStatus(const std::string& text, const std::string* toolTip) {
    Control& status = m_main.get("AFF_TCP_STATUS");
    if (toolTip)
        status.setToolTip(*toolTip);
    status.setText(text);
}

// --- Mode, settings and status ---

void TcpChannel::SW_IP_CL_SE_Click() {
    m_tcpip->close();
    Control& address = m_main.get("INP_IP_TCP");
    Control& telnet = m_main.get("SW_Telnet_Qst");
    Control& questions = m_main.get("B_Telnet_Qst");
    if (serverMode()) {
        m_tcpip->setLocalPort(static_cast<int>(roundHalfEven(readNumber(m_main.text("INP_IP_PORT")))));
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

void TcpChannel::INP_IP_PORT_Change() { SW_IP_CL_SE_Click(); }

void TcpChannel::SW_Telnet_Qst_Click() {
    m_main.get("B_Telnet_Qst").setEnabled(m_main.value("SW_Telnet_Qst") == 1 && serverMode());
}

void TcpChannel::B_Telnet_Qst_Click() {
    if (m_questionnaire.showWindow)
        m_questionnaire.showWindow();
}

void TcpChannel::resetRequest() {
    if (!serverMode())
        setStatus("RESET");
}

void TcpChannel::INP_TCP_ETX_Change() {
    const std::string& text = m_main.text("INP_TCP_ETX");
    Control& timer = m_main.get("TIM_TX_TCP");
    if (text.find('T') == std::string::npos) {
        timer.setInterval(kDefaultPeriod);
        return;
    }
    const std::string trimmed = trimBlanks(text);
    const double quiet = trimmed.size() > 1 ? readNumber(std::string_view(trimmed).substr(1)) : 0;
    if (quiet > 0)
        timer.setInterval(period(quiet));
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
    warning.setVisible(true);
    warning.setTag("1");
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
    if (address.empty())
        return;
    if (serverMode()) {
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
    if (state == Socket::Closed) {
        m_tcpip->connectTo(m_main.text("INP_IP_TCP"),
                           static_cast<int>(roundHalfEven(readNumber(m_main.text("INP_IP_PORT")))));
        setStatus("TRY:Connect");
        return;
    }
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

void TcpChannel::TCPIP_ConnectionRequest(int requestId) {
    int n = 1;
    int i = 0;
    for (; i < listenCount(); ++i) {
        if (m_listen[static_cast<size_t>(i)]->state() != Socket::Connected)
            break;
        ++n;
    }
    if (i == listenCount()) {
        if (listenCount() >= kMaxClients) {
            // Not accepted: the socket layer refuses the request once this event is over.
            if (m_debug)
                m_debug->ADD_DEBUG("Connection refused: " + std::to_string(kMaxClients) + " clients connected",
                                   "TCP:");
            return;
        }
        createListenSocket(i);
    }
    Socket& slot = *m_listen[static_cast<size_t>(i)];
    slot.close();
    slot.accept(requestId);
    setStatus(twoDigits(n) + " CONNECTED");
    if (m_questionnaire.setInitTermCaption)
        m_questionnaire.setInitTermCaption("Initialize the " + twoDigits(n) + " terminal(s) connected");
    if (m_main.value("SW_Telnet_Qst") == 1 && m_questionnaire.INIT_TERM)
        m_questionnaire.INIT_TERM(i);
}

void TcpChannel::COUNT_TCP_CLIENTS() {
    if (!serverMode())
        return;
    int n = 0;
    for (auto& socket : m_listen) {
        if (socket->state() == Socket::Connected)
            ++n;
        else if (socket->state() == Socket::Closing)
            socket->close();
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
    setStatus("CLOSE", &tip);
}

void TcpChannel::TCPIP_Error(const std::string& description) {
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
    setStatus("CLOSE", &tip);
    COUNT_TCP_CLIENTS();
}

void TcpChannel::TCPIPLISTEN_Error(int, const std::string& description) {
    setStatus("ERROR", &description);
    COUNT_TCP_CLIENTS();
}

void TcpChannel::append(const std::string& text) {
    Control& timer = m_main.get("TIM_TX_TCP");
    timer.setTag(timer.tag() + text);
    timer.setEnabled(true);
}

void TcpChannel::TCPIP_DataArrival() {
    std::string text = tcp::removeFiller(m_tcpip->getData());
    // The acknowledgement goes back on the socket the text came from.
    DECODE_TAGGED_RX(text, [this](const std::string& marker) { m_tcpip->sendData(marker); });
    text = tcp::removePeerMarkers(std::move(text));
    if (!text.empty())
        append(text);
}

void TcpChannel::TCPIPLISTEN_DataArrival(int index) {
    Socket* socket = TCPIPLISTEN(index);
    if (!socket)
        return;
    std::string text = socket->getData();
    if (m_main.value("SW_Telnet_Qst") == 1) {
        if (m_questionnaire.QST_RX_ANSWER)
            m_questionnaire.QST_RX_ANSWER(index, text);
    } else {
        text = tcp::removePeerMarkers(tcp::removeFiller(std::move(text)));
        if (!text.empty()) {
            // The peer's marker goes in front of the whole pending buffer.
            Control& timer = m_main.get("TIM_TX_TCP");
            timer.setTag(kMarkerOpen + socket->remoteHostIP() + kMarkerClose + timer.tag() + text);
            timer.setEnabled(true);
        }
    }
    COUNT_TCP_CLIENTS();
}

// --- Framing and hand-over ---

std::string TcpChannel::SEARCH_IP(std::string& text) {
    for (size_t at; (at = text.find(kMarkerOpen)) != std::string::npos;) {
        const size_t close = text.find(kMarkerClose, at);
        if (close == std::string::npos)
            break; // an unclosed marker stays as text
        m_main.setText("AFF_LST_IP", text.substr(at + kMarkerOpen.size(), close - at - kMarkerOpen.size()));
        text = text.substr(0, at) + text.substr(close + kMarkerClose.size());
    }
    return text;
}

void TcpChannel::handOver(std::string piece) {
    if (m_main.value("SW_IPOD") == 1)
        piece = tcp::mapParentheses(piece);
    std::string line = SEARCH_IP(piece);
    if (m_receiver)
        m_receiver->GEST_RX_DATA(line, "TCP");
}

void TcpChannel::TIM_TX_TCP_Timer() {
    // A hand-over may yield to the event loop: the next tick waits until it is over, so the
    // pieces keep their order.
    if (m_handingOver)
        return;
    Control& timer = m_main.get("TIM_TX_TCP");
    if (timer.tag().empty()) {
        LST_RX_TCP.clear();
        timer.setEnabled(false);
        return;
    }
    const std::string etx = trimBlanks(m_main.text("INP_TCP_ETX"));
    m_handingOver = true;
    if (!etx.empty() && etx.find('T') == std::string::npos) {
        // End-character mode: every complete piece goes at every tick, even while more text
        // arrives. The buffer loses each piece before it is handed over, so text arriving
        // meanwhile is kept after the rest.
        const int64_t code = roundHalfEven(readNumber(m_main.text("INP_TCP_ETX")));
        if (code >= 0 && code <= 255) {
            const char end = static_cast<char>(code);
            for (size_t at; (at = timer.tag().find(end)) != std::string::npos;) {
                std::string piece = timer.tag().substr(0, at + 1);
                timer.setTag(timer.tag().substr(at + 1));
                LST_RX_TCP = timer.tag();
                handOver(std::move(piece));
            }
        }
    } else if (timer.tag() != LST_RX_TCP) {
        // Quiet-time mode: the text is still arriving.
        LST_RX_TCP = timer.tag();
    } else {
        if (etx.find('T') != std::string::npos) {
            const double quiet = etx.size() > 1 ? readNumber(std::string_view(etx).substr(1)) : 0;
            if (quiet > 0 && period(quiet) != timer.interval())
                timer.setInterval(period(quiet));
        }
        std::string piece = timer.tag();
        timer.setTag("");
        LST_RX_TCP.clear();
        handOver(std::move(piece));
    }
    m_handingOver = false;
}

// --- Sending and shut-down ---

bool TcpChannel::send(const std::string& bytes) {
    if (m_tcpip->state() == Socket::Connected)
        return m_tcpip->sendData(bytes);
    bool sent = false;
    if (serverMode())
        for (auto& socket : m_listen)
            if (socket->state() == Socket::Connected)
                sent = socket->sendData(bytes) || sent;
    return sent;
}

void TcpChannel::closeAll() {
    m_tcpip->close();
    for (auto& socket : m_listen)
        socket->close();
}

} // namespace corvane
