#include "keys/KeystrokeEngine.h"

#include "keys/ScanCodes.h"
#include "pipeline/Numbers.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace corvane {

namespace {

constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
constexpr int VK_CAPITAL = 20;
constexpr int VK_NUMLOCK = 144;
constexpr int VK_V = 86;
// How long a pasted character waits on the clipboard for the target to read it.
constexpr std::chrono::milliseconds kPasteBound{500};

int code(int vk) {
    return KeystrokeEngine::CODE_BASE + vk;
}

// One rewrite: every occurrence of the text, among the cells that are still characters,
// becomes the replacement cells.
void replaceAll(KeystrokeEngine::KeyStream& s, std::string_view text, const std::vector<int>& by) {
    KeystrokeEngine::KeyStream out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        bool match = i + text.size() <= s.size();
        for (size_t j = 0; match && j < text.size(); ++j)
            match = s[i + j] == static_cast<unsigned char>(text[j]);
        if (match) {
            out.insert(out.end(), by.begin(), by.end());
            i += text.size();
        } else {
            out.push_back(s[i++]);
        }
    }
    s.swap(out);
}

void toToken(KeystrokeEngine::KeyStream& s, std::string_view text, std::string_view token) {
    replaceAll(s, text, std::vector<int>(token.begin(), token.end()));
}

void toPair(KeystrokeEngine::KeyStream& s, std::string_view text, int marker, int vk) {
    replaceAll(s, text, {marker, code(vk)});
}

bool contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// Characters whose code is also a virtual key of some other key (" is Page Down, ' the Right
// arrow, \ a Windows key, _ Sleep, ` keypad 0, | F13) and the characters above 127: typed as
// themselves, never by their code taken as a virtual key.
bool typedAsItself(int x) {
    return x >= 128 || x == '"' || x == '\'' || x == '\\' || x == '_' || x == '`' || x == '|';
}

bool isShiftedDigit(int x) {
    return x != 0 && std::strchr("!@#$%^&*()", x) != nullptr;
}

// The characters that a US keyboard gives with Shift on a digit key ({PERCENT} and {ACCENTC}
// are Shift with 5 and 6): typed as the key that produces them in the active layout, since
// Shift with the digit key gives the digit on a French one.
int shiftedDigitCharacter(int vk) {
    return vk == 53 ? '%' : vk == 54 ? '^' : 0;
}

} // namespace

// The state of one API_SEND_KEYS call; nested calls (inside the yields) have their own.
struct KeystrokeEngine::CallState {
    bool capsSaved = false;
    bool numSaved = false;
    bool typing = false;       // the typing loop runs (the lock switching around it is not typing)
    bool lockKeySent = false;  // the typing sent an event of CapsLock or NumLock
    bool restoring = false;    // the lock keys are put back: allowed after a stop too
    std::vector<int> held;     // holds, in the order pressed
    std::vector<int> down;     // every key this call has down now, in the order pressed
    std::vector<int> keyDowns; // keys down by key-down pairs, in the order pressed
    size_t row = 0;            // where the row being typed starts in the stream
    size_t holdsFrom = 0;      // where the first of the held keys was pressed
    int typed = 0;             // rows typed (characters and keys), pauses and holds apart
    int typedBefore = 0;       // rows of the text typed by the calls before (a rest's)
};

KeystrokeEngine::KeystrokeEngine(KeySynth& synth, ControlSet& main, const Clock& clock, Clipboard* clipboard,
                                 WindowSystem* windows, std::function<WindowId()> mainWindow)
    : m_synth(synth), m_main(main), m_clock(clock), m_clipboard(clipboard), m_windows(windows),
      m_mainWindow(std::move(mainWindow)) {}

bool KeystrokeEngine::azerty() const {
    const Control* c = m_main.find("SW_KB_TYPE", 1);
    return c && c->value() != 0;
}

int KeystrokeEngine::GET_SCAN_CODE(int keyCode, bool byKeyCode) const {
    return ScanCodes::GET_SCAN_CODE(keyCode, byKeyCode, !byKeyCode && azerty());
}

bool KeystrokeEngine::CAPS_LOCK_ON() {
    return KeySynth::lockOn(m_synth.GetKeyState(VK_CAPITAL));
}

bool KeystrokeEngine::NUM_LOCK_ON() {
    return KeySynth::lockOn(m_synth.GetKeyState(VK_NUMLOCK));
}

