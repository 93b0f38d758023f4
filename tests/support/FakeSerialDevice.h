#pragma once
// A scriptable serial port: the test says which port numbers exist and can be opened, feeds
// received bytes, makes the device vanish, and reads back what was written and set.
#include "platform/SerialDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace corvane::test {

class FakeSerialDevice : public SerialDevice {
public:
    std::set<int> existing{1};   // port numbers that exist (and open)
    std::set<int> busy;          // exist but refuse to open
    bool refuseSettings = false; // the open fails on the settings
    bool failLines = false;      // DTR/RTS writes fail
    bool cts = false, dsr = false;
    bool failStatus = false; // CTS/DSR reads fail
    std::string received;    // bytes waiting to be read
    std::string sent;        // everything written while open
    bool dtr = false, rts = false;
    int opens = 0, closes = 0, reads = 0;
    // A device that takes nothing until the test says so: what is written waits, counted here.
    bool holdsOutput = false;
    int unsent = 0;
    int finishes = 0; // calls of finishWriting
    std::chrono::steady_clock::time_point finishedUntil{};
    std::uint64_t dropped = 0;          // bytes dropUnsent() or an open on another port dropped
    std::vector<std::string> firstSent; // sendFirst's texts
    std::string tail;                   // what unwrittenTail() gives
    std::vector<int> openedPorts;

    // The device disappears: the port closes itself, what was received stays readable.
    void vanish() {
        m_open = false;
        activity();
    }
    // Bytes arrive from the device (the reader is told, as by the real port).
    void receive(const std::string& bytes) {
        received += bytes;
        activity();
    }

    void setPortNumber(int port) override { m_port = port; }
    int portNumber() const override { return m_port; }
    bool setSettings(const std::string& s) override {
        if (std::count(s.begin(), s.end(), ',') != 3)
            return false;
        m_settings = s;
        return true;
    }
    std::string settings() const override { return m_settings; }
    std::string lastError() const override { return m_lastError; }
    bool open() override {
        ++opens;
        m_lastError = busy.count(m_port)        ? "port " + std::to_string(m_port) + ": busy"
                      : !existing.count(m_port) ? "port " + std::to_string(m_port) + ": no such device"
                      : refuseSettings          ? "settings refused"
                                                : "";
        if (!m_lastError.empty())
            return false;
        m_open = true;
        openedPorts.push_back(m_port);
        return true;
    }
    void close() override {
        ++closes;
        m_open = false;
    }
    bool isOpen() const override { return m_open; }
    int inBufferCount() override { return static_cast<int>(received.size()); }
    std::string input() override {
        ++reads;
        std::string out;
        out.swap(received);
        return out;
    }
    bool output(const std::string& bytes) override {
        if (!m_open)
            return false;
        sent += bytes;
        if (holdsOutput)
            unsent += static_cast<int>(bytes.size());
        return true;
    }
    int outBufferCount() const override { return unsent; }
    std::uint64_t droppedBytes() const override { return dropped; }
    void dropUnsent() override {
        dropped += static_cast<std::uint64_t>(unsent);
        unsent = 0;
    }
    // An open on another port drops what waits, as the real port does, and tells.
    void dropForOtherPort() {
        const int count = unsent;
        dropUnsent();
        SerialDevice::dropped(static_cast<std::size_t>(count));
    }
    void sendFirst(const std::string& bytes) override {
        firstSent.push_back(bytes);
        if (holdsOutput)
            unsent += static_cast<int>(bytes.size());
    }
    bool finishWriting(std::chrono::steady_clock::time_point until) override {
        ++finishes;
        finishedUntil = until;
        return unsent == 0;
    }
    std::string unwrittenTail() const override { return tail; }
    bool setHandshaking(int mode) override {
        m_handshaking = mode;
        return true;
    }
    int handshaking() const override { return m_handshaking; }
    bool setDTR(bool on) override {
        if (failLines)
            return false;
        dtr = on;
        return true;
    }
    bool setRTS(bool on) override {
        if (failLines)
            return false;
        rts = on;
        return true;
    }
    std::optional<bool> CTS() override { return failStatus ? std::nullopt : std::optional<bool>(cts); }
    std::optional<bool> DSR() override { return failStatus ? std::nullopt : std::optional<bool>(dsr); }
    bool portExists(int port) const override { return existing.count(port) > 0 || busy.count(port) > 0; }
    std::string deviceName(int port) const override { return "/dev/fake" + std::to_string(port); }

private:
    int m_port = 0;
    std::string m_settings = "9600,N,8,1";
    bool m_open = false;
    int m_handshaking = 0;
    std::string m_lastError;
};

} // namespace corvane::test
