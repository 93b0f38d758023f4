#pragma once
// The channels of the running program: the serial port COMM (and COMMX, the port probe) with
// its settings, reader and timers, and the ChannelServices the pipeline's router uses.
// TCP and the plugin link do not exist yet: their services below report "not connected" and
// send nothing until their channels replace them.
#include "channels/ChannelServices.h"

#include <memory>
#include <vector>

namespace corvane {

class Clock;
class ControlSet;
class LineReceiver;
class SerialDevice;
class SerialPort;
class SerialReader;
class ControlTimer;
struct ProgramState;

class ProgramChannels : public ChannelServices {
public:
    // comm and commx are the two serial port controls; the program passes QtSerialDevices.
    // Connects the serial settings' handlers and runs the serial timers from their controls.
    ProgramChannels(ControlSet& main, ProgramState& state, const Clock& clock, std::unique_ptr<SerialDevice> comm,
                    std::unique_ptr<SerialDevice> commx);
    // Shut-down: the serial ports closed.
    ~ProgramChannels() override;

    // Where received lines go (GEST_RX_DATA); null drops them.
    void setReceiver(LineReceiver* receiver);

    SerialPort& serialPort() { return *m_serialPort; }
    SerialReader& serialReader() { return *m_serialReader; }
    SerialDevice& COMM() { return *m_comm; }
    SerialDevice& COMMX() { return *m_commx; }

    // ChannelServices: serial.
    bool commOutput(const std::string& bytes) override;
    // COMMX for the command language's second port (overrides ChannelServices::commxPort).
    SerialDevice* commxPort() override { return m_commx.get(); }

    // ChannelServices: TCP and plugin link, placeholders until those channels exist.
    int tcpipState() const override;
    bool tcpipSend(const std::string& bytes) override;
    int tcpListenCount() const override;
    int tcpListenState(int index) const override;
    bool tcpListenSend(int index, const std::string& bytes) override;
    void TX_PLUGIN(const std::string& text) override;

private:
    std::unique_ptr<SerialDevice> m_comm;
    std::unique_ptr<SerialDevice> m_commx;
    std::unique_ptr<SerialPort> m_serialPort;
    std::unique_ptr<SerialReader> m_serialReader;
    std::vector<std::unique_ptr<ControlTimer>> m_timers;
};

} // namespace corvane