void KeystrokeEngine::keyEvent(CallState& call, int vk, int scan, int flags) {
    // Once stopped, no key goes down any more; keys still come up, and the locks come back.
    if (!(flags & KeySynth::KEYUP) && !call.restoring && cutRequested())
        throw TypingStopped();
    m_synth.keybdEvent(vk, scan, flags);
    if (call.typing && (vk == VK_CAPITAL || vk == VK_NUMLOCK))
        call.lockKeySent = true;
    if (flags & KeySynth::KEYUP) {
        auto it = std::find(call.down.begin(), call.down.end(), vk);
        if (it != call.down.end())
            call.down.erase(it);
    } else {
        call.down.push_back(vk);
    }
}

void KeystrokeEngine::press(CallState& call, int vk, int scan) {
    keyEvent(call, vk, scan, 0);
}

void KeystrokeEngine::release(CallState& call, int vk, int scan) {
    keyEvent(call, vk, scan, KeySynth::KEYUP);
}

void KeystrokeEngine::shiftKey(CallState& call, bool down) {
    keyEvent(call, VK_SHIFT, sk(VK_SHIFT), down ? 0 : KeySynth::KEYUP);
}

// Shift down, wait, the key pressed and released, wait, Shift up.
void KeystrokeEngine::shiftedTap(CallState& call, int vk, int scan) {
    shiftKey(call, true);
    wait();
    press(call, vk, scan);
    wait();
    release(call, vk, scan);
    wait();
    shiftKey(call, false);
}

// The key that produces the character in the active layout, pressed, wait, released.
void KeystrokeEngine::characterTap(int ansiCode) {
    if (cutRequested())
        throw TypingStopped();
    m_synth.characterEvent(ansiCode, 0);
    wait();
    m_synth.characterEvent(ansiCode, KeySynth::KEYUP);
}

void KeystrokeEngine::SHIFT_KEY(bool down) {
    CallState call;
    shiftKey(call, down);
}

void KeystrokeEngine::wait() {
    const Control* c = m_main.find("INP_CHAR_DELAY");
    if (c)
        KB_DELAY(readNumber(c->text()));
}

void KeystrokeEngine::KB_DELAY(double seconds) {
    if (seconds == 0)
        return;
    // The keys typed so far go out before the pause, so the target gets them spaced as meant.
    m_synth.sendPending();
    const double start = m_clock.secondsSinceMidnight();
    for (;;) {
        // A stop ends the wait; the next key then ends the call.
        if (cutRequested())
            return;
        const double t1 = m_clock.secondsSinceMidnight();
        const double t2 = m_clock.secondsSinceMidnight();
        if (!(t2 >= start && t1 - start < seconds))
            return;
    }
}

bool KeystrokeEngine::pasteTest(int x) const {
    if (!m_clipboard || x < 0 || x > 255)
        return false;
    const Control* c = m_main.find("INP_CAR_EXP");
    return c && c->text().find(static_cast<char>(x)) != std::string::npos;
}

void KeystrokeEngine::pasteChar(CallState& call, int x) {
    // The batch of keys before it ends here: the clipboard talks to the X server on a connection of
    // its own, which the server does not serve while the synthesis holds it for a batch.
    m_synth.sendPending();
    // The user's text comes back on every road out of the paste: its keys held back (KeysHeldBack,
    // the character waits with the rest of the text), a key that fails, the program's end, the end
    // of the paste; the keys' batch ended first, as before any call to the clipboard.
    struct GiveBack {
        KeySynth& synth;
        Clipboard& clipboard;
        const std::string text;
        ~GiveBack() {
            synth.sendPending();
            clipboard.setText(text);
        }
    } const giveBack{m_synth, *m_clipboard, m_clipboard->text()};
    // The character stays on the clipboard until the target has read it (within the bound):
    // the target asks for it only after it has handled Ctrl+V.
    m_clipboard->offerForPaste(
        std::string(1, static_cast<char>(x)),
        [&] {
            press(call, VK_CONTROL, sc(VK_CONTROL));
            wait();
            press(call, VK_V, sc(VK_V));
            wait();
            release(call, VK_V, sc(VK_V));
            wait();
            release(call, VK_CONTROL, sc(VK_CONTROL));
            wait();
            wait();
            m_synth.flush();
        },
        kPasteBound);
}

void KeystrokeEngine::PASTE_CHAR(int x) {
    if (!m_clipboard)
        return;
    CallState call;
    pasteChar(call, x);
}

