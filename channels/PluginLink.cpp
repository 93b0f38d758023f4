#include "channels/PluginLink.h"

#include "channels/TaggedMessages.h"
#include "channels/TcpChannel.h"
#include "pipeline/DebugLog.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/controls/ControlSet.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

namespace corvane {

std::string CHECKSUM4(const std::string& text) {
    // 64 bits hold the sum of any text this program can hold, so the digits never wrap.
    uint64_t sum = 0;
    for (const char c : text)
        sum += static_cast<unsigned char>(c);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(sum));
    std::string digits = hex;
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return digits.substr(0, 4);
}

PluginLink::PluginLink(ControlSet& main, SocketFactory& sockets, DebugLog* debug, Dialogs* dialogs)
    : m_main(main), m_debug(debug), m_dialogs(dialogs), m_socket(sockets.create()) {
    Socket::Events events;
    events.connect = [this] { TCP_VSP_Connect(); };
    events.close = [this] { TCP_VSP_Close(); };
    events.error = [this](int, const std::string& description) { TCP_VSP_Error(description); };
    events.dataArrival = [this](int) { TCP_VSP_DataArrival(); };
    m_socket->setEvents(std::move(events));
    // The receive timer runs only while text waits in the buffer.
    Control& timer = m_main.get("TIM_TX_TCPVSP");
    timer.setEnabled(!timer.tag().empty());
    // The stall watch runs only while the link is near its bound.
    m_stallTimer = std::make_unique<QTimer>();
    m_stallTimer->setInterval(1000);
    QObject::connect(m_stallTimer.get(), &QTimer::timeout, [this] { checkStalled(); });
}

PluginLink::~PluginLink() {
    m_socket->close();
}

std::string PluginLink::hostOf(const std::string& address) {
    std::string host = upperCaseAnsi(address);
    for (size_t at; (at = host.find("FULL")) != std::string::npos;)
        host.erase(at, 4);
    return trimBlanks(host);
}

bool PluginLink::rawModeOf(const std::string& address) {
    return upperCaseAnsi(address).find("FULL") != std::string::npos;
}

void PluginLink::setLink(const std::string& tag, const std::string& toolTip, bool fault) {
    m_main.get("VSP_CFG").setToolTip(toolTip);
    m_main.get("AFF_VSP_IP").setTag(tag);
    Control& warning = m_main.get("VSP_OUT_STATUS");
    warning.setVisible(fault);
    warning.setTag(fault ? "1" : "0");
}

// --- Address dialog ---

void PluginLink::VSP_CFG_Click() {
    if (!m_dialogs)
        return;
    const std::string prompt = m_main.text("Plugin_IP") + "\r\n\r\n" + m_main.text("Plugin_IP2") + "\r\n\r\n" +
                               "*Note: Add the word FULL in front of the IP address if the destination application is "
                               "not one of our plugin.\r\nExample: FULL192.168.10.22\r\n";
    // A cancelled box answers the empty text: the address is cleared and the link stays down.
    m_main.setText("AFF_VSP_IP", m_dialogs->inputBox(prompt, "Plugin IP address ?", m_main.text("AFF_VSP_IP")));
    const std::string address = m_main.text("AFF_VSP_IP");
    if (address == "0" || address.empty())
        return;
    m_main.setText("AFF_VSP_PORT",
                   m_dialogs->inputBox(m_main.text("Plugin_PORT"), "PORT ADDRESS ?", m_main.text("AFF_VSP_PORT")));
    m_main.get("AFF_VSP_IP").setTag("INIT");
}

// --- Supervisor ---

