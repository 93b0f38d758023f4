#pragma once
// The serial port control as the program uses it (COMM, COMMX): a port number and a settings
// text taken at the next open, the open state, the receive and send buffers, handshaking and
// the modem lines, and a probe for which port numbers exist. Besides the reads, an activity
// handler tells when bytes arrived or the port closed itself. QtSerialDevice is the real one;
// tests use a pseudo-terminal or tests/support/FakeSerialDevice.h.
#include <functional>
#include <optional>
#include <string>

namespace corvane {

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Port number (1..99; 0 opens nothing), taken at the next open.
    virtual void setPortNumber(int port) = 0;
    virtual int portNumber() const = 0;
    // "baud,parity letter,data bits,stop bits" as "9600,N,8,1"; false (settings unchanged) for a
    // text that is not four such fields. Taken at the next open.
    virtual bool setSettings(const std::string& settings) = 0;
    virtual std::string settings() const = 0;

    // Open state True: false when the port cannot be opened (no such port, busy, bad settings).
    virtual bool open() = 0;
    // Open state False; harmless on a closed port.
    virtual void close() = 0;
    // False also once the device vanished while open (the port closes itself then).
    virtual bool isOpen() const = 0;

    // Count of received bytes not yet read.
    virtual int inBufferCount() = 0;
    // Returns and removes everything received, one character per byte.
    virtual std::string input() = 0;
    // Queues the bytes for sending, with nothing added; false when the port is closed or the
    // write fails (nothing sent).
    virtual bool output(const std::string& bytes) = 0;
    // Count of queued bytes not yet written to the device (bytes queued before a close stay
    // counted until a reopen sends them).
    virtual int outBufferCount() const = 0;
    // The program ends: the device is given nothing more, and what it was given is let finish
    // for at most `msecs`, so that what was written is known for good (a line half written
    // would otherwise come out torn, and whole again at the next start).
    virtual void finishWriting(int msecs) { (void)msecs; }

    // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both; false when the port refuses it.
    virtual bool setHandshaking(int mode) = 0;
    virtual int handshaking() const = 0;
    // Raise or drop an output line; false when the open port refuses. A closed port takes it
    // without effect: the open sequence applies the switches again after each open.
    virtual bool setDTR(bool on) = 0;
    virtual bool setRTS(bool on) = 0;
    // Present state of an input line; nothing when it cannot be read (port closed, a device
    // that has no modem lines).
    virtual std::optional<bool> CTS() = 0;
    virtual std::optional<bool> DSR() = 0;

    // Whether a port with that number exists on the machine.
    virtual bool portExists(int port) const = 0;
    // The device behind a port number ("/dev/ttyUSB0"), empty for none.
    virtual std::string deviceName(int port) const = 0;
    // Why the last open failed, for the user ("/dev/ttyUSB0: Permission denied"); empty after a
    // successful open.
    virtual std::string lastError() const { return {}; }

    // Called (from the event loop) when bytes arrived or the open port closed itself (the device
    // vanished), so a reader can sleep while nothing comes.
    void setActivityHandler(std::function<void()> handler) { m_activity = std::move(handler); }

protected:
    void activity() {
        if (m_activity)
            m_activity();
    }

private:
    std::function<void()> m_activity;
};

} // namespace corvane