KeystrokeEngine::KeyStream KeystrokeEngine::rewrite(std::string_view text) {
    KeyStream s(text.begin(), text.end());
    for (int& c : s)
        c = static_cast<unsigned char>(c);
    if (contains(text, "{DIRECT}")) {
        replaceAll(s, "{DIRECT}", {});
        return s;
    }
    const int H = HOLD_MARK, P = PRESS_MARK, S = SHIFT_MARK, D = DOWN_MARK, U = UP_MARK;
    toToken(s, "{+}", "{PLUS}");
    toToken(s, "+", "{PLUS}");
    toToken(s, "{%}", "{PERCENT}");
    toToken(s, "{^}", "{ACCENTC}");
    toPair(s, "{SHIFT}", H, 16);
    toPair(s, "{CTRL}", H, 17);
    toPair(s, "{ALT}", H, 18);
    toPair(s, "{PAUSE.01SEC}", H, 19);
    toPair(s, "{PAUSE.1SEC}", H, 20);
    toPair(s, "{PAUSE.5SEC}", H, 21);
    toPair(s, "{PAUSE1SEC}", H, 22);
    toPair(s, "{PAUSE2SEC}", H, 23);
    toPair(s, "{SHIFT_DOWN}", D, 16);
    toPair(s, "{CTRL_DOWN}", D, 17);
    toPair(s, "{ALT_DOWN}", D, 18);
    toPair(s, "{SHIFT_UP}", U, 16);
    toPair(s, "{CTRL_UP}", U, 17);
    toPair(s, "{ALT_UP}", U, 18);
    for (int f = 1; f <= 12; ++f)
        toPair(s, "{F" + std::to_string(f) + "}", P, 111 + f);
    const struct {
        const char* text;
        int marker;
        int vk;
    } named[] = {
        {"{HOME}", P, 36},   {"{END}", P, 35}, {"{UP}", P, 38},       {"{DOWN}", P, 40},   {"{LEFT}", P, 37},
        {"{RIGHT}", P, 39},  {"{ESC}", P, 27}, {"{PRTSC}", P, 44},    {"{PGUP}", P, 33},   {"{PGDN}", P, 34},
        {"{ENTER}", P, 13},  {"~", P, 13},     {"{BACKSPACE}", P, 8}, {"{BS}", P, 8},      {"{BKSP}", P, 8},
        {"{TAB}", P, 9},     {"*", P, 106},    {"-", P, 109},         {".", P, 110},       {",", P, 188},
        {"{COMMA}", P, 188}, {"/", P, 111},    {"{PLUS}", P, 107},    {"{INSERT}", P, 45}, {"{INS}", P, 45},
        {"[", P, 219},       {"]", P, 221},    {"<", S, 188},         {">", S, 190},       {"=", P, 187},
        {";", P, 186},       {":", S, 186},    {"?", S, 191},
    };
    for (const auto& n : named)
        toPair(s, n.text, n.marker, n.vk);
    for (int d = 0; d <= 9; ++d)
        toPair(s, std::string(1, static_cast<char>('0' + d)), P, 48 + d);
    toPair(s, "{DELETE}", P, 46);
    toPair(s, "{DEL}", P, 46);
    toPair(s, "{NUMLOCK}", P, 144);
    toPair(s, "{CAPSLOCK}", P, 20);
    toPair(s, "{SCROLLLOCK}", H, 145);
    toPair(s, "{HELP}", P, 112);
    toPair(s, "{PERCENT}", S, 53);
    toPair(s, "{ACCENTC}", S, 54);
    toPair(s, "{", S, 219);
    toPair(s, "}", S, 221);
    return s;
}

// What the typing loop will send, so the back end can make every key ready at once.
std::vector<KeySynth::KeyUse> KeystrokeEngine::usesOf(const KeyStream& s) const {
    std::vector<KeySynth::KeyUse> uses;
    for (size_t i = 0; i < s.size(); ++i) {
        const int x = s[i];
        if (x >= DOWN_MARK && x <= PRESS_MARK) {
            if (++i >= s.size())
                break;
            const int k = s[i] - CODE_BASE;
            if (x == SHIFT_MARK && shiftedDigitCharacter(k))
                uses.push_back({true, shiftedDigitCharacter(k)});
            else if (x != HOLD_MARK || k < 19 || k > 23)
                uses.push_back({false, k});
        } else if (x >= 'a' && x <= 'z') {
            uses.push_back({false, x - 32});
        } else if (isShiftedDigit(x)) {
            uses.push_back({true, x});
        } else if (typedAsItself(x)) {
            uses.push_back({true, x});
        } else {
            uses.push_back({false, x});
        }
    }
    return uses;
}