void PluginLink::VSP_CONNECT_Timer() {
    Control& address = m_main.get("AFF_VSP_IP");
    if (address.tag() != "CONNECT" && m_main.value("SW_ENABLE_PLUGIN") == 1) {
        Control& warning = m_main.get("VSP_OUT_STATUS");
        warning.setVisible(true);
        warning.setTag("1");
    }
    const std::string trimmed = trimBlanks(address.text());
    if (trimmed == "0" || trimmed.empty())
        return;
    std::string digits = trimmed;
    std::erase_if(digits, [](char c) { return c == '.' || c == '0'; });
    if (trimBlanks(digits).empty())
        return;
    // The socket decides, not the state text (a link can drop without a Close event to us).
    const int state = m_socket->state();
    if (address.tag() == "CONNECT" && state == Socket::Connected)
        return;
    if (state == Socket::Closed) {
        // Raw mode follows the address of this connect; the caption keeps what was typed.
        m_main.get("VSP_CFG").setTag(rawModeOf(address.text()) ? "FULL" : "");
        m_socket->connectTo(hostOf(address.text()),
                            static_cast<int>(roundHalfEven(readNumber(m_main.text("AFF_VSP_PORT")))));
        m_main.get("VSP_CFG").setToolTip("TRY TO:Connect");
        return;
    }
    m_socket->close();
    m_main.get("VSP_CFG").setToolTip("TRY TO:Close");
}

// --- Socket events ---

void PluginLink::TCP_VSP_Connect() {
    setLink("CONNECT", "TCP CONNECTION OK", false);
}
void PluginLink::TCP_VSP_Close() {
    tellUntaken();
    setLink("CLOSE", "TCP CONNECTION CLOSED", true);
}

void PluginLink::TCP_VSP_Error(const std::string& description) {
    tellUntaken();
    setLink("ERROR", description, true);
}

void PluginLink::tellUntaken() {
    if (const size_t unsent = m_socket->unacknowledgedBytes(); unsent > 0 && m_debug)
        m_debug->ADD_DEBUG("the link ended: " + std::to_string(unsent) + " byte(s) sent to the plugin were not taken",
                           "TCPVSP:");
}

void PluginLink::TCP_VSP_DataArrival() {
    // Read only as far as the buffer has room: a plugin faster than the hand-over is held back
    // by the link, and the rest is read as the receive ticks make room.
    Control& timer = m_main.get("TIM_TX_TCPVSP");
    const size_t room = timer.tag().size() < tcp::kReadAhead ? tcp::kReadAhead - timer.tag().size() : 0;
    if (room == 0 || m_socket->bytesAvailable() == 0)
        return;
    std::string text = tcp::removeFiller(m_socket->getData(room));
    // Tagged text is acknowledged to the plugin that sent it.
    bool acknowledged = false;
    DECODE_TAGGED_RX(text, [&](const std::string& marker) { acknowledged = write(marker); });
    if (!text.empty()) {
        timer.setTag(timer.tag() + text); // bounded by the read-ahead
        timer.setEnabled(true);
    }
    if (acknowledged)
        checkUnsent();
}

void PluginLink::TIM_TX_TCPVSP_Timer() {
    Control& timer = m_main.get("TIM_TX_TCPVSP");
    TCP_VSP_DataArrival();
    if (timer.tag().empty()) {
        LST_RX_TCPVSP.clear();
        if (m_socket->bytesAvailable() == 0)
            timer.setEnabled(false);
        return;
    }
    // Emptied before the hand-over, which may yield: text arriving meanwhile waits for the next.
    std::string text;
    if (timer.tag() != LST_RX_TCPVSP) {
        // Still arriving: a text that never pauses goes on in whole parts meanwhile.
        const size_t whole = timer.tag().size() - timer.tag().size() % tcp::kMaxPart;
        text = timer.tag().substr(0, whole);
        timer.setTag(timer.tag().substr(whole));
        LST_RX_TCPVSP = timer.tag();
    } else {
        text = timer.tag();
        timer.setTag("");
        LST_RX_TCPVSP.clear();
    }
    tcp::inParts(text, [this](std::string line) {
        if (m_receiver)
            m_receiver->GEST_RX_DATA(line, "TCPVSP");
    });
}

void PluginLink::checkUnsent() {
    const size_t unsent = m_socket->unsentBytes();
    if (unsent > kMaxUnsent)
        drop("disconnected " + name() + ": " + std::to_string(unsent) +
             " byte(s) waiting to be sent (the plugin does not read)");
    else
        watchStall(false);
}

void PluginLink::drop(const std::string& why) {
    m_stallTimer->stop();
    m_stallKnown = false;
    m_socket->close();
    setLink("CLOSE", "TCP CONNECTION CLOSED", true);
    if (m_debug)
        m_debug->ADD_DEBUG(why, "TCPVSP:");
}

