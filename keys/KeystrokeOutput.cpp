#include "keys/KeystrokeOutput.h"

#include "platform/FocusedTarget.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/DialogMark.h"
#include "platform/qt/OwnWindows.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace corvane {

namespace {

// A rest of either way of typing, as the keyboard queue keeps it.
template <typename Left> struct RestOf : KeyboardOutput::Rest {
    explicit RestOf(Left left) : left(std::move(left)) {
        targetSilent = this->left.targetSilent;
        heldFor = this->left.heldFor;
        retryAfterMs = this->left.retryAfterMs;
        typed = this->left.typed;
        stopped = this->left.stopped;
    }
    Left left;
};

} // namespace

bool KeystrokeOutput::Gate::stopped() const {
    if (m_stopped)
        return true;
    // The end's rest of a begun line may still go until the typing must end; nothing else.
    return m_finishing ? typingMustEnd() : unloadRequested();
}

bool KeystrokeOutput::Gate::mustCut() const {
    return m_stopped || typingMustEnd();
}

void KeystrokeOutput::Gate::keybdEvent(int virtualKey, int scanCode, int flags) {
    if (!(flags & KEYUP) && mustCut())
        throw TypingStopped();
    m_synth.keybdEvent(virtualKey, scanCode, flags);
}

void KeystrokeOutput::Gate::characterEvent(int ansiCode, int flags) {
    if (!(flags & KEYUP) && mustCut())
        throw TypingStopped();
    m_synth.characterEvent(ansiCode, flags);
}

KeystrokeOutput::KeystrokeOutput(KeySynth& synth, ControlSet& main, const Clock& clock, Clipboard* clipboard,
                                 WindowSystem* windows, std::function<WindowId()> mainWindow, const OwnWindows* own)
    : m_synth(synth), m_gate(synth), m_windows(windows), m_mainWindow(mainWindow), m_own(own),
      m_engine(synth, main, clock, clipboard, windows, std::move(mainWindow)), m_sender(m_gate) {
    m_engine.setOwnWindow([this](WindowId w) { return ownWindow(w); });
    m_engine.setStopTest([this] { return m_gate.stopped(); });
    m_engine.setCutTest([this] { return m_gate.mustCut(); });
    // The window the caller chose stands for the focus (the key synthesis checks it before
    // every batch); without one, the focus is asked.
    m_engine.setFocusedWindow([this] { return m_into ? m_into : focusedClient(); });
    m_dialogOn = [] { return DialogMark::on(); };
    m_dialogClearings = [] { return DialogMark::clearings(); };
    m_typedSoFar = [this] { return m_engine.typedSoFar(); };
    m_keysLeft = [this] { return m_engine.keysLeft(); };
    if (Control* upper = main.find("SW_UPPER"))
        upper->setHandler([&main] { KeystrokeEngine::SW_UPPER_Click(main); });
    if (Control* delay = main.find("INP_CHAR_DELAY"))
        delay->setEventHandler(Control::Event::LostFocus, [&main] { KeystrokeEngine::INP_CHAR_DELAY_LostFocus(main); });
}

bool KeystrokeOutput::ownWindow(WindowId window) const {
    if (window == 0 || (m_own && m_own->typablePrompt(window)))
        return false;
    if (m_mainWindow && window == m_mainWindow())
        return true;
    if (m_own && (m_own->contains(window) || OwnWindows::ofThisProcess(window)))
        return true;
    // A process id is one of this host's only with the host named beside it (EWMH sets both): a
    // remote client's window, or one that copies the number, is not the program's.
    return m_windows && m_windows->windowProcessId(window) == static_cast<int64_t>(getpid()) &&
           namesThisHost(m_windows->windowClientMachine(window));
}

bool KeystrokeOutput::windowExists(std::uint64_t window) {
    return !m_windows || window == 0 || m_windows->windowRect(window).has_value();
}

std::uint64_t KeystrokeOutput::focusedClient() {
    if (m_focused)
        return m_focused->focusedClient();
    return m_windows ? m_windows->foregroundWindow() : 0;
}

bool KeystrokeOutput::ownWindowInFront() {
    return ownWindow(focusedClient());
}

