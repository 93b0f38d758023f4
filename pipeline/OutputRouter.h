#pragma once
// GEST_TX_DATA: sends one processed line to every output that is switched on, except the
// output of the channel the line came from: serial port, file output buffer, TCP, plugin link,
// keyboard, in this order. The window words "{WinDesk}", "{StartWin}", "{WinCur}" choose how
// the keyboard output types. The keyboard text goes through the KeyboardQueue, which holds it
// while one of the program's own windows has the focus.
#include <string>

namespace corvane {

struct PipelineServices;

class OutputRouter {
public:
    explicit OutputRouter(PipelineServices& services) : m_services(services) {}
    void GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom);

private:
    PipelineServices& m_services;
};

} // namespace corvane
