// The TCP channel's account of its peers: the send rule, what each peer was given and has taken,
// its bound, the stall watch that drops a peer that takes nothing, and the shut-down.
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

uint64_t TcpChannel::takenBy(Socket& socket, size_t unacknowledged) const {
    const auto known = m_written.find(&socket);
    const uint64_t written = known == m_written.end() ? 0 : known->second;
    return written >= unacknowledged ? written - unacknowledged : 0;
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
        const size_t unacknowledged = socket.unacknowledgedBytes();
        if (unacknowledged == 0)
            return; // it holds nothing: a later stall is counted from when it is seen
        // What the peer has acknowledged only grows: the same amount as at the last look means it
        // took nothing since, however much was sent to it meanwhile.
        const uint64_t taken = takenBy(socket, unacknowledged);
        const auto known = m_stalls.find(&socket);
        const Stall stall = known == m_stalls.end() || known->second.taken != taken ? Stall{taken, at} : known->second;
        const bool holds = waited || socket.unsentBytes() + 2 * kRoomHeadroom >= boundOf(index);
        if (holds && stall.since.msecsTo(at) >= kStalledPeerSeconds * 1000) {
            dropForUnsent(socket, index,
                          "disconnected " + nameOf(socket, index) + ": it took nothing of the " +
                              std::to_string(unacknowledged) + " byte(s) waiting for it for " +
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
        if (known == m_stalls.end() || known->second.since.msecsTo(at) < kSilentPeerSeconds * 1000)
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
    if (const size_t unsent = socket.unacknowledgedBytes(); unsent > 0)
        debug("connection to " + who + " ended: " + std::to_string(unsent) +
              " byte(s) sent to it were not taken and are dropped");
}

bool TcpChannel::flushed() {
    bool done = true;
    eachPeer([&](Socket& socket, int) { done = socket.unacknowledgedBytes() == 0 && done; });
    return done;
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

size_t TcpChannel::mostUnacknowledged() {
    size_t most = 0;
    eachPeer([&](Socket& socket, int) { most = std::max(most, socket.unacknowledgedBytes()); });
    return most;
}

uint64_t TcpChannel::left() {
    // A line has arrived once every peer acknowledged it. A socket connected later than a byte
    // was sent never had it: the most any one of them has not acknowledged is what has not left.
    const uint64_t unsent = mostUnacknowledged();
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