KeyboardOutput::Focus KeystrokeOutput::focus() {
    Focus f;
    f.window = focusedClient();
    f.prompt = f.window != 0 && m_own && m_own->typablePrompt(f.window);
    f.own = !f.prompt && (ownWindow(f.window) || (m_dialogOn && m_dialogOn()));
    f.dialogsClosed = m_dialogClearings ? m_dialogClearings() : 0;
    return f;
}

void KeystrokeOutput::typeInto(std::uint64_t window) {
    m_into = window;
    m_synth.keysOnlyInto(window);
}

void KeystrokeOutput::API_SEND_KEYS(std::string& line) {
    m_rest.reset();
    m_typedSoFar = [this] { return m_engine.typedSoFar(); };
    m_keysLeft = [this] { return m_engine.keysLeft(); };
    // The engine itself refuses to type while one of the program's windows is in front.
    if (m_gate.stopped()) {
        keepStoppedRest(0);
        return;
    }
    try {
        m_engine.API_SEND_KEYS(line);
    } catch (const TypingStopped&) {
        // The program is ending: what was not typed is not typed, and the rest tells how much was.
        keepRest();
        if (!m_rest)
            keepStoppedRest(0);
        return;
    } catch (const std::exception& e) {
        fault(e);
    }
    keepRest();
}

bool KeystrokeOutput::sendKeys(const std::string& text, bool wait) {
    m_rest.reset();
    m_typedSoFar = [this] { return m_sender.typedSoFar(); };
    m_keysLeft = [this] { return m_sender.keysLeft(); };
    if (m_gate.stopped()) {
        keepStoppedRest(0);
        return false;
    }
    // A window named by the caller was chosen by the same focus; else it is asked here.
    if (m_into == 0 && ownWindowInFront())
        return false;
    bool typed = false;
    try {
        typed = m_sender.sendKeys(text, wait);
    } catch (const TypingStopped&) {
        keepStoppedRest(m_sender.typedSoFar());
        return false;
    } catch (const std::exception& e) {
        fault(e);
        return false;
    }
    keepRest();
    return typed;
}

void KeystrokeOutput::typeRest(const std::shared_ptr<Rest>& rest) {
    m_rest.reset();
    if (m_gate.stopped() || rest->stopped) {
        m_rest = rest;
        m_rest->stopped = true;
        return;
    }
    // Not into the program's own windows: the rest waits on.
    if (m_into == 0 && ownWindowInFront()) {
        m_rest = rest;
        return;
    }
    auto* engineRest = dynamic_cast<RestOf<KeystrokeEngine::Rest>*>(rest.get());
    auto* senderRest = dynamic_cast<RestOf<KeySender::Rest>*>(rest.get());
    if (engineRest) {
        m_typedSoFar = [this] { return m_engine.typedSoFar(); };
        m_keysLeft = [this] { return m_engine.keysLeft(); };
    } else if (senderRest) {
        m_typedSoFar = [this] { return m_sender.typedSoFar(); };
        m_keysLeft = [this] { return m_sender.keysLeft(); };
    }
    try {
        if (engineRest)
            m_engine.typeRest(engineRest->left);
        else if (senderRest)
            m_sender.typeRest(senderRest->left);
    } catch (const TypingStopped&) {
        keepRest();
        if (!m_rest)
            keepStoppedRest(senderRest ? m_sender.typedSoFar() : rest->typed);
        return;
    } catch (const std::exception& e) {
        fault(e);
        return;
    }
    keepRest();
}

void KeystrokeOutput::keepStoppedRest(int typed) {
    auto rest = std::make_shared<Rest>();
    rest->stopped = true;
    rest->typed = typed;
    m_rest = std::move(rest);
}

void KeystrokeOutput::keepRest() {
    if (auto left = m_engine.takeRest())
        m_rest = std::make_shared<RestOf<KeystrokeEngine::Rest>>(std::move(*left));
    else if (auto sent = m_sender.takeRest())
        m_rest = std::make_shared<RestOf<KeySender::Rest>>(std::move(*sent));
}

void KeystrokeOutput::fault(const std::exception& e) {
    std::fprintf(stderr, "selvarin: keystroke output failed: %s\n", e.what());
    if (m_faultLog)
        m_faultLog(e.what());
}

void KeystrokeOutput::keybdEvent(int virtualKey, int scanCode, int flags) {
    if (m_gate.stopped() && !(flags & KeySynth::KEYUP))
        return;
    m_synth.keybdEvent(virtualKey, scanCode, flags);
}

} // namespace corvane
