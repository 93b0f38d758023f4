#pragma once
// The serial port control over QSerialPort. Port numbers map to devices by one rule:
// /dev/ttyS<k> is port k+1 (1-32), /dev/ttyUSB<k> is port 33+k (33-64), /dev/ttyACM<k> is port
// 65+k (65-99); the environment variable CORVANE_COM<n> maps port n to any path and wins.
//
// A device that vanishes while open (unplugged adapter, closed pseudo-terminal) shows as read
// errors while the port still says it is open: a read, write or resource error closes the port
// at once (keeping what was already received), so isOpen() turns false and the caller's retry
// reopens it. On a pseudo-terminal the kernel refuses parity, 7 data bits and the modem lines:
// there those refusals are ignored and the port stays usable. A pseudo-terminal is not held in
// the kernel's exclusive mode, which would outlast a killed program and refuse its next start.
// A port is one program's under any name: an exclusive lock on the device itself
// (SerialPortLock), taken before the port opens, refuses a second program that holds it, under
// whatever name, and says which process has it.
//
// What is sent waits in a queue of its own, in the texts output() was given: the port is given
// whole texts, a few KiB at a time, and the next ones only once it has written what it had.
// What the port had not written when it closes (a fault, a reopen) goes back in front of the
// queue, with what the driver still held where it tells (TIOCOUTQ; the driver's queue is
// discarded then, so nothing comes twice), and the reopened port sends the rest. A port opened on
// another device drops what waited (they were meant for the first) and tells the drop handler.
// Once the program is asked to end, the port is given nothing more: what it has goes out until
// the finish's deadline, what waits stays unsent, and a text cut short is known by its unwritten
// tail. Bounding the queue is the caller's.
#include "platform/SerialDevice.h"
#include "platform/qt/SerialPortLock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSerialPort;

namespace corvane {

class QtSerialDevice : public SerialDevice {
public:
    QtSerialDevice();
    ~QtSerialDevice() override;
    QtSerialDevice(const QtSerialDevice&) = delete;
    QtSerialDevice& operator=(const QtSerialDevice&) = delete;

    // The device path of a port number by the rule above; empty outside 1..99.
    static std::string devicePath(int port);
    // What the port reads ahead of the program: beyond it the port stops reading, so a device
    // faster than the program is held back by the kernel's buffer and the handshaking instead
    // of filling memory; no byte is lost.
    static constexpr long long kReadBufferSize = 64 * 1024;
    // What the port is given at a time (whole texts; a longer text goes whole).
    static constexpr std::size_t kFeedSize = 4096;

    void setPortNumber(int port) override { m_port = port; }
    int portNumber() const override { return m_port; }
    bool setSettings(const std::string& settings) override;
    std::string settings() const override { return m_settings; }

    bool open() override;
    void close() override;
    bool isOpen() const override;

    int inBufferCount() override;
    std::string input() override;
    bool output(const std::string& bytes) override;
    int outBufferCount() const override;
    std::uint64_t droppedBytes() const override { return m_dropped; }
    void dropUnsent() override;
    void sendFirst(const std::string& bytes) override;
    bool finishWriting(std::chrono::steady_clock::time_point until) override;
    std::string unwrittenTail() const override;

    bool setHandshaking(int mode) override;
    int handshaking() const override { return m_handshaking; }
    bool setDTR(bool on) override;
    bool setRTS(bool on) override;
    std::optional<bool> CTS() override;
    std::optional<bool> DSR() override;

    bool portExists(int port) const override;
    std::string deviceName(int port) const override { return devicePath(port); }
    std::string lastError() const override { return m_lastError; }

    // Whether joining the dialout group would let the user open a device that belongs to the
    // group given: only when the device's group is dialout (known on this system) and the user is
    // not in it yet. Any other refusal has another cause.
    static bool dialoutWouldHelp(unsigned deviceGroup, std::optional<unsigned> dialoutGroup,
                                 const std::vector<unsigned>& userGroups);

private:
    struct Settings {
        int baud = 9600;
        char parity = 'N';
        int dataBits = 8;
        int stopBits = 1;
    };
    static bool parseSettings(const std::string& text, Settings& out);
    bool applySettings();
    bool applyHandshaking();
    void dropPort();
    void onError(int error);
    // Gives the port the next texts once it has written what it had.
    void feed();
    void written(long long bytes);
    // What the port and its driver had not written goes back in front of the queue (the port
    // closes); the driver's queue is discarded.
    void takeBackUnwritten();
    // Bytes the driver took (the port's own count, exact even before its write report came).
    std::uint64_t taken() const;
    // Bytes the driver still holds, where it tells (0 on a pseudo-terminal).
    std::size_t driverHeld() const;
    // Bytes delivered: taken by the driver and no longer held; never less than before.
    std::uint64_t delivered() const;
    // Drops what waits from `from` on (a stream offset) and counts it.
    std::size_t dropFrom(std::uint64_t from);
    // Forgets texts and bytes wholly delivered.
    void trim();
    std::optional<bool> pinout(int signal);

    int m_port = 0;
    std::string m_lastError;
    std::string m_settings = "9600,N,8,1";
    Settings m_parsed;
    int m_handshaking = 0;
    bool m_pseudoTerminal = false;
    std::unique_ptr<QSerialPort> m_serial;
    // The device's own lock, held while the port is open.
    SerialPortLock m_lock;
    // Bytes received but not read when the port closed (or the device vanished): kept through
    // the reopen and read first.
    std::string m_rescued;
    // Everything queued for the device is one stream of bytes, counted from the start; each
    // output() is one text of it. m_stream holds the stream from offset m_base to m_end.
    struct Text {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        bool begun = false; // a sendFirst text: the rest of one begun before
    };
    std::string m_stream;
    std::uint64_t m_base = 0;
    std::uint64_t m_end = 0;
    std::deque<Text> m_texts;  // the texts not wholly delivered, in order
    std::uint64_t m_given = 0; // bytes given to the port
    std::uint64_t m_taken = 0; // of those, taken by the driver (at the last look)
    mutable std::uint64_t m_delivered = 0;
    std::uint64_t m_dropped = 0;
    std::string m_queuedFor;  // the device path they wait for (empty: not opened yet)
    bool m_finishing = false; // the device is given nothing more
};

} // namespace corvane
