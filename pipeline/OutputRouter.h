#pragma once
// GEST_TX_DATA: sends one processed line to every output that is switched on, except the
// output of the channel the line came from: serial port, file output buffer, TCP, plugin link,
// keyboard, in this order. The window words "{WinDesk}", "{StartWin}", "{WinCur}" choose how
// the keyboard output types. The keyboard text goes through the KeyboardQueue, which holds it
// while one of the program's own windows has the focus.
#include "channels/ChannelServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

struct PipelineServices;

class OutputRouter {
public:
    explicit OutputRouter(PipelineServices& services) : m_services(services) {}
    // keyboardLine: the line's number in the keyboard queue (its call's number), 0 for a
    // line of its own.
    void GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom, std::uint64_t keyboardLine = 0);

    // What the outputs a line of this source goes to now take before one of them drops it: the
    // least room of the serial and TCP outputs that are switched on for it (the keyboard paces
    // its sender itself, typing each line before the call returns; the file output and the
    // plugin link keep their own bounds).
    std::size_t room(const std::string& idFrom) const;
    // Where those outputs stand now (the others count 0), and whether everything routed to them
    // up to such a mark has left the program.
    OutputMark mark(const std::string& idFrom) const;
    bool left(const OutputMark& mark) const;
    // The program ends: see ChannelServices::finishOutputs.
    void finishOutputs() const;

private:
    bool serialFor(const std::string& idFrom) const;
    bool tcpFor(const std::string& idFrom) const;

    PipelineServices& m_services;
};

} // namespace corvane
