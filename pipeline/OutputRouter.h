#pragma once
// GEST_TX_DATA: sends one processed line to every output that is switched on, except the
// output of the channel the line came from: serial port, file output buffer, TCP, plugin link,
// keyboard, in this order. The window words "{WinDesk}", "{StartWin}", "{WinCur}" choose how
// the keyboard output types. The keyboard text goes through the KeyboardQueue, which holds it
// while one of the program's own windows has the focus.
#include <cstdint>
#include <string>

namespace corvane {

struct PipelineServices;

class OutputRouter {
public:
    explicit OutputRouter(PipelineServices& services) : m_services(services) {}
    // keyboardLine: the line's number in the keyboard queue (KeyboardQueue::newLine), 0 for a
    // line of its own.
    void GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom, std::uint64_t keyboardLine = 0);

private:
    PipelineServices& m_services;
};

} // namespace corvane
