#pragma once
// The program's keyboard output: the keystroke engine and the key sender on one KeySynth.
// A failure inside the engine ends that call (its keys released, its lock keys restored) and
// the caller carries on, as with every output.
#include "keys/KeySender.h"
#include "keys/KeyboardOutput.h"
#include "keys/KeystrokeEngine.h"

namespace corvane {

class KeystrokeOutput : public KeyboardOutput {
public:
    // Installs the handler of SW_UPPER on the main window's controls.
    KeystrokeOutput(KeySynth& synth, ControlSet& main, const Clock& clock, Clipboard* clipboard = nullptr,
                    WindowSystem* windows = nullptr, std::function<WindowId()> mainWindow = {});

    void API_SEND_KEYS(std::string& line) override;
    bool sendKeys(const std::string& text, bool wait) override;
    void keybdEvent(int virtualKey, int scanCode, int flags) override;

    KeystrokeEngine& engine() { return m_engine; }

private:
    KeySynth& m_synth;
    KeystrokeEngine m_engine;
    KeySender m_sender;
};

} // namespace corvane
