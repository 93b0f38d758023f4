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
#include <limits>
#include <string>

namespace corvane {

namespace {

bool on(const ControlSet& main, std::string_view name, int index = -1) {
    const Control* c = main.find(name, index);
    return c && c->value() == 1;
}

} // namespace

bool OutputRouter::serialFor(const std::string& idFrom) const {
    return m_services.main && on(*m_services.main, "SW_OUTPUT", 0) && idFrom != "COM";
}

bool OutputRouter::tcpFor(const std::string& idFrom) const {
    return m_services.main && on(*m_services.main, "SW_OUTPUT", 2) && idFrom != "TCP";
}

size_t OutputRouter::room(const std::string& idFrom) const {
    size_t room = std::numeric_limits<size_t>::max();
    ChannelServices* channels = m_services.channels;
    if (!channels)
        return room;
    if (serialFor(idFrom))
        room = std::min(room, channels->commRoom(idFrom));
    if (tcpFor(idFrom))
        room = std::min(room, channels->tcpRoom());
    return room;
}

OutputMark OutputRouter::mark(const std::string& idFrom) const {
    ChannelServices* channels = m_services.channels;
    if (!channels)
        return {};
    const OutputMark queued = channels->outputsQueued();
    return {serialFor(idFrom) ? queued.serial : 0, tcpFor(idFrom) ? queued.tcp : 0};
}

bool OutputRouter::left(const OutputMark& mark) const {
    ChannelServices* channels = m_services.channels;
    if (!channels || (mark.serial == 0 && mark.tcp == 0))
        return true;
    const OutputMark gone = channels->outputsLeft();
    return gone.serial >= mark.serial && gone.tcp >= mark.tcp;
}

void OutputRouter::finishOutputs() const {
    if (m_services.channels && m_services.state)
        m_services.channels->finishOutputs(m_services.state->fixStopDeadline());
}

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
    // 2. Serial port: a line it has no room for is dropped whole there, and told.
    if (serialFor(idFrom)) {
        log("TX SERIAL:");
        if (channels)
            channels->commRoute(line, idFrom);
    }
    // 3. File output buffer: appended with nothing between lines, kept within a bound while the
    // file cannot be written (whole lines dropped past it, FileOutputBuffer).
    if (on(main, "SW_OUTPUT", 1) && idFrom != "FIL") {
        log("TX FILE:");
        if (Control* buffer = main.find("TIM_FILE_OUT"))
            keepFileOutput(*buffer, line, main.find("AFF_FILE_STATUS"), debug);
    }
    // 4. TCP, by the channel's send rule.
    if (tcpFor(idFrom)) {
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
