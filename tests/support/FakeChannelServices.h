#pragma once
// Channel services that record what was sent; states set by the test.
#include "channels/ChannelServices.h"

#include <limits>
#include <vector>

namespace corvane::test {

class FakeChannelServices : public ChannelServices {
public:
    bool commOpen = true;
    std::vector<std::string> comm;
    int tcpState = 0;
    // What was handed to the TCP send rule, in order (the rule itself is the channel's).
    std::vector<std::string> tcp;
    std::vector<int> listenStates;
    std::vector<std::pair<int, std::string>> listenSent;
    std::vector<std::string> plugin;

    bool commOutput(const std::string& bytes) override {
        if (!commOpen)
            return false;
        comm.push_back(bytes);
        queued.serial += bytes.size();
        return true;
    }
    int tcpipState() const override { return tcpState; }
    bool tcpSend(const std::string& bytes) override {
        tcp.push_back(bytes);
        queued.tcp += bytes.size();
        return tcpState == 7;
    }
    int tcpListenCount() const override { return static_cast<int>(listenStates.size()); }
    int tcpListenState(int i) const override { return i >= 0 && i < tcpListenCount() ? listenStates[i] : 0; }
    bool tcpListenSend(int i, const std::string& bytes) override {
        listenSent.emplace_back(i, bytes);
        return true;
    }
    void TX_PLUGIN(const std::string& text) override {
        plugin.push_back(text);
        queued.plugin += text.size();
    }

    // The outputs' room and progress, as the test sets them.
    std::size_t serialRoom = std::numeric_limits<std::size_t>::max();
    std::size_t tcpRoomLeft = std::numeric_limits<std::size_t>::max();
    std::size_t pluginRoomLeft = std::numeric_limits<std::size_t>::max();
    OutputMark queued, gone;
    int finished = 0;                   // calls of finishOutputs
    Deadline finishDeadline{};          // the deadline the last one was given
    std::string tail;                   // what commUnwrittenTail gives
    std::vector<std::string> sentFirst; // what commSendFirst was given
    std::size_t commRoom(const std::string&) override { return serialRoom; }
    std::size_t tcpRoom() override { return tcpRoomLeft; }
    std::size_t pluginRoom() override { return pluginRoomLeft; }
    OutputMark outputsQueued() override { return queued; }
    OutputMark outputsLeft() override { return gone; }
    void finishOutputs(Deadline deadline) override {
        ++finished;
        finishDeadline = deadline;
    }
    std::string commUnwrittenTail() override { return tail; }
    void commSendFirst(const std::string& bytes) override { sentFirst.push_back(bytes); }

    // The second serial port the test gives (a FakeSerialDevice, or a real one on a pty).
    SerialDevice* commx = nullptr;
    // Calls of the plugin link's close and connector, in order ("close", "connect").
    std::vector<std::string> pluginLink;
    SerialDevice* commxPort() override { return commx; }
    void TCP_VSP_Close() override { pluginLink.push_back("close"); }
    void VSP_CONNECT_Timer() override { pluginLink.push_back("connect"); }
    // Pulses started, in order.
    std::vector<std::pair<ModemLine, double>> pulses;
    void startLinePulse(ModemLine line, double seconds) override { pulses.emplace_back(line, seconds); }
};

} // namespace corvane::test
