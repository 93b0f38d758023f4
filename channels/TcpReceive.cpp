// The TCP channel's receiving side: each connection's pending text, reading the sockets into it as
// far as it has room, and the ends of connections (a rest kept to go on, or dropped and told).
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

} // namespace corvane
