#pragma once
// GEST_TX_DATA: sends one processed line to every output that is switched on, except the
// output of the channel the line came from: serial port, file output buffer, TCP, plugin link,
// keyboard, in this order. The window words "{WinDesk}", "{StartWin}", "{WinCur}" choose how
// the keyboard output types. The keyboard text goes through the KeyboardQueue, which holds it
// while one of the program's own windows has the focus.
//
// The router keeps each output's account (OutputAccount.h): what it takes now, a mark for what
// it was handed, and whether that has arrived. A line handed on with a LineHanding goes only to
// the outputs it allows, and the router notes there each output it was handed to, with its marks.
#include "pipeline/OutputAccount.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

struct PipelineServices;

class OutputRouter {
public:
    explicit OutputRouter(PipelineServices& services);
    ~OutputRouter();
    OutputRouter(const OutputRouter&) = delete;
    OutputRouter& operator=(const OutputRouter&) = delete;

    // keyboardLine: the line's number in the keyboard queue (its call's number), 0 for a line of
    // its own.
    void GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom, std::uint64_t keyboardLine = 0);
    // The next GEST_TX_DATA routes a counted line (set by the pipeline right before it calls the
    // router, with nothing in between that could route another line).
    void countNext(LineHanding* handing) { m_next = handing; }

    // The outputs a line of this source goes to now: switched on, and not the source's own.
    OutputSet outputsFor(const std::string& idFrom) const;
    OutputAccount* account(Output output) const { return m_accounts[static_cast<size_t>(indexOf(output))].get(); }

private:
    PipelineServices& m_services;
    std::array<std::unique_ptr<OutputAccount>, kOutputCount> m_accounts;
    std::uint64_t m_fileRouted = 0; // bytes appended to the file output buffer since the start
    LineHanding* m_next = nullptr;
};

} // namespace corvane
