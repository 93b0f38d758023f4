#pragma once
// What the other subsystems use of the input and output channels (serial ports, sockets, the
// plugin link). Settings and buffers that live in F_MAIN's controls (SW_OUTPUT, the file output
// buffer TIM_FILE_OUT.Tag, AFF_LST_IP...) are read through MainControls, not here.
// The channels' own work implements this; tests use tests/support/FakeChannelServices.h.
#include <string>

namespace corvane {

class SerialDevice;

class ChannelServices {
public:
    virtual ~ChannelServices() = default;

    // COMM: sends the bytes as they are on the open serial port; false (nothing sent) when the
    // port is closed or the write fails.
    virtual bool commOutput(const std::string& bytes) = 0;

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
