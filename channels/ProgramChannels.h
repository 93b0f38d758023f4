#pragma once
// The channels of the running program: the serial port COMM (and COMMX, the port probe) with
// its settings, reader and timers, the file channel, and the ChannelServices the pipeline's
// router uses.
// The TCP channel and the plugin link join once the sockets are attached.
#include "channels/ChannelServices.h"
#include "channels/RecordWriter.h"
#include "channels/ScaleLibraryHost.h"

#include <memory>
#include <utility>
#include <vector>

namespace hid {
class HidTransport;
}

namespace corvane {

class Clock;
class Control;
class ControlSet;
class Dialogs;
class Drive;
class FileChannel;
class SerialInit;
class SerialLineControl;
class LineReceiver;
class SerialDevice;
class SerialPort;
class SerialReader;
class ControlTimer;
class DebugLog;
class Dialogs;
class SocketFactory;
class PluginLink;
class TcpChannel;
class UdpSender;
class UsbLog;
class UsbScaleDecoder;
class UsbScaleReader;
class UsbScaleThread;
struct ProgramState;

class ProgramChannels : public ChannelServices {
public:
    // comm and commx are the two serial port controls; the program passes QtSerialDevices.
    // Connects the serial settings' handlers and runs the serial timers from their controls.
    ProgramChannels(ControlSet& main, ProgramState& state, const Clock& clock, std::unique_ptr<SerialDevice> comm,
                    std::unique_ptr<SerialDevice> commx);
    // Shut-down: the serial ports closed.
    ~ProgramChannels() override;

    // Where received lines go (GEST_RX_DATA), also the CTS/DSR actions and the brace lines of
    // the initialisation file; null drops them.
    void setReceiver(LineReceiver* receiver);
    // The input and message boxes of the serial section's buttons, and the drive the
    // initialisation file is found on (none: no file).
    void setDialogs(Dialogs* dialogs);
    void setDrive(const Drive* drive);
    // Where the file channel says that its output cannot be written.
    void setDebugLog(DebugLog* debug);

    // The TCP channel and the plugin link on these sockets; udp is UDP_TX (the reconnect nudge).
    // Their handlers and timers run from then on.
    void attachTcp(std::unique_ptr<SocketFactory> sockets, UdpSender* udp, DebugLog* debug, Dialogs* dialogs);
    // Null until attachTcp.
    TcpChannel* tcp() { return m_tcp.get(); }
    PluginLink* plugin() { return m_plugin.get(); }

    FileChannel& file() { return *m_file; }
    // The program ends, once the outputs have finished (finishOutputs): the rest of a line the
    // serial device took only part of is kept in the instance folder for the next start, naming
    // the device and a token of this end; then the file channel writes its record, once, naming
    // that token. Both are written off the window thread and waited for until half the stop's
    // reserve after the outputs' deadline. The stop tells what it knows: a rest refused, or not on
    // the disk by then (the debugger list, stderr); the next start decides by what it finds there
    // (sendKeptTail, and the file channel's record).
    void keepRecords();
    // The start, once the instance folder is known and before the saved port opens: that rest,
    // read through the bounded reader, goes to its device ahead of anything else once the port
    // is open on it; the file goes once the device has taken it. One for another device, or
    // naming none, is told and dropped, never sent. The file channel hears which end's rest
    // landed (its token).
    void sendKeptTail();
    // The USB scale input on these HID devices: the reader (selected by the port text
    // "USBSCALE"), its log on the drive (none: no log) and the scale library host, whose scale
    // objects the factory makes. The report decoder runs from the start.
    void attachUsb(std::shared_ptr<hid::HidTransport> devices, const Drive* drive, Dialogs* dialogs,
                   ScaleLibraryHost::Factory factory);
    // Null until attachUsb.
    UsbScaleReader* usbReader() { return m_usbReader.get(); }
    ScaleLibraryHost* scaleHost() { return m_scaleHost.get(); }
    UsbScaleDecoder& usbDecoder() { return *m_usbDecoder; }
    // The thread of the USB scale reads (null until attachUsb).
    UsbScaleThread* usbThread() { return m_usbThread.get(); }