void KeystrokeEngine::pressAndRelease(CallState& call, int vk, int scan) {
    press(call, vk, scan);
    wait();
    release(call, vk, scan);
}

void KeystrokeEngine::typeRow(CallState& call, int x) {
    if (x >= 'a' && x <= 'z') {
        if (pasteTest(x))
            pasteChar(call, x);
        else
            pressAndRelease(call, x - 32, sc(x - 32));
    } else if (isShiftedDigit(x)) {
        if (pasteTest(x))
            pasteChar(call, x);
        else
            characterTap(x);
    } else if (x >= 'A' && x <= 'Z') {
        if (pasteTest(x))
            pasteChar(call, x);
        else
            shiftedTap(call, x, sc(x));
    } else if (pasteTest(x)) {
        pasteChar(call, x);
    } else if (typedAsItself(x)) {
        characterTap(x);
    } else {
        pressAndRelease(call, x, sc(x));
    }
}

bool KeystrokeEngine::typeMarked(CallState& call, int mark, int k, size_t at) {
    switch (mark) {
    case DOWN_MARK:
        press(call, k, sk(k));
        call.keyDowns.push_back(k);
        wait();
        return false;
    case UP_MARK:
        release(call, k, sk(k));
        std::erase(call.keyDowns, k);
        wait();
        return false;
    case SHIFT_MARK:
        if (pasteTest(k))
            pasteChar(call, k);
        else if (const int c = shiftedDigitCharacter(k))
            characterTap(c);
        else
            shiftedTap(call, k, sk(k));
        return false;
    case HOLD_MARK:
        if (k >= 19 && k <= 23) {
            constexpr double kPauses[] = {0.01, 0.1, 0.5, 1, 2};
            KB_PAUSE(kPauses[k - 19]);
            return true;
        }
        if (call.held.empty())
            call.holdsFrom = at - 1;
        press(call, k, sk(k));
        call.held.push_back(k);
        return true;
    default: { // PRESS_MARK
        if (pasteTest(k)) {
            pasteChar(call, k);
            return false;
        }
        const bool shifted = azerty() && k >= 48 && k <= 57;
        if (shifted) {
            shiftKey(call, true);
            wait();
        }
        pressAndRelease(call, k, sk(k));
        if (shifted) {
            wait();
            shiftKey(call, false);
        }
        return false;
    }
    }
}

void KeystrokeEngine::typeStream(CallState& call, const KeyStream& s) {
    const size_t length = s.size();
    for (size_t i = 0; i < length; ++i) {
        const int x = s[i];
        call.row = i;
        bool keepHeld = false;
        if (x >= DOWN_MARK && x <= PRESS_MARK) {
            ++i; // rewriting always writes whole pairs
            keepHeld = typeMarked(call, x, s[i] - CODE_BASE, i);
        } else {
            typeRow(call, x);
        }
        if (!keepHeld) {
            ++call.typed;
            m_typedSoFar = call.typedBefore + call.typed;
            if (!call.held.empty()) {
                for (int h : call.held)
                    release(call, h, sc(h));
                call.held.clear();
            }
        }
    }
}

void KeystrokeEngine::restoreLocks(CallState& call, bool yield) {
    if (call.lockKeySent)
        return;
    call.restoring = true;
    // One read answers both: switching NumLock leaves CapsLock as it is.
    const KeySynth::LockStates now = m_synth.lockStates();
    if (now.numLock != call.numSaved) {
        keyEvent(call, VK_NUMLOCK, sk(VK_NUMLOCK), KeySynth::EXTENDEDKEY);
        keyEvent(call, VK_NUMLOCK, sk(VK_NUMLOCK), KeySynth::EXTENDEDKEY | KeySynth::KEYUP);
        if (yield) {
            m_synth.sendPending();
            yieldToEventLoop();
        }
    }
    if (now.capsLock != call.capsSaved) {
        press(call, VK_CAPITAL, sk(VK_CAPITAL));
        release(call, VK_CAPITAL, sk(VK_CAPITAL));
        if (yield) {
            m_synth.sendPending();
            yieldToEventLoop();
        }
    }
    call.restoring = false;
}

void KeystrokeEngine::API_SEND_KEYS(std::string& text) {
    if (m_focused || m_windows) {
        const WindowId front = m_focused ? m_focused() : m_windows->foregroundWindow();
        if (m_ownRunWindow && front != 0 && m_ownRunWindow(front))
            return;
        if (m_mainWindow && front != 0 && front == m_mainWindow())
            return;
        if (m_ownWindow && front != 0 && m_ownWindow(front))
            return;
    }
    if (stopRequested())
        throw TypingStopped();
    typeCall(rewrite(text), contains(text, "{NUMLOCK}") || contains(text, "{CAPSLOCK}"), 0);
}

