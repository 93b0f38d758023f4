// The events of the synth's connection (keymap changes, answers to pings, windows that go), what
// the program is told, and the waits for a window's reading: a ping's answer, the pace of a
// pinging client, a fresh window's first read of the keymap.
#include "platform/x11/X11KeySynthState.h"

#include "platform/UnloadRequest.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <thread>

namespace corvane {

std::string X11KeySynth::Impl::hexWindow(unsigned long w) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

void X11KeySynth::Impl::notice(const std::string& text) {
    if (tell)
        tell(text);
    else if (untold.size() < 100)
        untold.push_back(text);
}

std::string X11KeySynth::Impl::titleOf(unsigned long w) {
    std::string title;
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 256, False, AnyPropertyType, &type, &format, &n,
                               &after, &data) == Success &&
            data) {
            if (format == 8)
                title.assign(reinterpret_cast<char*>(data), n);
            XFree(data);
        }
        if (!title.empty())
            break;
    }
    return title.empty() ? std::string() : " \"" + title + "\"";
}

// Windows whose claims the ping book took over: keys they have not read yet may read changed.
void X11KeySynth::Impl::tellLost(const std::string& what) {
    for (PingBook::Window w : book.takeLost())
        notice("window " + hexWindow(w) + titleOf(w) + " has not answered for " +
               std::to_string(PingBook::kClaimBound.count()) + " s: " + what +
               ", and keys it has not read yet may read changed");
    for (PingBook::Window w : book.takeUnseen())
        if (toldUnseen.insert(w).second)
            notice("characters sent to window " + hexWindow(w) + titleOf(w) +
                   " on borrowed keycodes may be lost or read changed: it answers no pings, so whether it had read "
                   "them when their keycodes were rebound cannot be seen");
}

bool X11KeySynth::Impl::windowStopped(unsigned long w) {
    auto known = processes.find(w);
    if (known == processes.end())
        known = processes.emplace(w, localProcessOf(d, w)).first;
    return processStopped(known->second);
}

// Every event read on this connection, by whichever loop or wait read it, comes here: the
// keymap's changes, the answers to our pings (they often come while another loop reads, or
// between calls) and the windows that go. An answer tells the keyboard queue when keys held
// back wait for its client.
void X11KeySynth::Impl::handle(XEvent& e) {
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        keymapStale = true;
        noteUnreadAtChange();
        lookAtKeymapFromLoop();
        return;
    }
    if (e.type == xkbEventBase) {
        const XkbEvent& xkb = reinterpret_cast<const XkbEvent&>(e);
        if (xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbGroupStateMask))
            groupStale = true;
        return;
    }
    if (e.type == DestroyNotify) {
        windowGone(e.xdestroywindow.window);
        return;
    }
    const long token = pingAnswerToken(d, &e);
    if (!token)
        return;
    const unsigned long client = pingAnswerOf(d, &e);
    silentToPace.erase(client);
    book.answer(token, client);
    if (onHeldKeysMayGo && book.holdWaitsFor(client))
        onHeldKeysMayGo();
}

std::function<void(void*)> X11KeySynth::Impl::handler() {
    return [this](void* e) { handle(*static_cast<XEvent*>(e)); };
}

// Reads what has come on the connection: after every request made outside a typing call too,
// since a round trip leaves what came meanwhile in Xlib's queue, where the socket notifier
// does not see it.
void X11KeySynth::Impl::readEvents() {
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        handle(e);
    }
    windowsTheServerSaysAreGone();
}

// The client window gets StructureNotify on this connection, so its DestroyNotify comes here: a
// window that is gone holds no keycode, and nothing waits for its answer. (A window destroyed
// before the selection reaches the server is told by the error the selection gets.)
void X11KeySynth::Impl::watch(unsigned long w) {
    if (w == 0 || !watched.insert(w).second)
        return;
    XSelectInput(d, w, StructureNotifyMask);
}

void X11KeySynth::Impl::windowGone(unsigned long w) {
    toldUnseen.erase(w);
    processes.erase(w);
    keysSinceChange.erase(w);
    keymapReaders.erase(w);
    const bool known = watched.erase(w) > 0 || book.knows(w);
    if (!known)
        return;
    existenceAsked.erase(w);
    silentToPace.erase(w);
    const bool waitedFor = book.gone(w);
    if (waitedFor && onHeldKeysMayGo)
        onHeldKeysMayGo();
    if (windowGoneTo && context) {
        // Told from the event loop: this may run inside a typing call of the listener's.
        QTimer::singleShot(0, context.get(), [this, w] {
            if (windowGoneTo)
                windowGoneTo(w);
        });
    }
}

void X11KeySynth::Impl::windowsTheServerSaysAreGone() {
    const std::set<unsigned long> gone = errors->takeBadWindows();
    for (unsigned long w : gone)
        windowGone(w);
}

// A client whose answer is overdue may have no window any more (its DestroyNotify missed, the
// window gone before it was watched): asked of the server, at most once a second each.
void X11KeySynth::Impl::checkOverdue() {
    const auto now = SteadyClock::now();
    for (PingBook::Window w : book.overdue(PingBook::kSilentAfter)) {
        auto& asked = existenceAsked[w];
        if (now - asked < kExistenceCheckEvery)
            continue;
        asked = now;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, w, &attributes))
            windowGone(w);
    }
    windowsTheServerSaysAreGone();
}

