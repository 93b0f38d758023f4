// The TCP channel's hand-over: the receive timer frames the pending texts by end character or
// quiet time and hands the pieces to GEST_RX_DATA in the order they arrived.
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

// --- Framing and hand-over ---

std::string TcpChannel::SEARCH_IP(std::string& text) {
    for (size_t at; (at = text.find(tcp::kMarkerOpen)) != std::string::npos;) {
        const size_t close = text.find(tcp::kMarkerClose, at);
        if (close == std::string::npos)
            break; // an unclosed marker stays as text
        m_main.setText("AFF_LST_IP", text.substr(at + tcp::kMarkerOpen.size(), close - at - tcp::kMarkerOpen.size()));
        text = text.substr(0, at) + text.substr(close + tcp::kMarkerClose.size());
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
        if (quiet > 0 && tcp::timerPeriod(quiet) != timer.interval())
            timer.setInterval(tcp::timerPeriod(quiet));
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

} // namespace corvane
