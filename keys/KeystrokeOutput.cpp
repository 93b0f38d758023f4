#include "keys/KeystrokeOutput.h"

#include "platform/ControlSet.h"

#include <cstdio>
#include <exception>

namespace corvane {

KeystrokeOutput::KeystrokeOutput(KeySynth& synth, ControlSet& main, const Clock& clock, Clipboard* clipboard,
                                 WindowSystem* windows, std::function<WindowId()> mainWindow)
    : m_synth(synth), m_engine(synth, main, clock, clipboard, windows, std::move(mainWindow)), m_sender(synth) {
    if (Control* upper = main.find("SW_UPPER"))
        upper->setHandler([&main] { KeystrokeEngine::SW_UPPER_Click(main); });
    if (Control* delay = main.find("INP_CHAR_DELAY"))
        delay->setEventHandler(Control::Event::LostFocus, [&main] { KeystrokeEngine::INP_CHAR_DELAY_LostFocus(main); });
}

void KeystrokeOutput::API_SEND_KEYS(std::string& line) {
    try {
        m_engine.API_SEND_KEYS(line);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "selvarin: keystroke output failed: %s\n", e.what());
    }
}

bool KeystrokeOutput::sendKeys(const std::string& text, bool wait) {
    try {
        return m_sender.sendKeys(text, wait);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "selvarin: keystroke output failed: %s\n", e.what());
        return false;
    }
}

void KeystrokeOutput::keybdEvent(int virtualKey, int scanCode, int flags) {
    m_synth.keybdEvent(virtualKey, scanCode, flags);
}

} // namespace corvane
