#include "pipeline/OutputRouter.h"

#include "pipeline/ProgramState.h"
#include "channels/ChannelServices.h"
#include "pipeline/DebugLog.h"
#include "pipeline/FileOutputBuffer.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/TextHelpers.h"
#include "platform/ControlSet.h"
#include "platform/Ansi.h"

#include <algorithm>
#include <string>

namespace corvane {

namespace {

bool on(const ControlSet& main, std::string_view name, int index = -1) {
    const Control* c = main.find(name, index);
    return c && c->value() == 1;
}

} // namespace

void OutputRouter::GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom, std::uint64_t keyboardLine) {
    if (!m_services.main)
        return;
    ControlSet& main = *m_services.main;
    DebugLog* debug = m_services.debug;
    auto log = [&](std::string_view label) {
        if (debug)
            debug->ADD_DEBUG(line, label);
    };

    // 1. Window words.
    Control* apiKb = main.find("SW_API_KB");
    if (line.find("{WinDesk}") != std::string::npos || line.find("{StartWin}") != std::string::npos) {
        if (apiKb)
            apiKb->setTag("API");
        replaceAllText(line, "{WinDesk}", "");
        replaceAllText(line, "{StartWin}", "{CTRL}{ESC}");
    } else if (line.find("{WinCur}") != std::string::npos) {
        if (apiKb)
            apiKb->setTag("CUR");
        replaceAllText(line, "{WinCur}", "");
    }

    ChannelServices* channels = m_services.channels;
    // 2. Serial port.
    if (on(main, "SW_OUTPUT", 0) && idFrom != "COM") {
        log("TX SERIAL:");
        if (channels)
            channels->commOutput(line);
    }
    // 3. File output buffer: appended with nothing between lines, kept within a bound while the
    // file cannot be written (whole lines dropped past it, FileOutputBuffer).
    if (on(main, "SW_OUTPUT", 1) && idFrom != "FIL") {
        log("TX FILE:");
        if (Control* buffer = main.find("TIM_FILE_OUT"))
            keepFileOutput(*buffer, line, main.find("AFF_FILE_STATUS"), debug);
    }
    // 4. TCP, by the channel's send rule.
    if (on(main, "SW_OUTPUT", 2) && idFrom != "TCP") {
        log("TX TCP:");
        if (channels)
            channels->tcpSend(line);
    }
    // 5. Plugin link.
    if (const Control* vsp = main.find("VSP_IN_STATUS"); vsp && vsp->tag() == "1" && idFrom != "TCPVSP") {
        log("TX PLUGIN:");
        if (channels)
            channels->TX_PLUGIN(line);
    }
    // 6. Keyboard: typed now, or, while one of the program's own windows has the focus, as soon
    // as another program's window has it (KeyboardQueue). "TX KB:" is logged as it is typed.
    if (!on(main, "SW_OUTPUT", 3) || idFrom == "KB")
        return;
    KeyboardQueue::Text out;
    out.text = line;
    out.line = keyboardLine;
    out.from = idFrom;
    if (on(main, "SW_API_KB") || (apiKb && apiKb->tag() == "API")) {
        out.way = KeyboardQueue::Way::Engine;
        out.label = "TX KB:";
    } else {
        out.way = on(main, "SW_UPPER") ? KeyboardQueue::Way::SenderUpper : KeyboardQueue::Way::Sender;
        out.label = "TX KB VB:";
        out.wait = wait;
    }
    if (m_services.keyboardQueue)
        m_services.keyboardQueue->send(std::move(out));
}

} // namespace corvane