std::optional<KeystrokeEngine::Rest> KeystrokeEngine::takeRest() {
    return std::exchange(m_rest, std::nullopt);
}

void KeystrokeEngine::typeRest(const Rest& rest) {
    if (stopRequested())
        throw TypingStopped();
    typeCall(rest.stream, rest.locksAsTheyAre, rest.typed);
}

void KeystrokeEngine::typeCall(const KeyStream& stream, bool locksAsTheyAre, int typedBefore) {
    m_rest.reset();
    CallState call;
    call.typedBefore = typedBefore;
    m_typedSoFar = typedBefore;
    m_keysLeft = true;
    KeySynth::Call synthCall(m_synth, usesOf(stream));
    try {
        // One read answers the save and both checks: switching CapsLock off leaves NumLock as
        // it is.
        const KeySynth::LockStates before = m_synth.lockStates();
        call.capsSaved = before.capsLock;
        call.numSaved = before.numLock;
        if (!locksAsTheyAre) {
            if (before.capsLock) {
                press(call, VK_CAPITAL, sk(VK_CAPITAL));
                release(call, VK_CAPITAL, sk(VK_CAPITAL));
            }
            if (!before.numLock) {
                keyEvent(call, VK_NUMLOCK, sk(VK_NUMLOCK), KeySynth::EXTENDEDKEY);
                keyEvent(call, VK_NUMLOCK, sk(VK_NUMLOCK), KeySynth::EXTENDEDKEY | KeySynth::KEYUP);
            }
        }
        call.typing = true;
        typeStream(call, stream);
        call.typing = false;
        m_keysLeft = false;
    } catch (const KeysHeldBack& held) {
        Rest rest = restOf(call, stream, locksAsTheyAre);
        rest.targetSilent = held.targetSilent;
        rest.heldFor = held.heldFor;
        rest.retryAfterMs = held.retryAfterMs;
        releaseAll(call);
        m_rest = std::move(rest);
        return;
    } catch (const TypingStopped&) {
        // Stopped in the middle (the program ends): what was typed is told from the rest.
        Rest rest = restOf(call, stream, locksAsTheyAre);
        rest.stopped = true;
        releaseAll(call);
        m_rest = std::move(rest);
        throw;
    } catch (...) {
        // Leave no key down and the locks as they were, then let the caller see the failure.
        releaseAll(call);
        throw;
    }
    m_synth.flush();
    yieldToEventLoop();
    restoreLocks(call, true);
}

// The rest starts with the row that could not be typed, or with the holds before it, and presses
// again first the keys that key-down pairs before it left down.
KeystrokeEngine::Rest KeystrokeEngine::restOf(const CallState& call, const KeyStream& stream, bool locksAsTheyAre) {
    Rest rest;
    for (int k : call.keyDowns)
        rest.stream.insert(rest.stream.end(), {DOWN_MARK, code(k)});
    const size_t from = std::min(call.held.empty() ? call.row : call.holdsFrom, stream.size());
    rest.stream.insert(rest.stream.end(), stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end());
    rest.locksAsTheyAre = locksAsTheyAre;
    rest.typed = call.typedBefore + call.typed;
    return rest;
}

void KeystrokeEngine::releaseAll(CallState& call) {
    try {
        for (auto it = call.down.rbegin(); it != call.down.rend(); ++it)
            m_synth.keybdEvent(*it, sk(*it), KeySynth::KEYUP);
        call.down.clear();
        call.typing = false;
        restoreLocks(call, false);
    } catch (...) {
    }
}

void KeystrokeEngine::INP_CHAR_DELAY_LostFocus(ControlSet& main) {
    Control* c = main.find("INP_CHAR_DELAY");
    if (c && readNumber(c->text()) > 3)
        c->setText("3");
}

void KeystrokeEngine::SW_UPPER_Click(ControlSet& main) {
    Control* upper = main.find("SW_UPPER");
    Control* api = main.find("SW_API_KB");
    Control* img = main.find("IMG_WIN");
    if (!upper || !api)
        return;
    const bool on = upper->value() == 1;
    if (on)
        api->setValue(0);
    api->setEnabled(!on);
    if (img)
        img->setEnabled(!on);
}

} // namespace corvane