    SerialPort& serialPort() { return *m_serialPort; }
    SerialReader& serialReader() { return *m_serialReader; }
    SerialLineControl& lineControl() { return *m_lineControl; }
    SerialInit& serialInit() { return *m_serialInit; }
    SerialDevice& COMM() { return *m_comm; }
    SerialDevice& COMMX() { return *m_commx; }

    // ChannelServices: serial.
    bool commOutput(const std::string& bytes) override;
    bool commRoute(const std::string& bytes, const std::string& idFrom) override;
    // The serial, TCP and plugin outputs' room and progress, and their finish at the end.
    std::size_t commRoom(const std::string& idFrom) override;
    std::size_t tcpRoom() override;
    std::size_t pluginRoom() override;
    std::string tcpHoldUp() override;
    std::string pluginHoldUp() override;
    OutputMark outputsQueued() override;
    OutputMark outputsLeft() override;
    void finishOutputs(Deadline deadline) override;
    std::string commUnwrittenTail() override;
    void commSendFirst(const std::string& bytes) override;
    // COMMX for the command language's second port (overrides ChannelServices::commxPort).
    SerialDevice* commxPort() override { return m_commx.get(); }
    // The pulse keywords' timer.
    void startLinePulse(ModemLine line, double seconds) override;

    // ChannelServices: TCP and the plugin link (nothing connected until attachTcp).
    int tcpipState() const override;
    bool tcpSend(const std::string& bytes) override;
    int tcpListenCount() const override;
    int tcpListenState(int index) const override;
    bool tcpListenSend(int index, const std::string& bytes) override;
    void TX_PLUGIN(const std::string& text) override;
    void TCP_VSP_Close() override;
    void VSP_CONNECT_Timer() override;

private:
    std::string separatorFor(const std::string& tail) const;
    void tellTailAtEnd(size_t size, const std::string& device, const QString& path,
                       const RecordWriter::Outcome& outcome, bool fileLine);
    void keepSeparator(const std::string& told, const std::string& device, const std::string& separator);

    std::unique_ptr<SerialDevice> m_comm;
    std::unique_ptr<SerialDevice> m_commx;
    std::unique_ptr<SerialPort> m_serialPort;
    std::unique_ptr<SerialReader> m_serialReader;
    std::unique_ptr<SerialLineControl> m_lineControl;
    std::unique_ptr<SerialInit> m_serialInit;
    std::unique_ptr<FileChannel> m_file;
    std::unique_ptr<UsbScaleDecoder> m_usbDecoder;
    ControlSet& m_main;
    ProgramState& m_state;
    const Clock& m_clock;
    LineReceiver* m_receiver = nullptr;
    const Drive* m_drive = nullptr;
    std::shared_ptr<hid::HidTransport> m_hid;
    std::unique_ptr<UsbLog> m_usbLog;
    DebugLog* m_debug = nullptr;
    std::unique_ptr<UsbScaleThread> m_usbThread; // outlives the reader and the host, which use it
    std::unique_ptr<UsbScaleReader> m_usbReader;
    std::unique_ptr<ScaleLibraryHost> m_scaleHost;
    std::unique_ptr<SocketFactory> m_sockets;
    std::unique_ptr<TcpChannel> m_tcp;
    std::unique_ptr<PluginLink> m_plugin;
    std::vector<std::unique_ptr<ControlTimer>> m_timers;
    std::vector<std::pair<Control*, int>> m_observers;
    bool m_finished = false;    // the outputs' finish ran
    Deadline m_outputsDeadline; // its deadline
    bool m_recordsKept = false; // keepRecords ran: the kept tail is the end's
    bool m_tailRead = false;    // sendKeptTail ran
};

} // namespace corvane
