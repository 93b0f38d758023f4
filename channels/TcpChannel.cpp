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
int period(double ms) {
    return static_cast<int>(std::clamp<int64_t>(roundHalfEven(ms), 1, kLongestPeriod));
}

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
    if (text.find(kMarkerOpen) == std::string::npos)
        return text;
    // One pass: an opening completed at the end of the result (also one that a removal brings
    // together from its neighbours) is taken out with everything up to its close.
    std::string out;
    out.reserve(text.size());
    size_t close = 0; // the next close at or after the position looked from
    bool closeKnown = false;
    for (size_t at = 0; at < text.size();) {
        out += text[at++];
        if (out.back() != ':' || out.size() < kMarkerOpen.size() ||
            out.compare(out.size() - kMarkerOpen.size(), kMarkerOpen.size(), kMarkerOpen) != 0)
            continue;
        out.resize(out.size() - kMarkerOpen.size());
        if (!closeKnown || (close != std::string::npos && close < at)) {
            close = text.find(kMarkerClose, at);
            closeKnown = true;
        }
        if (close != std::string::npos)
            at = close + kMarkerClose.size();
    }
    return out;
}

int portNumber(const std::string& text) {
    // Port 0 would make the server listen on a port of the system's choosing, which no device can
    // find; a huge number must not wrap round to a valid one.
    const int64_t port = roundHalfEven(readNumber(text));
    return port >= 1 && port <= 65535 ? static_cast<int>(port) : -1;
}

void inParts(const std::string& text, const std::function<void(std::string)>& handOn) {
    for (size_t at = 0; at < text.size(); at += kMaxPart)
        handOn(text.substr(at, kMaxPart));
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
    m_client.tag = &m_main.get("TIM_TX_TCP");
    // The stall watch runs only while a peer is near its bound: a send runs checkUnsent, but a
    // peer fed by a sender that waits for room gets no send while it takes nothing.
    m_stallTimer = std::make_unique<QTimer>();
    m_stallTimer->setInterval(1000);
    QObject::connect(m_stallTimer.get(), &QTimer::timeout, [this] { checkStalledPeers(); });
}

TcpChannel::~TcpChannel() {
    closeAll();
}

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

bool TcpChannel::serverMode() const {
    return m_main.value("SW_IP_CL_SE", 1) == Control::True;
}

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
    dropClient("TCP mode applied again");
    Control& address = m_main.get("INP_IP_TCP");
    Control& telnet = m_main.get("SW_Telnet_Qst");
    Control& questions = m_main.get("B_Telnet_Qst");
    if (serverMode()) {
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
        if (socket.state() == Socket::Closing)
            endPeer(i);
    }
}

void TcpChannel::TCPIP_ConnectionRequest(int requestId) {
    int i = firstFreeSlot();
    if (i == listenCount() && listenCount() >= kMaxClients) {
        noticeCloses();
        i = firstFreeSlot();
    }
    const int n = i + 1; // every slot before the first free one is connected
    if (i == listenCount()) {
        if (listenCount() >= kMaxClients) {
            // Not accepted: the socket layer refuses the request once this event is over.
            debug("Connection refused: " + std::to_string(kMaxClients) + " clients connected");
            return;
        }
        createListenSocket(i);
    }
    // A slot whose peer left keeps that peer's rest apart from the next peer's text.
    if (m_listen[static_cast<size_t>(i)]->state() != Socket::Closed)
        endPeer(i);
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
    endClient();
    setStatus("CLOSE", &tip);
}