QDateTime PluginLink::now() const {
    return m_clock ? m_clock->now() : QDateTime::currentDateTime();
}

bool PluginLink::write(const std::string& bytes) {
    if (!m_socket->sendData(bytes))
        return false;
    m_written += bytes.size();
    return true;
}

std::string PluginLink::name() const {
    return "the plugin at " + m_socket->remoteHost() + ":" + m_main.text("AFF_VSP_PORT");
}

void PluginLink::watchStall(bool waited) {
    m_waited = m_waited || waited;
    if (!m_stallTimer->isActive() && m_socket->state() == Socket::Connected &&
        (m_waited || m_socket->unsentBytes() + 2 * kRoomHeadroom >= kMaxUnsent))
        checkStalled();
}

void PluginLink::checkStalled() {
    const bool waited = std::exchange(m_waited, false);
    const size_t unsent = m_socket->state() == Socket::Connected ? m_socket->unacknowledgedBytes() : 0;
    if (unsent == 0) {
        // It holds nothing: a later stall is counted from when it is seen.
        m_stallKnown = false;
        m_stallTimer->stop();
        return;
    }
    // What the plugin has acknowledged only grows: the same amount as at the last look means it
    // took nothing since, however much was sent to it meanwhile.
    const uint64_t taken = m_written >= unsent ? m_written - unsent : 0;
    const QDateTime at = now();
    if (!m_stallKnown || taken != m_stallTaken) {
        m_stallKnown = true;
        m_stallTaken = taken;
        m_stallSince = at;
    }
    const bool holds = waited || m_socket->unsentBytes() + 2 * kRoomHeadroom >= kMaxUnsent;
    if (holds && m_stallSince.msecsTo(at) >= kStalledPeerSeconds * 1000) {
        drop("disconnected " + name() + ": it took nothing of the " + std::to_string(unsent) +
             " byte(s) waiting for it for " + std::to_string(static_cast<int>(kStalledPeerSeconds)) +
             " s (it does not read)");
        return;
    }
    // The watch rests while nobody is held back; what the link took is kept meanwhile.
    if (!holds)
        m_stallTimer->stop();
    else if (!m_stallTimer->isActive())
        m_stallTimer->start();
}

std::string PluginLink::holdUp() {
    if (!m_stallTimer->isActive() || !m_stallKnown || m_stallSince.msecsTo(now()) < kSilentPeerSeconds * 1000)
        return {};
    return name() + " takes nothing: dropped once " + std::to_string(static_cast<int>(kStalledPeerSeconds)) +
           " s pass without a byte taken";
}

size_t PluginLink::room() {
    if (m_socket->state() != Socket::Connected)
        return std::numeric_limits<size_t>::max();
    const size_t unsent = m_socket->unsentBytes();
    watchStall(false);
    const size_t bound = kMaxUnsent - kRoomHeadroom;
    return unsent >= bound ? 0 : bound - unsent;
}

uint64_t PluginLink::left() {
    // A link closed meanwhile holds nothing back: what it had not taken was told as dropped (the
    // program closed it) or went with the plugin (it closed).
    const uint64_t unsent = m_socket->state() == Socket::Connected ? m_socket->unacknowledgedBytes() : 0;
    // Whoever asks waits for what the link holds: the stall watch looks at it meanwhile.
    if (unsent > 0)
        watchStall(true);
    return unsent >= m_sent ? 0 : m_sent - unsent;
}

bool PluginLink::flushed() {
    return m_socket->state() != Socket::Connected || m_socket->unacknowledgedBytes() == 0;
}

// --- Output ---

void PluginLink::TX_PLUGIN(const std::string& text) {
    if (m_socket->state() != Socket::Connected)
        return;
    const std::string packet = m_main.get("VSP_CFG").tag() == "FULL" ? text : text + CHECKSUM4(text) + kPacketEnd;
    if (write(packet))
        m_sent += packet.size();
    checkUnsent();
}

void PluginLink::VSP_IN_STATUS_Click() {
    Control& sw = m_main.get("VSP_IN_STATUS");
    const bool on = sw.tag() == "0";
    sw.setTag(on ? "1" : "0");
    if (m_showSwitch)
        m_showSwitch(on);
}

} // namespace corvane
