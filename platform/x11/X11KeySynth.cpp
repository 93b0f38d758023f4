#include "platform/x11/X11KeySynth.h"

#include "platform/UnloadRequest.h"
#include "platform/x11/X11KeySynthState.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <stdexcept>
#include <string>

namespace corvane {

using SteadyClock = std::chrono::steady_clock;
using Slot = KeycodePool::Slot;

X11KeySynth::Impl::~Impl() {
    if (!d)
        return;
    endBatch();
    reader.reset();
    waitForLastKeys();
    restoreRepeat();
    borrowedKeys.reset(); // gives back what is still bound, in one request
    XSelectInput(d, DefaultRootWindow(d), NoEventMask);
    XSync(d, False);
    XCloseDisplay(d);
    errors.reset();
}

X11KeySynth::X11KeySynth() : m(std::make_unique<Impl>()) {
    m->d = XOpenDisplay(nullptr);
    if (!m->d)
        return;
    int ev, err, major, minor;
    if (!XTestQueryExtension(m->d, &ev, &err, &major, &minor)) {
        XCloseDisplay(m->d);
        m->d = nullptr;
        return;
    }
    m->errors.emplace(m->d);
    m->book.setStoppedTest([impl = m.get()](PingBook::Window w) { return impl->windowStopped(w); });
    m->keyBatch.emplace(m->d);
    if (QCoreApplication::instance())
        m->context = std::make_unique<QObject>();
    m->borrowedKeys = std::make_unique<X11BorrowedKeymap>(m->d);
    m->borrowedKeys->setNotice([impl = m.get()](const std::string& text) { impl->notice(text); });
    // Keycodes left bound by a program that ended without giving them back come back first.
    m->borrowedKeys->reclaimAbandoned();
    // The answers to our pings go to whoever selects the root's (sub)structure events: this
    // connection selects them for as long as it lives, so pings to several clients may be out
    // at once.
    XSelectInput(m->d, DefaultRootWindow(m->d), StructureNotifyMask | SubstructureNotifyMask);
    // A connection that uses XKB (XkbGetState) is sent MappingNotify only for the keymap changes
    // it has asked XKB for, and Xlib asks for them when its first XKB lookup loads the keyboard's
    // description: before that, neither our own changes nor another program's layout switch would
    // be heard. That lookup is made before the keymap is first read, so no change goes unseen.
    XkbKeysymToModifiers(m->d, XK_Num_Lock);
    // The group's changes come as XKB state notices, which a connection gets only where it asks.
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(m->d, &xkbOpcode, &m->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor))
        XkbSelectEventDetails(m->d, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    m->readKeymap();
    // Read the connection between calls too: the answer to a ping that outlived its call then
    // releases the ping at once, and the events the ping selects do not pile up unread.
    if (m->context) {
        m->reader = std::make_unique<QSocketNotifier>(ConnectionNumber(m->d), QSocketNotifier::Read);
        QObject::connect(m->reader.get(), &QSocketNotifier::activated, m->context.get(),
                         [impl = m.get()] { impl->readBetweenCalls(); });
    }
}

X11KeySynth::~X11KeySynth() = default;

bool X11KeySynth::connected() const {
    return m->d != nullptr;
}

int X11KeySynth::spareKeycodes() const {
    return static_cast<int>(m->spares.size());
}

void X11KeySynth::beginCall(const std::vector<KeyUse>& uses) {
    if (!m->d)
        return;
    if (m->depth++ == 0) {
        m->repeatOffForCall();
        m->readKeymapIfChanged();
        // A window named by the caller was chosen by the focus a moment ago, and each batch checks
        // it again under the grab: it is taken as given. Without one, the focus is asked.
        if (m->keyBatch->window())
            m->aimAtNamed(m->keyBatch->window());
        else
            m->aimAt(focusedClient(m->d));
        // What an earlier call into this window was held back for is asked afresh.
        m->book.dropHold(m->target.window);
    }
    m->needs.clear();
    m->cursor = 0;
    for (const KeyUse& u : uses)
        if (auto b = m->borrowOf(u))
            m->needs.push_back(*b);
    m->bindBatch(m->pool.batchAhead(m->needs, 0, nullptr), false);
}

void X11KeySynth::endCall() {
    if (!m->d || m->depth == 0)
        return;
    if (--m->depth == 0) {
        m->endBatch();
        m->repeatBackAfterCall();
        // A target sent keys on borrowed keycodes is asked at once whether it has read them: its
        // answer lets them be rebound or given back without a wait, and a target that stops for good
        // now is known as silent from here on (its claims go once that has lasted the bound).
        if (m->lastBorrowedUse != SteadyClock::time_point{} && m->targetPingable())
            m->book.pingAfter(m->target.window, m->lastBorrowedUse);
        m->lastBorrowedUse = {};
        XFlush(m->d);
        m->readBetweenCalls();
        if (m->keymapStale)
            m->lookAtKeymapFromLoop();
        if (std::any_of(m->spares.begin(), m->spares.end(), [](const Slot& s) { return s.bound(); }))
            m->scheduleGiveBack();
    }
}

void X11KeySynth::keybdEvent(int virtualKey, int, int flags) {
    if (!m->d)
        return;
    const bool down = !(flags & KEYUP);
    // The lock keys are never held back: they put the locks back as they were, also when a call
    // ends early.
    if (down && virtualKey != 20 && virtualKey != 144)
        m->beforeKeyDown();
    int kc = 0;
    if (!down) {
        auto it = m->vkDown.find(virtualKey);
        if (it != m->vkDown.end()) {
            kc = it->second;
            m->vkDown.erase(it);
        }
    }
    if (!kc) {
        const size_t cursor = m->cursor;
        do {
            m->cursor = cursor; // a key looked up again is the same place in the call's text
            const Impl::Target t = m->resolveKey(virtualKey);
            if (!t.valid())
                return; // a code that names no key
            kc = m->pressOf(t).keycode;
            if (!kc && typingMustEnd())
                return; // no keycode was rebound for the program's end; the call ends at its next key
            if (!kc)
                throw std::runtime_error("no keycode is free to type virtual key " + std::to_string(virtualKey));
        } while (down && virtualKey != 20 && virtualKey != 144 && m->keymapOrGroupChangedAsBatchBegins());
    }
    if (down)
        m->vkDown[virtualKey] = kc;
    m->send(kc, down);
    if (down && virtualKey == 20)
        m->capsKnown = false; // Lock is read again when it matters
    if (m->depth == 0)
        m->endBatch();
}

void X11KeySynth::characterEvent(int ansiCode, int flags) {
    if (!m->d)
        return;
    if (flags & KEYUP) {
        const int shiftKc = m->resolveKey(16).keycode;
        auto it = m->charDown.find(ansiCode);
        if (it == m->charDown.end())
            return;
        const Impl::CharDown was = it->second;
        m->charDown.erase(it);
        m->send(was.keycode, false, was.level);
        if (was.addedShift)
            m->send(shiftKc, false);
        for (int kc : was.liftedShift)
            m->send(kc, true);
        return;
    }
    m->beforeKeyDown();
    Impl::Press p;
    const size_t cursor = m->cursor;
    do {
        m->cursor = cursor; // a key looked up again is the same place in the call's text
        p = m->pressOf(m->resolveCharacter(ansiCode));
        if (!p.keycode && typingMustEnd())
            return;
        if (!p.keycode)
            throw std::runtime_error("no keycode is free to type character " + std::to_string(ansiCode));
    } while (m->keymapOrGroupChangedAsBatchBegins());
    const int shiftKc = m->resolveKey(16).keycode;
    Impl::CharDown down;
    down.keycode = p.keycode;
    const std::vector<int> held = m->heldShiftKeycodes();
    // A character on the second level is typed with Shift, as a capital is; one on the first
    // level of a keycode whose second level carries another character, without the Shift the
    // text holds.
    down.addedShift = p.level == 1 && held.empty() && shiftKc;
    if (p.level == 0 && p.shared)
        down.liftedShift = held;
    for (int kc : down.liftedShift)
        m->send(kc, false);
    if (down.addedShift)
        m->send(shiftKc, true);
    const bool shiftDown = p.level == 1 ? (down.addedShift || !held.empty()) : (!held.empty() && !p.shared);
    if (p.borrowed)
        down.level = shiftDown ? 1 : 0;
    // A client capitalises a lower-case letter while Lock is on, on any key type that does not
    // use Lock itself: a borrowed one is typed with Lock let go for its key, so it arrives as
    // itself (the letters on the keymap follow Lock as they always do).
    const bool liftLock = p.borrowed && Impl::lowerCaseLetter(Impl::keysymOfCharacter(ansiCode)) && m->capsLockOn();
    if (liftLock)
        XkbLockModifiers(m->d, XkbUseCoreKbd, LockMask, 0);
    m->send(p.keycode, true, down.level);
    if (liftLock) {
        XkbLockModifiers(m->d, XkbUseCoreKbd, LockMask, LockMask);
        XFlush(m->d);
    }
    m->charDown[ansiCode] = down;
    if (m->depth == 0)
        m->endBatch();
}

bool X11KeySynth::canType(const KeyUse& use) {
    if (!m->d)
        return false;
    m->readKeymapIfChanged();
    m->readBetweenCalls();
    const Impl::Target t = use.character ? m->resolveCharacter(use.code) : m->resolveKey(use.code);
    if (t.keycode)
        return true;
    return t.borrow.lo != NoSymbol && (m->placeOf(t.borrow).found() || !m->spares.empty());
}

KeySynth::LockStates X11KeySynth::lockStates() {
    LockStates locks;
    if (!m->d)
        return locks;
    XkbStateRec state{};
    if (XkbGetState(m->d, XkbUseCoreKbd, &state) != Success) {
        m->readBetweenCalls();
        return locks;
    }
    locks.capsLock = (state.locked_mods & LockMask) != 0;
    locks.numLock = (state.locked_mods & XkbKeysymToModifiers(m->d, XK_Num_Lock)) != 0;
    m->readBetweenCalls();
    return locks;
}

int X11KeySynth::GetKeyState(int virtualKey) {
    if (!m->d)
        return 0;
    int result = 0;
    if (virtualKey == 20 || virtualKey == 144) {
        XkbStateRec state{};
        XkbGetState(m->d, XkbUseCoreKbd, &state);
        const unsigned mask = virtualKey == 20 ? LockMask : XkbKeysymToModifiers(m->d, XK_Num_Lock);
        if (state.locked_mods & mask)
            result |= TOGGLED;
    }
    const int kc = m->resolveKey(virtualKey).keycode;
    if (kc) {
        char keys[32];
        XQueryKeymap(m->d, keys);
        if (keys[kc / 8] & (1 << (kc % 8)))
            result += DOWN;
    }
    m->readBetweenCalls();
    return result;
}
std::string X11KeySynth::activeLayout() {
    if (!m->d)
        return {};
    const Atom names = XInternAtom(m->d, "_XKB_RULES_NAMES", True);
    if (names == None) {
        m->readBetweenCalls();
        return {};
    }
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string layouts;
    if (XGetWindowProperty(m->d, DefaultRootWindow(m->d), names, 0, 1024, False, XA_STRING, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        // rules, model, layouts, variants, options: separated by NUL.
        std::string all(reinterpret_cast<char*>(data), n);
        XFree(data);
        size_t start = 0;
        for (int field = 0; field < 2 && start != std::string::npos; ++field) {
            start = all.find('\0', start);
            if (start != std::string::npos)
                ++start;
        }
        if (start != std::string::npos && start < all.size())
            layouts = all.substr(start, all.find('\0', start) - start);
    }
    XkbStateRec state{};
    XkbGetState(m->d, XkbUseCoreKbd, &state);
    m->readBetweenCalls();
    size_t from = 0;
    for (int g = 0; g < state.group && from != std::string::npos; ++g) {
        from = layouts.find(',', from);
        if (from != std::string::npos)
            ++from;
    }
    if (from == std::string::npos)
        return layouts;
    return layouts.substr(from, layouts.find(',', from) - from);
}

void X11KeySynth::sendPending() {
    if (!m->d)
        return;
    m->endBatch();
    XFlush(m->d);
}

void X11KeySynth::flush() {
    if (!m->d)
        return;
    m->endBatch();
    XSync(m->d, False);
    m->readBetweenCalls();
}

void X11KeySynth::holdKeysBack(bool on) {
    m->holdMode = on;
}

bool X11KeySynth::heldKeysMayGo(std::uint64_t window) {
    if (!m->d)
        return true;
    m->readBetweenCalls();
    m->checkOverdue();
    if (typingMustEnd())
        m->book.dropHolds();
    m->askedFor = static_cast<unsigned long>(window);
    if (!m->book.holding())
        return true;
    m->readEvents();
    return m->book.mayGo(m->askedFor);
}

void X11KeySynth::keysOnlyInto(std::uint64_t window) {
    if (!m->d)
        return;
    m->keyBatch->onlyInto(static_cast<unsigned long>(window));
}

bool X11KeySynth::keysRead(std::uint64_t window, std::chrono::steady_clock::time_point deadline) {
    return !m->d || m->keysRead(static_cast<unsigned long>(window), deadline);
}

bool X11KeySynth::heldKeysTargetSilent() {
    return heldKeysReason() == HeldFor::SilentTarget;
}

HeldFor X11KeySynth::heldKeysReason() {
    if (!m->d)
        return HeldFor::Gap;
    return m->book.holdReason(m->askedFor).value_or(HeldFor::Gap);
}

void X11KeySynth::onHeldKeysMayGo(std::function<void()> ready) {
    m->onHeldKeysMayGo = std::move(ready);
}

void X11KeySynth::onWindowGone(std::function<void(std::uint64_t window)> gone) {
    m->windowGoneTo = std::move(gone);
}

void X11KeySynth::watchWindow(std::uint64_t window) {
    if (!m->d)
        return;
    m->watch(window);
    XFlush(m->d);
}

void X11KeySynth::releaseWindow(std::uint64_t window) {
    if (!m->d)
        return;
    const bool waitedFor = m->book.holdWaitsFor(window);
    if (m->book.release(window))
        m->notice("window " + Impl::hexWindow(window) + m->titleOf(window) +
                  ": its line was dropped and its borrowed keycodes go, so keys it has not read yet may read "
                  "changed");
    m->readBetweenCalls();
    if (waitedFor && m->onHeldKeysMayGo)
        m->onHeldKeysMayGo();
    if (m->depth == 0 && (!m->giveBack || !m->giveBack->isActive()) &&
        std::any_of(m->spares.begin(), m->spares.end(), [](const Slot& s) { return s.bound(); }))
        m->scheduleGiveBack();
}

void X11KeySynth::dropHeldKeys(std::uint64_t window) {
    if (m->d)
        m->book.dropHold(static_cast<unsigned long>(window));
}

void X11KeySynth::onNotice(std::function<void(const std::string& text)> tell) {
    m->tell = std::move(tell);
    if (m->tell)
        for (const std::string& text : std::exchange(m->untold, {}))
            m->tell(text);
}

bool X11KeySynth::pacePingOut() const {
    return m->pacePingOut();
}

} // namespace corvane