void TcpChannel::TCPIP_Error(const std::string& description) {
    endClient();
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

void TcpChannel::TCPIPLISTEN_Error(int index, const std::string& description) {
    // The link broke: the peer's rest goes on; the slot stays as it is until it is reused.
    if (Pending* pending = livePeer(index)) {
        readPeer(index, true);
        pending->ended = true;
        pending->slot = -1;
    }
    setStatus("ERROR", &description);
    COUNT_TCP_CLIENTS();
}

// --- Pending texts ---

const std::string& TcpChannel::Pending::stored() const {
    return tag ? tag->tag() : own;
}

void TcpChannel::Pending::clear() {
    taken = stored().size();
    trim();
}

std::string_view TcpChannel::Pending::text() const {
    return std::string_view(stored()).substr(std::min(taken, stored().size()));
}

void TcpChannel::Pending::append(const std::string& more, uint64_t stamp) {
    if (tag)
        tag->setTag(tag->tag() + more); // at most the read-ahead: the client's text is bounded
    else
        own += more;
    arrivals.emplace_back(stored().size(), stamp);
    lastArrival = stamp;
}

std::string TcpChannel::Pending::take(size_t n) {
    std::string piece(text().substr(0, n));
    taken += piece.size();
    while (!arrivals.empty() && arrivals.front().first <= taken)
        arrivals.pop_front();
    // One copy of the rest per part's worth taken, not one per piece.
    if (taken >= tcp::kMaxPart || taken >= stored().size())
        trim();
    return piece;
}

void TcpChannel::Pending::trim() {
    const size_t n = std::min(taken, stored().size());
    taken = 0;
    if (n == 0)
        return;
    if (tag)
        tag->setTag(tag->tag().substr(n));
    else
        own.erase(0, n);
    for (auto& arrival : arrivals)
        arrival.first -= std::min(arrival.first, n);
    searched -= std::min(searched, n);
    if (stored().empty())
        arrivals.clear();
}

uint64_t TcpChannel::Pending::stampAt(size_t offset) const {
    // The arrivals wholly taken are gone: the search starts at the piece's own.
    for (const auto& [end, stamp] : arrivals)
        if (end > taken + offset)
            return stamp;
    return lastArrival; // text put in by other means counts as the latest arrival
}

size_t TcpChannel::Pending::completePiece(char end) {
    const std::string& all = stored();
    if (searchedFor != static_cast<unsigned char>(end)) {
        searchedFor = static_cast<unsigned char>(end);
        searched = 0;
    }
    // Where the last look found no end character is not looked at again.
    const size_t from = std::min(std::max(searched, taken), all.size());
    const size_t at = all.find(end, from);
    if (at == std::string::npos) {
        searched = all.size();
        return 0;
    }
    searched = at;
    return at + 1 - taken;
}

void TcpChannel::takeIn(Pending& pending, const std::string& text) {
    if (text.empty())
        return;
    pending.append(text, ++m_arrivals);
    m_main.get("TIM_TX_TCP").setEnabled(true);
}

TcpChannel::Pending* TcpChannel::livePeer(int index) {
    for (Pending& pending : m_pending)
        if (pending.slot == index && !pending.ended)
            return &pending;
    return nullptr;
}

namespace {
size_t roomFor(size_t pendingSize, bool all) {
    if (all)
        return std::numeric_limits<size_t>::max();
    return pendingSize < tcp::kReadAhead ? tcp::kReadAhead - pendingSize : 0;
}
} // namespace

void TcpChannel::readClient(bool all) {
    const size_t room = roomFor(m_client.text().size(), all);
    if (room == 0 || m_tcpip->bytesAvailable() == 0)
        return;
    std::string text = tcp::removeFiller(m_tcpip->getData(room));
    // The acknowledgement goes back on the socket the text came from.
    bool acknowledged = false;
    DECODE_TAGGED_RX(text, [&](const std::string& marker) { acknowledged = write(*m_tcpip, marker); });
    takeIn(m_client, tcp::removePeerMarkers(std::move(text)));
    if (acknowledged)
        checkUnsent(*m_tcpip, -1);
}

void TcpChannel::readPeer(int index, bool all) {
    Socket* socket = TCPIPLISTEN(index);
    if (!socket || socket->bytesAvailable() == 0)
        return;
    if (m_main.value("SW_Telnet_Qst") == 1) {
        // One small piece of keys at a time, and none while the questionnaire is still answering
        // the previous piece (its guard; a record handed over may yield): the keys wait in the
        // link, which holds the terminal back, and the receive timer reads them once the answer
        // is over.
        if (!m_questionnaire.answering || !m_questionnaire.answering(index)) {
            const std::string text = socket->getData(tcp::kQuestionnaireRead);
            if (m_questionnaire.QST_RX_ANSWER)
                m_questionnaire.QST_RX_ANSWER(index, text);
        }
        if (socket->bytesAvailable() > 0)
            m_main.get("TIM_TX_TCP").setEnabled(true);
        return;
    }
    Pending* pending = livePeer(index);
    const size_t room = roomFor(pending ? pending->text().size() : 0, all);
    if (room == 0)
        return;
    std::string text = tcp::removePeerMarkers(tcp::removeFiller(socket->getData(room)));
    if (text.empty())
        return;
    if (!pending) {
        pending = &m_pending.emplace_back();
        pending->slot = index;
        pending->peer = socket->remoteHostIP();
        pending->from = pending->peer;
    }
    takeIn(*pending, text);
}

void TcpChannel::endClient() {
    tellUntaken(*m_tcpip, m_tcpip->remoteHost());
    readClient(true);
    m_client.last.clear();
    if (m_client.text().empty())
        return;
    m_client.trim();
    Pending& rest = m_pending.emplace_back();
    rest.own = m_client.stored();
    rest.from = m_tcpip->remoteHost();
    rest.ended = true;
    rest.partsWent = m_client.partsWent;
    rest.lastArrival = m_client.lastArrival;
    rest.arrivals = m_client.arrivals;
    m_client.clear();
    m_client.partsWent = false;
    m_main.get("TIM_TX_TCP").setEnabled(true);
}

void TcpChannel::endPeer(int index) {
    Socket* socket = TCPIPLISTEN(index);
    if (!socket)
        return;
    tellUntaken(*socket, socket->remoteHostIP());
    readPeer(index, true);
    if (Pending* pending = livePeer(index)) {
        pending->ended = true;
        pending->slot = -1;
        m_main.get("TIM_TX_TCP").setEnabled(true);
    }
    socket->close();
}

void TcpChannel::debug(const std::string& text) {
    if (m_debug)
        m_debug->ADD_DEBUG(text, "TCP:");
}

namespace {
std::string droppedText(size_t dropped) {
    return dropped > 0 ? ": " + std::to_string(dropped) + " byte(s) received and not handed on were dropped" : "";
}
} // namespace

void TcpChannel::dropClient(const std::string& why, bool alwaysLog) {
    const size_t dropped = m_client.text().size() + m_tcpip->bytesAvailable();
    m_tcpip->close();
    m_client.clear();
    m_client.partsWent = false;
    m_client.last.clear();
    if (dropped > 0 || alwaysLog)
        debug(why + droppedText(dropped));
}

void TcpChannel::dropPeer(int index, const std::string& why, bool alwaysLog) {
    Socket* socket = TCPIPLISTEN(index);
    if (!socket)
        return;
    size_t dropped = socket->bytesAvailable();
    const std::string peer = socket->remoteHostIP();
    if (Pending* pending = livePeer(index)) {
        dropped += pending->text().size();
        pending->clear();
        pending->ended = true;
        pending->slot = -1;
    }
    socket->close();
    if (dropped > 0 || alwaysLog)
        debug((why.empty() ? "connection to " + peer + " closed" : why) + droppedText(dropped));
}

size_t TcpChannel::boundOf(int index) const {
    const bool questionnaire = index >= 0 && m_main.value("SW_Telnet_Qst") == 1;
    return questionnaire ? kMaxQuestionnaireUnsent : kMaxUnsent;
}

bool TcpChannel::checkUnsent(Socket& socket, int index) {
    const size_t bound = boundOf(index);
    const size_t unsent = socket.unsentBytes();
    if (unsent <= bound)
        return true;
    dropForUnsent(socket, index,
                  "disconnected " + nameOf(socket, index) + ": " + std::to_string(unsent) +
                      " byte(s) waiting to be sent (the peer does not read)");
    return false;
}

void TcpChannel::dropForUnsent(Socket& socket, int index, const std::string& why) {
    m_stalls.erase(&socket);
    if (index >= 0) {
        dropPeer(index, why, true);
        COUNT_TCP_CLIENTS();
    } else {
        dropClient(why, true);
        static const std::string tip = "TCP CONNECTION CLOSED";
        setStatus("CLOSE", &tip);
    }
}

QDateTime TcpChannel::now() const {
    return m_clock ? m_clock->now() : QDateTime::currentDateTime();
}

void TcpChannel::eachPeer(const std::function<void(Socket&, int)>& visit) {
    if (m_tcpip->state() == Socket::Connected) {
        visit(*m_tcpip, -1);
        return;
    }
    if (!serverMode())
        return;
    for (int i = 0; i < listenCount(); ++i)
        if (Socket* socket = TCPIPLISTEN(i); socket && socket->state() == Socket::Connected)
            visit(*socket, i);
}

bool TcpChannel::write(Socket& socket, const std::string& bytes) {
    if (!socket.sendData(bytes))
        return false;
    m_written[&socket] += bytes.size();
    return true;
}

uint64_t TcpChannel::takenBy(Socket& socket, size_t unsent) const {
    const auto known = m_written.find(&socket);
    const uint64_t written = known == m_written.end() ? 0 : known->second;
    return written >= unsent ? written - unsent : 0;
}

std::string TcpChannel::nameOf(Socket& socket, int index) const {
    return index >= 0 ? socket.remoteHostIP() : socket.remoteHost();
}

void TcpChannel::checkStalledPeers() {
    const bool waited = std::exchange(m_waited, false);
    const QDateTime at = now();
    std::map<const Socket*, Stall> stalls;
    bool holding = false;
    eachPeer([&](Socket& socket, int index) {
        const size_t unsent = socket.unsentBytes();
        if (unsent == 0)
            return; // it holds nothing: a later stall is counted from when it is seen
        // What the link has taken only grows: the same amount as at the last look means it took
        // nothing since, however much was sent to it meanwhile.
        const uint64_t taken = takenBy(socket, unsent);
        const auto known = m_stalls.find(&socket);
        const Stall stall = known == m_stalls.end() || known->second.taken != taken ? Stall{taken, at} : known->second;
        const bool holds = waited || unsent + 2 * kRoomHeadroom >= boundOf(index);
        if (holds && stall.since.msecsTo(at) >= kStalledPeerSeconds * 1000) {
            dropForUnsent(socket, index,
                          "disconnected " + nameOf(socket, index) + ": it took nothing of the " +
                              std::to_string(unsent) + " byte(s) waiting for it for " +
                              std::to_string(static_cast<int>(kStalledPeerSeconds)) + " s (the peer does not read)");
            return;
        }
        stalls[&socket] = stall;
        holding = holding || holds;
    });
    m_stalls = std::move(stalls);
    // The watch rests while nobody is held back; what each link took is kept meanwhile, so a
    // peer that took nothing all along is still known as such when someone waits for it again.
    if (!holding)
        m_stallTimer->stop();
    else if (!m_stallTimer->isActive())
        m_stallTimer->start();
}

void TcpChannel::watchStalls(bool waited) {
    m_waited = m_waited || waited;
    if (m_stallTimer->isActive())
        return;
    bool holds = m_waited;
    if (!holds)
        eachPeer([&](Socket& socket, int index) {
            holds = holds || socket.unsentBytes() + 2 * kRoomHeadroom >= boundOf(index);
        });
    if (holds)
        checkStalledPeers();
}

std::string TcpChannel::holdUp() {
    if (!m_stallTimer->isActive())
        return {};
    const QDateTime at = now();
    std::string names;
    int count = 0;
    eachPeer([&](Socket& socket, int index) {
        const auto known = m_stalls.find(&socket);
        if (known == m_stalls.end() || known->second.since.msecsTo(at) < 1000)
            return;
        names += (names.empty() ? "" : ", ") + nameOf(socket, index);
        ++count;
    });
    if (count == 0)
        return {};
    return names + (count == 1 ? " takes" : " take") + " nothing: dropped once " +
           std::to_string(static_cast<int>(kStalledPeerSeconds)) + " s pass without a byte taken";
}

void TcpChannel::tellUntaken(Socket& socket, const std::string& who) {
    m_stalls.erase(&socket);
    if (const size_t unsent = socket.unsentBytes(); unsent > 0)
        debug("connection to " + who + " ended: " + std::to_string(unsent) +
              " byte(s) sent to it were not taken and are dropped");
}

bool TcpChannel::flushed() {
    bool done = true;
    eachPeer([&](Socket& socket, int) { done = socket.unsentBytes() == 0 && done; });
    return done;
}

void TcpChannel::TCPIP_DataArrival() {
    readClient(false);
}

void TcpChannel::TCPIPLISTEN_DataArrival(int index) {
    readPeer(index, false);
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

void TcpChannel::handOver(const std::string& text, const std::string& peer) {
    for (size_t at = 0; at < text.size(); at += tcp::kMaxPart) {
        std::string piece = text.substr(at, tcp::kMaxPart);
        if (m_main.value("SW_IPOD") == 1)
            piece = tcp::mapParentheses(piece);
        // {TCP_ADR} names the peer whose text this is, as the connection itself tells it. Markers
        // inside the text (a peer's, perhaps sent in several reads) are removed without effect.
        if (!peer.empty())
            m_main.setText("AFF_LST_IP", peer);
        std::string line = tcp::removePeerMarkers(std::move(piece));
        if (!m_receiver)
            continue;
        // The parts still to come are held aside while this one is on its way.
        const size_t later = (text.size() - at - 1) / tcp::kMaxPart;
        m_heldAside += later;
        m_handOvers.GEST_RX_DATA(*m_receiver, line, "TCP");
        m_heldAside -= later;
    }
}

TcpChannel::Next TcpChannel::nextPiece(Pending& pending, char end, bool haveEnd) {
    const std::string_view text = pending.text();
    if (text.empty())
        return {};
    if (haveEnd)
        if (const size_t n = pending.completePiece(end); n > 0)
            return {n, pending.stampAt(n - 1), false};
    // A text without its end character goes on in whole parts once it fills one.
    if (const size_t whole = text.size() - text.size() % tcp::kMaxPart; whole > 0)
        return {whole, pending.stampAt(whole - 1), true};
    // The rest of a connection that is over can never get its end character: it goes on only as
    // the end of a text whose earlier parts went on.
    if (pending.ended) {
        if (pending.partsWent)
            return {text.size(), pending.stampAt(text.size() - 1), false};
        debug("connection of " + pending.from + " ended: " + std::to_string(text.size()) +
              " byte(s) received without the end character were dropped");
        pending.clear();
        pending.partsWent = false;
    }
    return {};
}

void TcpChannel::handOverPieces(char end, bool haveEnd, bool inner) {
    // Each connection's pieces are in arrival order already: the connections are merged, always
    // taking the one whose next piece arrived first. Each piece is taken out of its pending text
    // just before it is handed over and nothing else is held aside, so text arriving meanwhile
    // lands after the rest, and a tick inside a hand-over goes on with the next pieces in order.
    for (;;) {
        Pending* first = nullptr;
        Next next;
        auto consider = [&](Pending& pending) {
            const Next n = nextPiece(pending, end, haveEnd);
            if (n.length > 0 && (!first || n.stamp < next.stamp)) {
                first = &pending;
                next = n;
            }
        };
        for (Pending& pending : m_pending)
            consider(pending);
        consider(m_client);
        if (!first)
            return;
        const std::string peer = first->peer;
        const std::string piece = first->take(next.length);
        first->partsWent = next.whole;
        // The pending texts may change while the piece is on its way: nothing is kept of them.
        handOver(piece, peer);
        // Inside the hand-over of a line that asked a question, the first piece is its answer;
        // the rest waits for the asking line to finish.
        if (inner && !mayTickInside())
            return;
    }
}

void TcpChannel::quietTimeHandOver(Control& timer, const std::string& etx, bool inner) {
    // Quiet-time mode: each connection's text goes on its own once it has not changed for one
    // period (a connection that is over at once), in the order the texts became complete; a text
    // that never pauses goes on in whole parts meanwhile. Inside the hand-over of a line that
    // asked a question only the answer goes: the one text that became complete first.
    std::vector<Ready> ready;
    bool complete = false;
    Pending* answer = nullptr;
    auto take = [&](Pending& pending) {
        const std::string_view text = pending.text();
        if (text.empty())
            return;
        if (!pending.ended && text != pending.last) {
            const size_t whole = inner ? 0 : text.size() - text.size() % tcp::kMaxPart;
            if (whole > 0) {
                ready.push_back({pending.take(whole), pending.peer, pending.lastArrival});
                pending.partsWent = true;
            }
            pending.last = pending.text();
            return;
        }
        if (inner) {
            if (!answer || pending.lastArrival < answer->lastArrival)
                answer = &pending;
            return;
        }
        complete = true;
        ready.push_back({pending.take(text.size()), pending.peer, pending.lastArrival});
        pending.partsWent = false;
        pending.last.clear();
    };
    take(m_client);
    for (Pending& pending : m_pending)
        take(pending);
    if (answer) {
        complete = true;
        ready.push_back({answer->take(answer->text().size()), answer->peer, answer->lastArrival});
        answer->partsWent = false;
        answer->last.clear();
    }
    if (complete && etx.find('T') != std::string::npos) {
        const double quiet = etx.size() > 1 ? readNumber(std::string_view(etx).substr(1)) : 0;
        if (quiet > 0 && period(quiet) != timer.interval())
            timer.setInterval(period(quiet));
    }
    std::stable_sort(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) { return a.order < b.order; });
    m_heldAside += ready.size();
    for (const Ready& r : ready) {
        --m_heldAside;
        handOver(r.text, r.peer);
    }
}

bool TcpChannel::anythingWaits() const {
    if (!m_client.text().empty() || m_tcpip->bytesAvailable() > 0)
        return true;
    for (const Pending& pending : m_pending)
        if (!pending.text().empty())
            return true;
    for (const auto& socket : m_listen)
        if (socket->bytesAvailable() > 0)
            return true;
    return false;
}

size_t TcpChannel::pendingBytes() const {
    size_t n = m_client.text().size();
    for (const Pending& pending : m_pending)
        n += pending.text().size();
    return n;
}

bool TcpChannel::mayTickInside() const {
    // Only while the latest line handed over waits in the prompt its own call opened (a scan from
    // the same link answers the question its line asked), and no text taken out waits behind it.
    return m_heldAside == 0 && m_handOvers.waitInOwnPrompt(m_receiver);
}

void TcpChannel::TIM_TX_TCP_Timer() {
    // A hand-over may yield to the event loop, where this timer ticks again: the tick inside goes
    // on only while the line on its way waits in the question it asked, to hand over its answer;
    // otherwise it waits until the hand-over is over, so the pieces keep their order.
    if (m_handingOver && !mayTickInside())
        return;
    Control& timer = m_main.get("TIM_TX_TCP");
    // What waits in the sockets beyond the read-ahead comes in as the pending texts make room.
    readClient(false);
    for (int i = 0; i < listenCount(); ++i)
        readPeer(i, false);
    if (!anythingWaits()) {
        m_client.last.clear();
        // A live peer whose text already went on in parts keeps that knowledge for its end.
        m_pending.remove_if([](const Pending& pending) { return pending.ended || !pending.partsWent; });
        timer.setEnabled(false);
        return;
    }
    const std::string etx = trimBlanks(m_main.text("INP_TCP_ETX"));
    const bool outer = !m_handingOver;
    m_handingOver = true;
    // A line handed over may ask a question that the text behind it answers, received already or
    // still to come: the timer is started afresh, so that it can tick inside the hand-over (the
    // running tick's timer is never fired again). It runs on while anything waits.
    if (outer) {
        timer.setEnabled(false);
        timer.setEnabled(true);
    }
    // The texts may have been put in by other means since the last look for end characters.
    m_client.searched = 0;
    for (Pending& pending : m_pending)
        pending.searched = 0;
    const bool endCharacterMode = !etx.empty() && etx.find('T') == std::string::npos;
    if (endCharacterMode) {
        const int64_t code = roundHalfEven(readNumber(m_main.text("INP_TCP_ETX")));
        const bool haveEnd = code >= 0 && code <= 255;
        handOverPieces(static_cast<char>(haveEnd ? code : 0), haveEnd, !outer);
    } else {
        quietTimeHandOver(timer, etx, !outer);
    }
    m_client.trim();
    for (Pending& pending : m_pending)
        pending.trim();
    if (endCharacterMode) {
        m_client.last = m_client.text();
        for (Pending& pending : m_pending)
            pending.last = pending.text();
    }
    // Rests of connections that are over have gone on; their entries go.
    m_pending.remove_if([](const Pending& pending) { return pending.ended && pending.text().empty(); });
    m_handingOver = !outer;
}

// --- Sending and shut-down ---

bool TcpChannel::send(const std::string& bytes) {
    bool given = false;
    bool kept = false;
    eachPeer([&](Socket& socket, int index) {
        if (!write(socket, bytes))
            return;
        given = true;
        kept = checkUnsent(socket, index) || kept;
    });
    if (given)
        m_sent += bytes.size();
    watchStalls(false);
    return kept;
}

size_t TcpChannel::room() {
    size_t room = std::numeric_limits<size_t>::max();
    eachPeer([&](Socket& socket, int index) {
        const size_t bound = boundOf(index) - kRoomHeadroom;
        const size_t unsent = socket.unsentBytes();
        room = std::min(room, unsent >= bound ? size_t{0} : bound - unsent);
    });
    watchStalls(false);
    return room;
}

size_t TcpChannel::mostUnsent() {
    size_t most = 0;
    eachPeer([&](Socket& socket, int) { most = std::max(most, socket.unsentBytes()); });
    return most;
}

uint64_t TcpChannel::left() {
    // A socket connected later than a byte was sent never had it: the most any one of them
    // still holds is what has not left.
    const uint64_t unsent = mostUnsent();
    // Whoever asks waits for what the sockets hold: the stall watch looks at them meanwhile.
    if (unsent > 0)
        watchStalls(true);
    return unsent >= m_sent ? 0 : m_sent - unsent;
}

bool TcpChannel::sendTo(int index, const std::string& bytes) {
    Socket* socket = TCPIPLISTEN(index);
    if (!socket || socket->state() != Socket::Connected)
        return false;
    return write(*socket, bytes) && checkUnsent(*socket, index);
}

void TcpChannel::closeAll() {
    dropClient("connection closed");
    for (int i = 0; i < listenCount(); ++i)
        dropPeer(i, "");
    for (Pending& pending : m_pending)
        if (!pending.text().empty()) {
            debug("connection closed: " + std::to_string(pending.text().size()) +
                  " byte(s) received and not handed on were dropped");
            pending.clear();
        }
}

} // namespace corvane
