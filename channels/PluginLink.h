#pragma once
// The link to the virtual serial port plugin: the client socket TCP_VSP, its supervisor
// VSP_CONNECT (every 5 s), the receive buffer TIM_TX_TCPVSP.Tag handed to GEST_RX_DATA as
// "TCPVSP" after one quiet period (in parts of at most tcp::kMaxPart bytes, a text that never
// pauses meanwhile in whole parts), and the plugin output TX_PLUGIN (text, CHECKSUM4 and the
// packet end, or the bare text in raw mode).
//
// The address AFF_VSP_IP keeps what the user typed: a "FULL" in it (any case) asks for raw mode
// and is taken out only of the host that is connected to, so raw mode follows the address at
// each connect and the saved address still holds the word.
#include "channels/ChannelServices.h"
#include "platform/Socket.h"

#include <QDateTime>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class Clock;
class ControlSet;
class DebugLog;
class Dialogs;
class LineReceiver;

// Four upper-case hexadecimal digits of the sum of the text's character codes: the sum written
// without leading zeros, "0"-padded to four, its first four digits kept ("abc" -> "0126").
std::string CHECKSUM4(const std::string& text);

class PluginLink {
public:
    // The end of every plugin packet.
    static constexpr const char* kPacketEnd = "{PAQ_CorvaneRedirect}";
    // A plugin whose unsent output passes this bound is disconnected (it does not read).
    static constexpr size_t kMaxUnsent = 16 * 1024 * 1024;

    // debug and dialogs may be null in tests.
    PluginLink(ControlSet& main, SocketFactory& sockets, DebugLog* debug, Dialogs* dialogs);
    ~PluginLink();
    PluginLink(const PluginLink&) = delete;
    PluginLink& operator=(const PluginLink&) = delete;

    void setReceiver(LineReceiver* receiver) { m_receiver = receiver; }
    // Shows the output switch's picture (on: PIC_PLUGIN_SW(0), off: PIC_PLUGIN_SW(1)).
    void setSwitchPicture(std::function<void(bool on)> show) { m_showSwitch = std::move(show); }

    // Handlers.
    void VSP_CFG_Click();
    void VSP_CONNECT_Timer();
    void TIM_TX_TCPVSP_Timer();
    void VSP_IN_STATUS_Click();

    // Socket events.
    void TCP_VSP_Connect();
    void TCP_VSP_Close();
    void TCP_VSP_Error(const std::string& description);
    void TCP_VSP_DataArrival();

    // One packet on the connected link; nothing when it is not connected.
    void TX_PLUGIN(const std::string& text);

    // What the link takes now before it comes within kRoomHeadroom of its bound (no bound while
    // it is not connected), so that a sender that can wait holds back instead.
    size_t room();
    // Bytes of the packets sent since the start, and of those the bytes the plugin has
    // acknowledged (a plugin dropped or gone meanwhile holds nothing back: its loss is told).
    uint64_t sent() const { return m_sent; }
    uint64_t left();
    // The plugin is judged by what it acknowledged, as a TCP peer is (TcpChannel): it holds
    // someone back while it is within 2 * kRoomHeadroom of its bound (a sender that waits for
    // room) or while a packet sent to it waits for its arrival (a look at left() that finds bytes
    // it has not acknowledged). Holding someone back and having acknowledged nothing for
    // kSilentPeerSeconds it is silent, and after kStalledPeerSeconds it is dropped and told,
    // whatever it holds: closed, as at its bound. The link's own timer looks every second
    // meanwhile; the wait for arrival counts as asked since the previous look.
    static constexpr size_t kRoomHeadroom = ChannelServices::kRoomHeadroom;
    static constexpr double kSilentPeerSeconds = ChannelServices::kSilentPeerSeconds;
    static constexpr double kStalledPeerSeconds = ChannelServices::kStalledPeerSeconds;
    void checkStalled();
    // The plugin, by its address, while it is silent and someone waits for it (empty otherwise):
    // what the file section shows while it waits.
    std::string holdUp();
    // Where the times of the stall watch come from (the system's clock by default).
    void setClock(const Clock* clock) { m_clock = clock; }
    // The end of the program: hands the link what it takes now; true once the plugin has
    // acknowledged everything.
    bool flushed();

    Socket& TCP_VSP() { return *m_socket; }

    // The host to connect to for an address: upper-cased, every "FULL" removed, trimmed.
    static std::string hostOf(const std::string& address);
    // True when the address asks for raw mode.
    static bool rawModeOf(const std::string& address);

private:
    void setLink(const std::string& tag, const std::string& toolTip, bool fault);
    void checkUnsent();
    // The link closed by the program (it does not read): told once.
    void drop(const std::string& why);
    // Starts the stall watch when the link holds someone back (`waited`: a packet waits for the
    // arrival of what the link holds).
    void watchStall(bool waited);
    // Hands the bytes to the link, counting what it was given; false when it took none.
    bool write(const std::string& bytes);
    std::string name() const;
    // Says how much the link had not taken of what was sent when it ends.
    void tellUntaken();
    QDateTime now() const;

    ControlSet& m_main;
    DebugLog* m_debug;
    Dialogs* m_dialogs;
    LineReceiver* m_receiver = nullptr;
    std::function<void(bool)> m_showSwitch;
    std::unique_ptr<Socket> m_socket;
    // The receive buffer as it was at the previous receive tick.
    std::string LST_RX_TCPVSP;
    uint64_t m_sent = 0;
    // The bytes the link was given since the start (packets and acknowledgements): it has taken
    // them less its unsent.
    uint64_t m_written = 0;
    const Clock* m_clock = nullptr;
    // While the link holds bytes: what it had taken when it last took some, and since when.
    bool m_stallKnown = false;
    uint64_t m_stallTaken = 0;
    QDateTime m_stallSince;
    // A packet waited for the arrival of what the link holds since the previous look.
    bool m_waited = false;
    std::unique_ptr<QTimer> m_stallTimer;
};

} // namespace corvane
