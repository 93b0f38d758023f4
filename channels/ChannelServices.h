#pragma once
// What the other subsystems use of the input and output channels (serial ports, sockets, the
// plugin link). Settings and buffers that live in F_MAIN's controls (SW_OUTPUT, the file output
// buffer TIM_FILE_OUT.Tag, AFF_LST_IP...) are read through MainControls, not here.
// The channels' own work implements this; tests use tests/support/FakeChannelServices.h.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace corvane {

class SerialDevice;

// How far the serial, TCP and plugin outputs have come: per output, the bytes routed to it since
// the start. Taken after a line was routed, it tells later whether the line has left the program.
struct OutputMark {
    std::uint64_t serial = 0;
    std::uint64_t tcp = 0;
    std::uint64_t plugin = 0;
};

class ChannelServices {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~ChannelServices() = default;

    // COMM: sends the bytes as they are on the open serial port; false (nothing sent) when the
    // port is closed or the write fails.
    virtual bool commOutput(const std::string& bytes) = 0;
    // The router's serial output, for a line of this source: as commOutput, but a line the output
    // cannot take (the port closed, the output full) is dropped and told: one debugger line a
    // burst, and the count in the serial fault mark's tooltip until the port takes lines again.
    // False when it was dropped.
    virtual bool commRoute(const std::string& bytes, const std::string& idFrom) {
        (void)idFrom;
        return commOutput(bytes);
    }

    // What the serial output takes now for a line of this source. 0 while a port number is
    // chosen (not 0, not the USB scale) and the port is closed or faulted, for up to
    // kClosedPortBoundSeconds from when it closed; after that, no bound (its lines are dropped and
    // counted until the port opens again). For the watched file ("FIL") also bounded by the file's
    // share: kFileShareSeconds at the port's speed (baud / 10 bytes a second), at least
    // kFileShareMin bytes, less the file's bytes not written yet, so that other lines reach the
    // device within seconds.
    static constexpr double kClosedPortBoundSeconds = 30;
    // Every room counts up to its output's bound less this headroom: a sender that waits for room
    // may hand over a part of a line (up to 64 KiB, and what the pipeline adds to it) as soon as
    // some room shows, and must not pass the bound, where lines are dropped or a peer is cut.
    static constexpr std::size_t kRoomHeadroom = 128 * 1024;
    static constexpr double kFileShareSeconds = 3;
    static constexpr std::size_t kFileShareMin = 4096;
    virtual std::size_t commRoom(const std::string& idFrom) {
        (void)idFrom;
        return std::numeric_limits<std::size_t>::max();
    }
    // The same for the TCP output (the least room of the connected sockets the send rule uses)
    // and the plugin link. A peer is judged by what it acknowledged: one that has acknowledged
    // nothing for kSilentPeerSeconds while someone waits for it is silent (named as taking
    // nothing), and after kStalledPeerSeconds it is dropped and told, so it holds nobody back for
    // longer. A reader's acknowledgements come only as its receive window opens again, after it
    // has read a good part of its buffer: 1 KiB every 5 s from a 4 KiB buffer shows one every
    // 10-30 s, and with a default buffer nothing until about 64 KiB are read; so the bounds leave
    // such a reader its time.
    static constexpr double kSilentPeerSeconds = 35;
    static constexpr double kStalledPeerSeconds = 45;
    virtual std::size_t tcpRoom() { return std::numeric_limits<std::size_t>::max(); }
    virtual std::size_t pluginRoom() { return std::numeric_limits<std::size_t>::max(); }
    // The TCP peers and the plugin link that take nothing while someone waits for them, named
    // with when they are dropped (empty: none).
    virtual std::string tcpHoldUp() { return {}; }
    virtual std::string pluginHoldUp() { return {}; }
    // Per output, the bytes routed to it since the start, and of those the bytes that have left
    // the program: serial, taken by the port's driver less what the driver still holds (where it
    // tells), plus the bytes dropped and told; TCP and the plugin link, taken by the link of
    // every peer connected when they were sent, plus the bytes of peers dropped and told.
    virtual OutputMark outputsQueued() { return {}; }
    virtual OutputMark outputsLeft() { return {}; }
    // The program ends: the outputs are given nothing more, and the serial device, the TCP and
    // the plugin sockets are let finish what they were given until the deadline (one deadline
    // for all, run once; a later call does nothing). What has left is then known for good, and
    // nothing more is written to the port.
    virtual void finishOutputs(Deadline deadline) { (void)deadline; }
    // After the finish: the bytes of a line the device took only part of (empty when none).
    virtual std::string commUnwrittenTail() { return {}; }
    // Bytes queued ahead of anything else for the serial port, sent as soon as it is open: the
    // tail of a line torn at the previous end, given at the start before any line is routed.
    virtual void commSendFirst(const std::string& bytes) { (void)bytes; }

    // Socket state of TCPIP (7 = connected).
    virtual int tcpipState() const = 0;
    // The TCP send rule, one for every sender (the output router, "{TX_TCP["): the bytes go on
    // the connected client socket, else in server mode (SW_IP_CL_SE(1)) to every connected
    // accepted socket in index order, else nowhere. False when nothing was sent.
    virtual bool tcpSend(const std::string& bytes) = 0;
    // The accepted server sockets TCPIPLISTEN(0..count-1).
    virtual int tcpListenCount() const = 0;
    virtual int tcpListenState(int index) const = 0;
    virtual bool tcpListenSend(int index, const std::string& bytes) = 0;

    // TX_PLUGIN: one plugin-link packet when the link is connected, else nothing.
    virtual void TX_PLUGIN(const std::string& text) = 0;

    // COMMX, the second serial port control ("{TX_SERIALX[" reconfigures, opens and writes it,
    // and it stays open); null while the channels have none.
    virtual SerialDevice* commxPort() { return nullptr; }

    // A pulse of a serial output line ("{DTR_PULSE[", "{RTS_PULSE["), whose switch the keyword
    // has just checked: the line drops once the seconds have passed (a new pulse of the same
    // line replaces the end).
    enum class ModemLine { DTR, RTS };
    virtual void startLinePulse(ModemLine line, double seconds) {
        (void)line;
        (void)seconds;
    }

    // The plugin link: TCP_VSP's close, and one run of its connector VSP_CONNECT_Timer (connects
    // to the address AFF_VSP_IP and port AFF_VSP_PORT when the socket is closed). Until the
    // plugin link's channel exists these do nothing.
    virtual void TCP_VSP_Close() {}
    virtual void VSP_CONNECT_Timer() {}
};

} // namespace corvane
