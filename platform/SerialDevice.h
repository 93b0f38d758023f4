#pragma once
// The serial port control as the program uses it (COMM, COMMX): a port number and a settings
// text taken at the next open, the open state, the receive and send buffers, handshaking and
// the modem lines, and a probe for which port numbers exist. Besides the reads, an activity
// handler tells when bytes arrived or the port closed itself. QtSerialDevice is the real one;
// tests use a pseudo-terminal or tests/support/FakeSerialDevice.h.
#include <chrono>
#include <cstddef>
#include <cstdint>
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
    // write fails (nothing sent). Each call's bytes are one text: the port is given whole texts.
    virtual bool output(const std::string& bytes) = 0;
    // Count of queued bytes not yet delivered: waiting to be given to the port, in the port's own
    // buffer, or held by the driver where it tells (TIOCOUTQ). Bytes queued before a close stay
    // counted until a reopen sends them.
    virtual int outBufferCount() const = 0;
    // Bytes dropped unsent since the start: what waited for another device when the port opens
    // on a new one (each such drop is told to the drop handler), and what dropUnsent() dropped.
    virtual std::uint64_t droppedBytes() const { return 0; }
    // Drops every byte that waits and has not been given to the port (all of them while the port
    // is closed); the count is in droppedBytes().
    virtual void dropUnsent() {}
    // Bytes sent ahead of every text that waits (after what the port was given already), as soon
    // as the port is open: the rest of a text torn at the previous end, so it counts as begun.
    virtual void sendFirst(const std::string& bytes) { (void)bytes; }
    // The program ends: from the first call the port is given nothing more, and this waits until
    // what it was given is delivered or `until` has come; true once nothing given is left.
    virtual bool finishWriting(std::chrono::steady_clock::time_point until) {
        (void)until;
        return true;
    }
    // The unwritten rest of the first text not wholly delivered when it was begun (part of it
    // was delivered, or it is a sendFirst text); empty when none. Read after the finish and
    // the close, it is what the next start must send first.
    virtual std::string unwrittenTail() const { return {}; }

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
    // Called when an open on another device dropped what waited for the previous one (the count
    // of bytes), so that it is told.
    void setDropHandler(std::function<void(std::size_t bytes)> handler) { m_dropHandler = std::move(handler); }

protected:
    void activity() {
        if (m_activity)
            m_activity();
    }
    void dropped(std::size_t bytes) {
        if (m_dropHandler && bytes > 0)
            m_dropHandler(bytes);
    }

private:
    std::function<void()> m_activity;
    std::function<void(std::size_t)> m_dropHandler;
};

} // namespace corvane