// Waits (inside a call) until the client has read what it was sent up to `use`, at most the
// bound and only while the program is not asked to end; true once it has (or its window went).
bool X11KeySynth::Impl::waitRead(unsigned long client, SteadyClock::time_point use, milliseconds bound,
                                 bool stoppable) {
    book.pingAfter(client, use);
    XFlush(d);
    const auto deadline = SteadyClock::now() + bound;
    for (;;) {
        readEvents();
        if (book.hasRead(client, use) || !book.knows(client))
            return true;
        if (SteadyClock::now() >= deadline || (stoppable && typingMustEnd()))
            return false;
        std::this_thread::sleep_for(milliseconds{1});
    }
}

// The program ends: the keys typed last are taken before their keycodes are given back, for at
// most a bound, and not at all from a window that is gone or has not answered for a while.
void X11KeySynth::Impl::waitForLastKeys() {
    const auto deadline = SteadyClock::now() + kClientCatchUpAtRest;
    checkOverdue();
    for (;;) {
        readEvents();
        bool waiting = false;
        for (const Slot& s : spares)
            for (int level = 0; s.bound() && level < 2; ++level)
                if (auto w = book.changeWaits(cellOf(s.keycode, level), 0, false);
                    w && w->why != HeldFor::Gap && !book.silentFor(w->client, PingBook::kSilentAfter))
                    waiting = true;
        if (!waiting || SteadyClock::now() >= deadline)
            return;
        XFlush(d);
        std::this_thread::sleep_for(milliseconds{1});
    }
}

void X11KeySynth::Impl::noteKeySent() {
    if (target.window == 0 || keysSinceChange.count(target.window) || keymapReaders.count(target.window))
        return;
    const bool pingable = targetPingable();
    keysSinceChange[target.window] = {SteadyClock::now(), pingable};
    if (pingable)
        book.ping(target.window);
    watch(target.window);
}

bool X11KeySynth::Impl::tookIn(unsigned long window, const FirstKey& key) const {
    return key.pingable ? book.hasRead(window, key.at) : SteadyClock::now() >= key.at + PingBook::kReuseGap;
}

bool X11KeySynth::Impl::readsKeymapChanges(unsigned long window) {
    const auto first = keysSinceChange.find(window);
    if (first == keysSinceChange.end() || !tookIn(window, first->second))
        return keymapReaders.count(window) > 0;
    keymapReaders.insert(window);
    keysSinceChange.erase(first);
    return true;
}

void X11KeySynth::Impl::keymapChanged() {
    std::vector<unsigned long> windows;
    for (const auto& entry : keysSinceChange)
        windows.push_back(entry.first);
    for (unsigned long window : windows)
        readsKeymapChanges(window);
    keysSinceChange.clear();
}

bool X11KeySynth::Impl::keymapMayChange(bool needNow) {
    const auto first = keysSinceChange.find(target.window);
    if (first == keysSinceChange.end() || readsKeymapChanges(target.window) || book.gaveUpOn(target.window))
        return true;
    if (typingMustEnd())
        return false;
    const FirstKey key = first->second;
    if (!key.pingable) {
        // No answer will come: the gap after its first key stands for its reading.
        const SteadyClock::time_point until = key.at + PingBook::kReuseGap;
        if (holdMode) {
            if (needNow)
                holdBack(PingBook::Wait{HeldFor::Gap, 0, {}, until});
            return false;
        }
        sleepUntil(until, true);
        return !typingMustEnd();
    }
    if (holdMode) {
        if (needNow)
            holdBack(PingBook::Wait{HeldFor::Answer, target.window, key.at, {}});
        return false;
    }
    if (waitRead(target.window, key.at, kClientCatchUp, true))
        return true;
    if (typingMustEnd())
        return false;
    book.gaveUpWaiting(target.window);
    return true;
}

bool X11KeySynth::Impl::keymapChangeWaitsAtRest() {
    bool waits = false;
    for (const auto& [window, key] : keysSinceChange) {
        if (keymapReaders.count(window) || tookIn(window, key) || book.gaveUpOn(window) ||
            book.silentFor(window, PingBook::kClaimBound))
            continue;
        if (key.pingable)
            book.pingAfter(window, key.at);
        waits = true;
    }
    return waits;
}

void X11KeySynth::Impl::pace() {
    if (keysSincePing < kPaceKeys)
        return;
    endBatch();
    // A ping of another window than the one typed into now holds nothing back.
    if (pacePingOut() && paceClient == target.window) {
        if (holdMode) {
            readEvents();
            if (pacePingOut())
                holdBack(PingBook::Wait{HeldFor::Answer, paceClient, paceSentAt - milliseconds{1}, {}});
        } else if (!silentToPace.count(paceClient)) {
            if (!waitRead(paceClient, paceSentAt - milliseconds{1}, kPaceBound, true) && !typingMustEnd())
                silentToPace.insert(paceClient);
        }
    }
    keysSincePing = 0;
    pacePing = 0;
    if (targetPingable()) {
        paceClient = target.window;
        paceSentAt = SteadyClock::now();
        pacePing = book.ping(paceClient);
        watch(paceClient);
    }
}

// Whether the window has read every key sent to it so far (a ping sent now answered), at
// most until the deadline; a window that does not answer pings is not asked.
bool X11KeySynth::Impl::keysRead(unsigned long window, SteadyClock::time_point deadline) {
    endBatch();
    if (window == 0 || !answersPings(d, window))
        return true;
    XSync(d, False);
    const auto sent = SteadyClock::now();
    const auto bound = std::chrono::duration_cast<milliseconds>(deadline - sent);
    return waitRead(window, sent, std::max(bound, milliseconds{0}), false);
}
} // namespace corvane
