#include "pipeline/OutputRouter.h"

#include "pipeline/ProgramState.h"
#include "channels/ChannelServices.h"
#include "keys/KeyboardOutput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyCapturePause.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/ControlSet.h"
#include "platform/Ansi.h"

namespace corvane {

namespace {

bool on(const ControlSet& main, std::string_view name, int index = -1) {
    const Control* c = main.find(name, index);
    return c && c->value() == 1;
}

} // namespace

void OutputRouter::markKeyboardOutput() {
    // The key capture pauses for the next two clock seconds after the program's own typing.
    if (m_services.state && m_services.clock)
        requestKeyCapturePause(*m_services.main, *m_services.state, *m_services.clock);
}

void OutputRouter::GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom) {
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
    // 3. File output buffer: appended with nothing between lines.
    if (on(main, "SW_OUTPUT", 1) && idFrom != "FIL") {
        log("TX FILE:");
        if (Control* buffer = main.find("TIM_FILE_OUT"))
            buffer->setTag(buffer->tag() + line);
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
    // 6. Keyboard.
    if (!on(main, "SW_OUTPUT", 3) || idFrom == "KB")
        return;
    markKeyboardOutput();
    KeyboardOutput* keyboard = m_services.keyboard;
    if (on(main, "SW_API_KB") || (apiKb && apiKb->tag() == "API")) {
        log("TX KB:");
        if (keyboard)
            keyboard->API_SEND_KEYS(line);
    } else {
        log("TX KB VB:");
        if (keyboard) {
            if (on(main, "SW_UPPER")) {
                keyboard->keybdEvent(16, 0, 2);
                keyboard->sendKeys(upperCaseAnsi(line), wait);
            } else {
                keyboard->sendKeys(line, wait);
            }
        }
    }
    markKeyboardOutput();
}

} // namespace corvane
