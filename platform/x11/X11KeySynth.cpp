#include "platform/x11/X11KeySynth.h"

#include "platform/Ansi.h"
#include "platform/UnloadRequest.h"
#include "platform/x11/KeycodePool.h"
#include "platform/x11/PingBook.h"
#include "platform/x11/X11BorrowedKeymap.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11FocusedClientSync.h"
#include "platform/x11/X11FocusedTarget.h"
#include "platform/x11/X11KeyBatch.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace corvane {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Time the clients need to take in a keymap change before its keys are typed.
constexpr milliseconds kSettle{30};
// Borrowed keycodes go back at rest this long after their last use ...
constexpr milliseconds kGiveBackAfter{2000};
// ... looking again this soon while a window may still read keys on them (at most until that window
// has left a ping unanswered for PingBook::kClaimBound: then its claims go, told).
constexpr milliseconds kGiveBackRetry{250};
// Without holdKeysBack: how long a rebinding waits inside the call for a client to show it has read
// its keys (a loaded machine can hold a client back for seconds); a client that lets the wait run
// out is not waited for again until it answers (its keycode's gap stands for its reading).
constexpr milliseconds kClientCatchUp{5000};
// How long the program's end waits for the clients to read the keys typed last.
constexpr milliseconds kClientCatchUpAtRest{1000};
// How often keys held back because no keycode was free ask again.
constexpr milliseconds kNoSpareRetry{1000};
// Auto-repeat comes back on this long after the last call of a burst.
constexpr milliseconds kRepeatBackAfter{300};
// How often a client whose answer is overdue is asked whether its window still exists.
constexpr milliseconds kExistenceCheckEvery{1000};

// Sleeps until the time has come, or at once when the program is asked to end.
void sleepUntil(SteadyClock::time_point until, bool stoppable) {
    for (auto now = SteadyClock::now(); now < until; now = SteadyClock::now()) {
        if (stoppable && typingMustEnd())
            return;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(until - now, milliseconds{5}));
    }
}

struct Named {
    int vk;
    KeySym lo;
    KeySym hi;
    bool secondLevel; // keypad digits: the keysym the key gives with NumLock on
};

// Named keys and the punctuation keys (with their US symbols, so the text arrives as meant on
// any layout). Every virtual key of a US keyboard is here, F1-F24 and the browser and media keys
// included; a key that is not on the keymap is typed on a borrowed keycode. Codes missing here
// (mouse buttons, reserved, unassigned and vendor codes, input-method codes with no keysym)
// name no key, and keybd_event of them types nothing on Windows either.
// clang-format off
constexpr Named kNamed[] = {
    {21, XK_Hangul, 0, false},         {23, XK_Hangul_Jeonja, 0, false},  {25, XK_Kanji, 0, false},
    {28, XK_Henkan, 0, false},         {29, XK_Muhenkan, 0, false},       {31, XK_Mode_switch, 0, false},
    {41, XK_Select, 0, false},         {42, XK_Print, 0, false},          {43, XK_Execute, 0, false},
    {112, XK_F1, 0, false},            {113, XK_F2, 0, false},            {114, XK_F3, 0, false},
    {115, XK_F4, 0, false},            {116, XK_F5, 0, false},            {117, XK_F6, 0, false},
    {118, XK_F7, 0, false},            {119, XK_F8, 0, false},            {120, XK_F9, 0, false},
    {121, XK_F10, 0, false},           {122, XK_F11, 0, false},           {123, XK_F12, 0, false},
    {124, XK_F13, 0, false},           {125, XK_F14, 0, false},           {126, XK_F15, 0, false},
    {127, XK_F16, 0, false},           {128, XK_F17, 0, false},           {129, XK_F18, 0, false},
    {130, XK_F19, 0, false},           {131, XK_F20, 0, false},           {132, XK_F21, 0, false},
    {133, XK_F22, 0, false},           {134, XK_F23, 0, false},           {135, XK_F24, 0, false},
    {166, XF86XK_Back, 0, false},      {167, XF86XK_Forward, 0, false},   {168, XF86XK_Refresh, 0, false},
    {169, XF86XK_Stop, 0, false},      {170, XF86XK_Search, 0, false},    {171, XF86XK_Favorites, 0, false},
    {172, XF86XK_HomePage, 0, false},  {173, XF86XK_AudioMute, 0, false}, {174, XF86XK_AudioLowerVolume, 0, false},
    {175, XF86XK_AudioRaiseVolume, 0, false}, {176, XF86XK_AudioNext, 0, false},
    {177, XF86XK_AudioPrev, 0, false}, {178, XF86XK_AudioStop, 0, false}, {179, XF86XK_AudioPlay, 0, false},
    {180, XF86XK_Mail, 0, false},      {181, XF86XK_AudioMedia, 0, false}, {182, XF86XK_MyComputer, 0, false},
    {183, XF86XK_Calculator, 0, false}, {226, XK_less, XK_greater, false},

    {3, XK_Break, 0, false},           {8, XK_BackSpace, 0, false},       {9, XK_Tab, 0, false},
    {12, XK_Clear, 0, false},          {13, XK_Return, 0, false},         {16, XK_Shift_L, 0, false},
    {17, XK_Control_L, 0, false},      {18, XK_Alt_L, 0, false},          {19, XK_Pause, 0, false},
    {20, XK_Caps_Lock, 0, false},      {27, XK_Escape, 0, false},         {32, XK_space, 0, false},
    {33, XK_Prior, 0, false},          {34, XK_Next, 0, false},           {35, XK_End, 0, false},
    {36, XK_Home, 0, false},           {37, XK_Left, 0, false},           {38, XK_Up, 0, false},
    {39, XK_Right, 0, false},          {40, XK_Down, 0, false},           {44, XK_Print, 0, false},
    {45, XK_Insert, 0, false},         {46, XK_Delete, 0, false},         {47, XK_Help, 0, false},
    {91, XK_Super_L, 0, false},        {92, XK_Super_R, 0, false},        {93, XK_Menu, 0, false},
    {95, XF86XK_Sleep, 0, false},      {96, XK_KP_0, 0, true},            {97, XK_KP_1, 0, true},
    {98, XK_KP_2, 0, true},            {99, XK_KP_3, 0, true},            {100, XK_KP_4, 0, true},
    {101, XK_KP_5, 0, true},           {102, XK_KP_6, 0, true},           {103, XK_KP_7, 0, true},
    {104, XK_KP_8, 0, true},           {105, XK_KP_9, 0, true},           {106, XK_KP_Multiply, 0, false},
    {107, XK_KP_Add, 0, false},        {108, XK_KP_Separator, 0, false},  {109, XK_KP_Subtract, 0, false},
    {110, XK_KP_Decimal, 0, true},     {111, XK_KP_Divide, 0, false},     {144, XK_Num_Lock, 0, false},
    {145, XK_Scroll_Lock, 0, false},   {160, XK_Shift_L, 0, false},       {161, XK_Shift_R, 0, false},
    {162, XK_Control_L, 0, false},     {163, XK_Control_R, 0, false},     {164, XK_Alt_L, 0, false},
    {165, XK_Alt_R, 0, false},         {186, XK_semicolon, XK_colon, false}, {187, XK_equal, XK_plus, false},
    {188, XK_comma, XK_less, false},   {189, XK_minus, XK_underscore, false}, {190, XK_period, XK_greater, false},
    {191, XK_slash, XK_question, false}, {192, XK_grave, XK_asciitilde, false},
    {219, XK_bracketleft, XK_braceleft, false}, {220, XK_backslash, XK_bar, false},
    {221, XK_bracketright, XK_braceright, false}, {222, XK_apostrophe, XK_quotedbl, false},
};
// clang-format on

// The US symbols of the digit row, for a layout that has no digit keys at all.
constexpr KeySym kShiftedDigits[] = {XK_parenright, XK_exclam,      XK_at,        XK_numbersign, XK_dollar,
                                     XK_percent,    XK_asciicircum, XK_ampersand, XK_asterisk,   XK_parenleft};

KeySym keysymOfCharacter(int ansi) {
    const char32_t cp = ansiToUnicode(static_cast<unsigned char>(ansi));
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF))
        return cp;
    if (cp == 0x20AC)
        return XK_EuroSign;
    return 0x01000000 | cp;
}

using Borrow = KeycodePool::Borrow;
using Slot = KeycodePool::Slot;

// The key to press for a virtual key or a character: a keycode of the keymap (with Shift or
// not), or what to bind on a borrowed keycode.
struct Target {
    int keycode = 0;
    bool shift = false;
    Borrow borrow;
    bool valid() const { return keycode != 0 || borrow.lo != NoSymbol; }
};

int cellOf(int keycode, int level) {
    return KeycodePool::cellOf(keycode, level);
}

// A lower-case letter: a client capitalises it itself while Lock is on, whatever the key's type.
bool lowerCaseLetter(KeySym ks) {
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(ks, &lower, &upper);
    return lower != upper && ks == lower;
}

std::string hexWindow(unsigned long w) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

} // namespace

struct X11KeySynth::Impl {
    Display* d = nullptr;
    int minKc = 8, maxKc = 255, per = 0;
    std::vector<KeySym> map;
    int group = 0;
    KeycodePool pool;
    std::vector<Slot>& spares = pool.spares();
    int depth = 0;
    std::vector<Borrow> needs; // borrowed keys of the current call, in the order of use
    size_t cursor = 0;
    std::map<int, int> vkDown; // virtual key -> keycode pressed
    struct CharDown {
        int keycode = 0;
        int level = -1;               // the level it is read at (a borrowed character's), -1: all
        bool addedShift = false;      // Shift pressed for it
        std::vector<int> liftedShift; // Shift keys the text holds, let go for it
    };
    std::map<int, CharDown> charDown;                // by character
    std::unique_ptr<X11BorrowedKeymap> borrowedKeys; // the spares' keymap changes, one request per batch
    std::unique_ptr<QObject> context;                // what is posted to the event loop, and the timers, go with it
    std::unique_ptr<QTimer> giveBack;
    std::unique_ptr<QTimer> repeatBack;
    std::unique_ptr<QSocketNotifier> reader;
    PingBook book{[] { return SteadyClock::now(); }, [this](PingBook::Window w) { return sendPing(d, w); }};

    // Errors on the synth's own connection: a window it pings, watches or asks about may be gone
    // by the time the server reads the request (BadWindow), which is news, not a fault.
    std::optional<X11ErrorTrap> errors;
    std::set<unsigned long> watched; // client windows whose StructureNotify this connection selects
    std::map<unsigned long, SteadyClock::time_point> existenceAsked;
    std::function<void(std::uint64_t)> windowGoneTo;
    std::function<void()> onHeldKeysMayGo;
    std::function<void(const std::string&)> tell;
    std::vector<std::string> untold; // notices that came before anyone listened

    ~Impl() {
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

    // ---- What the program should know (the debugger list)

    void notice(const std::string& text) {
        if (tell)
            tell(text);
        else if (untold.size() < 100)
            untold.push_back(text);
    }
    std::string titleOf(unsigned long w) {
        std::string title;
        for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
            Atom type = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 256, False, AnyPropertyType, &type, &format,
                                   &n, &after, &data) == Success &&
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
    void tellLost(const std::string& what) {
        for (PingBook::Window w : book.takeLost())
            notice("window " + hexWindow(w) + titleOf(w) + " has not answered for " +
                   std::to_string(PingBook::kClaimBound.count()) + " s: " + what +
                   ", and keys it has not read yet may read changed");
    }

    // ---- Events: whoever reads them hands them here

    // The keymap read last holds until X reports a change of it (a MappingNotify, which every
    // client gets, for our own borrowing as for setxkbmap); the active group is read each time.
    bool keymapStale = true;

    // Every event read on this connection, by whichever loop or wait read it, comes here: the
    // keymap's changes, the answers to our pings (they often come while another loop reads, or
    // between calls) and the windows that go. An answer tells the keyboard queue when keys held
    // back wait for its client.
    void handle(XEvent& e) {
        if (e.type == MappingNotify) {
            XRefreshKeyboardMapping(&e.xmapping);
            keymapStale = true;
            noteUnreadAtChange();
            lookAtKeymapFromLoop();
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
    std::function<void(void*)> handler() {
        return [this](void* e) { handle(*static_cast<XEvent*>(e)); };
    }

    // Reads what has come on the connection: after every request made outside a typing call too,
    // since a round trip leaves what came meanwhile in Xlib's queue, where the socket notifier
    // does not see it.
    void readEvents() {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            handle(e);
        }
        windowsTheServerSaysAreGone();
    }
    // Between calls: what came is read (the pace's answer among it).
    void readBetweenCalls() { readEvents(); }

    // ---- Windows that go

    // The client window gets StructureNotify on this connection, so its DestroyNotify comes here: a
    // window that is gone holds no keycode, and nothing waits for its answer. (A window destroyed
    // before the selection reaches the server is told by the error the selection gets.)
    void watch(unsigned long w) {
        if (w == 0 || !watched.insert(w).second)
            return;
        XSelectInput(d, w, StructureNotifyMask);
    }
    void windowGone(unsigned long w) {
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
    void windowsTheServerSaysAreGone() {
        const std::set<unsigned long> gone = errors->takeBadWindows();
        for (unsigned long w : gone)
            windowGone(w);
    }
    // A client whose answer is overdue may have no window any more (its DestroyNotify missed, the
    // window gone before it was watched): asked of the server, at most once a second each.
    void checkOverdue() {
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
    bool waitRead(unsigned long client, SteadyClock::time_point use, milliseconds bound, bool stoppable) {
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
    void waitForLastKeys() {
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

    // ---- The keymap

    KeySym sym(int kc, int col) const {
        if (kc < minKc || kc > maxKc || per == 0)
            return NoSymbol;
        const int c = (group * 2 + col < per) ? group * 2 + col : col;
        return c < per ? map[(kc - minKc) * per + c] : NoSymbol;
    }
    bool empty(int kc) const {
        for (int c = 0; c < per; ++c)
            if (map[(kc - minKc) * per + c] != NoSymbol)
                return false;
        return true;
    }
    Slot* slotOf(int kc) { return pool.slotOf(kc); }

    // Lock as keys typed now meet it: read as a call begins, and again after a CapsLock key.
    bool capsLocked = false;
    bool capsKnown = false;
    bool capsLockOn() {
        if (!capsKnown) {
            XkbStateRec state{};
            if (XkbGetState(d, XkbUseCoreKbd, &state) == Success)
                capsLocked = (state.locked_mods & LockMask) != 0;
            capsKnown = true;
        }
        return capsLocked;
    }

    void readKeymapIfChanged() {
        readEvents();
        XkbStateRec state{};
        if (XkbGetState(d, XkbUseCoreKbd, &state) == Success) {
            group = state.group;
            capsLocked = (state.locked_mods & LockMask) != 0;
            capsKnown = true;
        }
        if (keymapStale)
            readKeymap();
    }

    // A change of the keymap is looked at from the event loop as soon as it is known, not only at
    // the next call: one made by another program (a layout switch) may strand keys a window has
    // not read yet, and that is told then. A look that finds a call under way (the call's yield
    // runs the event loop) is left to the call's end, which asks for it again.
    bool keymapLookPosted = false;
    void lookAtKeymapFromLoop() {
        if (!context || keymapLookPosted)
            return;
        keymapLookPosted = true;
        QTimer::singleShot(0, context.get(), [this] {
            keymapLookPosted = false;
            if (depth == 0 && keymapStale)
                readKeymap();
        });
    }

    // By cell, the windows that may read keys on it with a keymap another program changed, found
    // before the keymap is read again (which tells them where the cell was changed so):
    // - those that had not read their keys on it when a change reached this connection. Events
    //   come in the server's order, so an answer read after the change was given after it; and a
    //   client takes in a change by reading the keymap as it is when it gets there, which it uses
    //   for the keys it has not read yet, those sent before the change too.
    // - those sent keys on it outside a batch (no window named): nothing checked the keymap as
    //   they went, so another program's change may have emptied the keycode before them.
    std::map<int, std::set<PingBook::Window>> atRisk;
    void noteUnreadAtChange() {
        for (const Slot& s : spares)
            for (int level = 0; s.bound() && level < 2; ++level)
                for (PingBook::Window w : book.unreadOn(cellOf(s.keycode, level)))
                    atRisk[cellOf(s.keycode, level)].insert(w);
    }

    // Reads the keymap; keeps the spares that still hold what was bound on them, takes new
    // empty keycodes as spares and drops those someone else has filled (setxkbmap...). A window
    // that was sent keys on such a keycode and may not have read them yet reads them with the
    // new keymap (changed, or as nothing), as may one found at risk on it (atRisk): told, once per
    // window.
    void readKeymap() {
        keymapStale = false;
        XkbStateRec state{};
        if (XkbGetState(d, XkbUseCoreKbd, &state) == Success)
            group = state.group;
        XDisplayKeycodes(d, &minKc, &maxKc);
        KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(minKc), maxKc - minKc + 1, &per);
        map.assign(syms, syms + static_cast<size_t>(maxKc - minKc + 1) * per);
        XFree(syms);
        std::vector<Slot> kept;
        std::vector<PingBook::Window> stranded;
        for (int kc = minKc; kc <= maxKc; ++kc) {
            Slot* s = slotOf(kc);
            const bool isEmpty = empty(kc);
            if (s && s->bound()) {
                if (map[(kc - minKc) * per] == s->sym[0]) {
                    kept.push_back(*s);
                    continue;
                }
                // Changed by someone else: what it was bound for is gone, and the keys read on it
                // with it.
                for (int level = 0; level < 2; ++level) {
                    std::vector<PingBook::Window> lost = book.unreadOn(cellOf(kc, level));
                    for (PingBook::Window w : atRisk[cellOf(kc, level)])
                        lost.push_back(w);
                    for (PingBook::Window w : lost)
                        if (std::find(stranded.begin(), stranded.end(), w) == stranded.end())
                            stranded.push_back(w);
                    book.clear(cellOf(kc, level));
                }
                if (isEmpty)
                    kept.push_back(Slot{kc, Slot::Holds::Nothing, {NoSymbol, NoSymbol}, s->lastUse});
            } else if (isEmpty) {
                kept.push_back(s ? *s : Slot{kc});
            }
        }
        spares = std::move(kept);
        atRisk.clear();
        for (PingBook::Window w : stranded)
            notice("characters sent to window " + hexWindow(w) + titleOf(w) +
                   " on borrowed keycodes may be lost or read changed: the keyboard layout was changed by another "
                   "program");
    }

    int find(KeySym lo, KeySym hi, int col) const {
        for (int kc = minKc; kc <= maxKc; ++kc) {
            if (sym(kc, col) == lo && (hi == NoSymbol || sym(kc, 1) == hi)) {
                if (const Slot* s = const_cast<Impl*>(this)->slotOf(kc); !s)
                    return kc;
            }
        }
        return 0;
    }

    Target resolveKey(int vk) const {
        Target t;
        if (vk >= 'A' && vk <= 'Z') {
            const KeySym lo = XK_a + (vk - 'A');
            t.keycode = find(lo, NoSymbol, 0);
            t.borrow = {lo, static_cast<KeySym>(XK_A + (vk - 'A')), false};
        } else if (vk >= '0' && vk <= '9') {
            // The physical top-row key (evdev keycodes 10 "1" .. 19 "0"), as Windows digit codes
            // are; Shift on it gives the digit on a French layout.
            const int kc = vk == '0' ? 19 : 10 + (vk - '1');
            const KeySym digit = XK_0 + (vk - '0');
            if (sym(kc, 0) != NoSymbol && (sym(kc, 0) == digit || sym(kc, 1) == digit))
                t.keycode = kc;
            else
                t.keycode = find(digit, NoSymbol, 0);
            t.borrow = {digit, kShiftedDigits[vk - '0'], false};
        } else {
            for (const Named& n : kNamed) {
                if (n.vk != vk)
                    continue;
                t.keycode = n.secondLevel ? find(n.lo, NoSymbol, 1) : find(n.lo, n.hi, 0);
                t.borrow = {n.lo, n.hi ? n.hi : n.lo, false};
                break;
            }
        }
        return t;
    }

    Target resolveCharacter(int ansi) const {
        const KeySym ks = keysymOfCharacter(ansi);
        Target t;
        if ((t.keycode = find(ks, NoSymbol, 0)))
            return t;
        if ((t.keycode = find(ks, NoSymbol, 1))) {
            t.shift = true;
            return t;
        }
        t.borrow = {ks, ks, true};
        return t;
    }

    std::optional<Borrow> borrowOf(const KeyUse& u) const {
        const Target t = u.character ? resolveCharacter(u.code) : resolveKey(u.code);
        if (t.keycode == 0 && t.borrow.lo != NoSymbol)
            return t.borrow;
        return std::nullopt;
    }

    // ---- The spare keycodes

    using Place = KeycodePool::Place;
    Place placeOf(const Borrow& b) const { return pool.placeOf(b); }

    // Binds the batch (the first is the key needed now when needNow) with one keymap change and one
    // settle. A keycode's change waits while a window may still read keys on it: inside the call
    // without holdKeysBack (bounded); with it, the call is held back (KeysHeldBack) when the key
    // needed now, or the target's own answer, must be waited for (the answer comes, the rest goes
    // on and binds the whole batch at once), and otherwise what may change now changes. Another
    // window that has not answered for PingBook::kClaimBound loses its claim here (told).
    void bindBatch(std::vector<Borrow> batch, bool needNow) {
        if (batch.empty())
            return;
        endBatch();
        // The keymap is read afresh before a batch is bound: another program's borrowing reaches
        // us as a MappingNotify only some time after its change, and a spare it filled meanwhile
        // must not be taken over.
        if (std::any_of(batch.begin(), batch.end(), [this](const Borrow& b) { return !placeOf(b).found(); })) {
            readEvents();
            readKeymap();
        }
        reclaimWhenNoneFree(batch);
        std::vector<Slot> next;
        const auto holder = [this](int cell) { return book.holder(cell, target.window); };
        while (!pool.plan(batch, holder, next) && batch.size() > 1)
            batch.pop_back();
        struct Change {
            size_t slot;
            std::vector<int> cells;
            std::optional<PingBook::Wait> wait;
            bool forFirst = false;
            bool skip = false; // left as it is (the program is asked to end)
        };
        std::vector<Change> changes;
        for (size_t i = 0; i < spares.size(); ++i) {
            if (next[i].sameContent(spares[i]))
                continue;
            Change c{i, KeycodePool::changedCells(spares[i], next[i]), std::nullopt, false, false};
            for (int cell : c.cells)
                if (!c.wait)
                    c.wait = book.changeWaits(cell, target.window, true);
            c.forFirst = needNow && KeycodePool::levelIn(next[i], batch.front()).has_value();
            changes.push_back(std::move(c));
        }
        tellLost("its borrowed keycodes go to another window");
        const auto waits = [](const Change& c) { return c.wait.has_value(); };
        if (!holdMode) {
            for (Change& c : changes)
                c.skip = c.wait && !waitInside(c.cells);
        } else if (typingMustEnd()) {
            // Asked to end: a keycode whose keys a window may not have read yet keeps its meaning,
            // and the call ends at its next key.
            std::erase_if(changes, waits);
        } else {
            const auto own = std::find_if(changes.begin(), changes.end(), [](const Change& c) {
                return c.wait && (c.wait->why == HeldFor::Answer || c.wait->why == HeldFor::SilentTarget);
            });
            const auto first = std::find_if(changes.begin(), changes.end(), [](const Change& c) { return c.forFirst; });
            if (own != changes.end()) {
                if (needNow)
                    holdBack(*own->wait);
                return;
            }
            if (first != changes.end() && first->wait)
                holdBack(*first->wait);
            std::erase_if(changes, waits);
        }
        if (std::any_of(changes.begin(), changes.end(), [](const Change& c) { return !c.skip; }) &&
            !keymapMayChange(needNow))
            return;
        bool changed = false;
        for (const Change& c : changes) {
            if (c.skip)
                continue;
            Slot& s = spares[c.slot];
            const Slot& n = next[c.slot];
            borrowedKeys->bind(s.keycode, n.sym[0], n.sym[1],
                               n.holds == Slot::Holds::Characters ? X11BorrowedKeymap::KeyType::TwoLevel
                                                                  : X11BorrowedKeymap::KeyType::AsCore);
            s.holds = n.holds;
            s.sym[0] = n.sym[0];
            s.sym[1] = n.sym[1];
            for (int cell : c.cells)
                book.clear(cell);
            changed = true;
        }
        if (changed)
            applyAndSettle();
    }

    // Sends the keymap change gathered and lets the clients take it in once.
    void applyAndSettle() {
        borrowedKeys->apply();
        keymapChanged();
        XSync(d, False);
        std::this_thread::sleep_for(kSettle);
    }

    // ---- A client that has not taken in the keymap yet
    // A client may read the keymap only at its first key, and ask for the notices of its changes
    // only after that (Xlib's XKB lookup does): a change made in between reaches it neither way,
    // and it reads the changed keycodes with the keymap it loaded. So the first key sent to a
    // window after a keymap change is followed by a ping, and the next change waits until the
    // focused window has answered it: its answer shows it has handled a key, and so read the
    // keymap and asked for its notices; from then on it is not asked again (it reads every later
    // change), until its window goes. Bounded as the other waits for the target's answer: held back
    // (KeysHeldBack) in hold mode, otherwise waited for inside the call up to kClientCatchUp.
    std::map<unsigned long, SteadyClock::time_point> keysSinceChange; // window -> its first key since
    std::set<unsigned long> keymapReaders; // windows that have shown they handled a key of ours
    void noteKeySent() {
        if (target.window == 0 || keysSinceChange.count(target.window) || keymapReaders.count(target.window) ||
            !targetPingable())
            return;
        keysSinceChange[target.window] = SteadyClock::now();
        book.ping(target.window);
        watch(target.window);
    }
    // Whether the window has shown it reads the keymap's changes (noted once it has).
    bool readsKeymapChanges(unsigned long window) {
        const auto first = keysSinceChange.find(window);
        if (first == keysSinceChange.end() || !book.hasRead(window, first->second))
            return keymapReaders.count(window) > 0;
        keymapReaders.insert(window);
        keysSinceChange.erase(first);
        return true;
    }
    // A keymap change is made: the first keys since the one before count no more (the change
    // waited for them as it could), those of windows that have answered since make them readers.
    void keymapChanged() {
        std::vector<unsigned long> windows;
        for (const auto& entry : keysSinceChange)
            windows.push_back(entry.first);
        for (unsigned long window : windows)
            readsKeymapChanges(window);
        keysSinceChange.clear();
    }
    // Whether the keymap may change now for the call's target; false: the change waits (in hold
    // mode, with needNow, the call is held back before its key).
    bool keymapMayChange(bool needNow) {
        const auto first = keysSinceChange.find(target.window);
        if (first == keysSinceChange.end() || readsKeymapChanges(target.window) || book.gaveUpOn(target.window))
            return true;
        if (typingMustEnd())
            return false;
        if (holdMode) {
            if (needNow)
                holdBack(PingBook::Wait{HeldFor::Answer, target.window, first->second, {}});
            return false;
        }
        if (waitRead(target.window, first->second, kClientCatchUp, true))
            return true;
        if (typingMustEnd())
            return false;
        book.gaveUpWaiting(target.window);
        return true;
    }
    // At rest: whether a window sent keys since the last change has yet to answer (asked again
    // later), unless it has not answered for PingBook::kClaimBound.
    bool keymapChangeWaitsAtRest() {
        bool waits = false;
        for (const auto& [window, first] : keysSinceChange) {
            if (keymapReaders.count(window) || book.hasRead(window, first) || book.gaveUpOn(window) ||
                book.silentFor(window, PingBook::kClaimBound))
                continue;
            book.pingAfter(window, first);
            waits = true;
        }
        return waits;
    }

    // Without holdKeysBack: waits inside the call until nobody may still read keys on the cells: a
    // bounded wait for an answer (a client that lets it run out is not waited for again until it
    // answers: its gap stands for its reading), a gap slept. False when the program is asked to end
    // meanwhile.
    bool waitInside(const std::vector<int>& cells) {
        for (int cell : cells) {
            while (auto w = book.changeWaits(cell, target.window, true)) {
                tellLost("its borrowed keycodes go to another window");
                if (typingMustEnd())
                    return false;
                if (w->why == HeldFor::Gap) {
                    sleepUntil(w->until, true);
                } else if (!waitRead(w->client, w->after, kClientCatchUp, true)) {
                    if (typingMustEnd())
                        return false;
                    book.gaveUpWaiting(w->client);
                }
            }
        }
        tellLost("its borrowed keycodes go to another window");
        return true;
    }

    // Ends the call before the key: its rest waits in the keyboard queue for what the hold names.
    [[noreturn]] void holdBack(PingBook::Wait w) {
        if (w.why == HeldFor::Answer && book.silentFor(w.client, PingBook::kSilentAfter))
            w.why = HeldFor::SilentTarget;
        book.hold(target.window, w);
        endBatch();
        XFlush(d);
        throw KeysHeldBack(w.why, static_cast<int>(book.retryAfter(w).count()));
    }

    // No spare is free for what the call needs: keycodes that a program which ended without
    // giving them back (killed, crashed) still holds come back, at most once a second.
    SteadyClock::time_point lastReclaim{};
    void reclaimWhenNoneFree(const std::vector<Borrow>& wanted) {
        if (std::any_of(spares.begin(), spares.end(), [](const Slot& s) { return !s.bound(); }) ||
            std::all_of(wanted.begin(), wanted.end(), [this](const Borrow& b) { return placeOf(b).found(); }))
            return;
        const auto now = SteadyClock::now();
        if (now - lastReclaim < std::chrono::seconds(1))
            return;
        lastReclaim = now;
        if (borrowedKeys->reclaimAbandoned() > 0)
            readKeymap();
    }

    // Where the borrow's key is read: binds it (with what the call needs next) when it is not bound.
    Place borrowed(const Borrow& b) {
        size_t at = cursor;
        while (at < needs.size() && !(needs[at] == b))
            ++at;
        if (at < needs.size())
            cursor = at + 1;
        if (Place p = placeOf(b); p.found())
            return p;
        bindBatch(pool.batchAhead(needs, at, &b), true);
        const Place p = placeOf(b);
        if (!p.found() && holdMode && !typingMustEnd()) {
            // No keycode is free even so: the rest of the text waits, and asks again a little later
            // (its line is told if it is dropped).
            holdBack(PingBook::Wait{HeldFor::Gap, 0, {}, SteadyClock::now() + kNoSpareRetry});
        }
        return p;
    }

    // A key to press: its keycode, the level it is read at, and whether it is borrowed (and shares
    // its keycode with another character on the second level).
    struct Press {
        int keycode = 0;
        int level = 0;
        bool borrowed = false;
        bool shared = false;
    };
    Press pressOf(const Target& t) {
        if (t.keycode)
            return {t.keycode, t.shift ? 1 : 0, false, false};
        if (t.borrow.lo == NoSymbol)
            return {};
        const Place p = borrowed(t.borrow);
        if (!p.found())
            return {};
        const Slot& s = spares[static_cast<size_t>(p.slot)];
        return {s.keycode, p.level, true, p.level == 0 && s.ownSecondLevel()};
    }

    // ---- Sending

    // The client the keys of the call under way go to: the window the caller named (keysOnlyInto),
    // else the one the focus led to as the call began. Whether it answers pings is asked only once
    // something needs it (a borrowed key, the pace, the call's end after borrowed keys).
    FocusedClient target;
    bool targetPingableKnown = false;
    void aimAt(const FocusedClient& client) {
        target = client;
        targetPingableKnown = true;
    }
    void aimAtNamed(unsigned long window) {
        target = {window, false};
        targetPingableKnown = window == 0;
    }
    bool targetPingable() {
        if (!targetPingableKnown) {
            target.pingable = answersPings(d, target.window);
            targetPingableKnown = true;
        }
        return target.pingable;
    }
    // When the call under way last sent a key on a borrowed keycode.
    SteadyClock::time_point lastBorrowedUse{};
    // Keys are held back (KeysHeldBack) instead of waited for inside a call.
    bool holdMode = false;
    // The window asked about last (heldKeysMayGo).
    unsigned long askedFor = 0;

    // Inside a call the events wait in Xlib's buffer until the engine's next wait (sendPending,
    // flush) or the end of the call: one write per wait instead of one per event. A key on a
    // borrowed keycode goes out at once, so that the gap before its keycode changes counts from
    // when the display got it (not from a buffer that a later wait would send just before the
    // change), and is noted as unread by the client it goes to, at the level it is read at (-1:
    // both), whose window is then watched.
    void send(int kc, bool down, int level = -1) {
        if (down)
            ++keysSincePing;
        keyBatch->key(kc, down);
        if (down)
            noteKeySent();
        Slot* s = slotOf(kc);
        if (depth == 0 || s)
            XFlush(d);
        if (s && s->bound()) {
            if (depth == 0)
                aimAt(focusedClient(d));
            s->lastUse = SteadyClock::now();
            lastBorrowedUse = s->lastUse;
            for (int l = 0; l < 2; ++l)
                if (level < 0 || level == l || s->holds == Slot::Holds::Key) {
                    book.used(cellOf(kc, l), target.window, targetPingable());
                    if (!keyBatch->underWay() && target.window != 0)
                        atRisk[cellOf(kc, l)].insert(target.window);
                }
            watch(target.window);
        }
    }

    // X queues, without bound, the keys the focused client has not taken yet: a device faster
    // than the target would be read far ahead of what the target shows. After every kPaceKeys
    // key presses a ping goes to the focused client, and the next kPaceKeys wait until it has
    // answered the one before (the client answers only once it has handled every key sent
    // before the ping). So at most two batches run ahead of the client, typing goes at the
    // client's pace, and the channel that feeds it is read no faster. The answer is taken by
    // whichever loop reads it, between calls too, so lines typed at a device's pace never wait.
    // A client that does not answer pings is not waited for. In hold mode the call ends before
    // the key instead of waiting (KeysHeldBack), its rest going on once the answer has come;
    // otherwise the wait is bounded (kPaceBound), a client that lets it run out is not waited
    // for again until it answers, and a request to end the program stops the wait. Asked before
    // every key down, before anything of that key is sent.
    static constexpr int kPaceKeys = 256;
    static constexpr milliseconds kPaceBound{5000};
    int keysSincePing = 0;
    long pacePing = 0; // the token of the pace's ping out, 0: none
    unsigned long paceClient = 0;
    SteadyClock::time_point paceSentAt{};
    // Clients that let a pace's wait run out: not waited for again until an answer of theirs comes.
    std::set<unsigned long> silentToPace;

    bool pacePingOut() const { return pacePing != 0 && book.out(pacePing); }
    void beforeKeyDown() {
        if (depth == 0)
            aimAt(focusedClient(d));
        pace();
    }
    void pace() {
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

    // ---- The batch of keys under way (platform/x11/X11KeyBatch.h): keys named for a window go
    // only into it, checked under a server grab before each batch. Where the focus leads
    // elsewhere, the call ends before the batch (KeysHeldBack with no retry time): its rest goes
    // back to the caller, which asks the focus again.
    std::optional<X11KeyBatch> keyBatch;
    // Before a key down: the batch begins unless one is under way. Its focus check is a round trip
    // made under the grab, so a keymap change another program made before the grab (a layout
    // switch) is in Xlib's queue by then, and no change can come until the batch ends. Where one
    // came, the batch ends at once and the keymap is read again: true, the key is looked up afresh
    // (and its batch begins again). Otherwise the rest of the call would go out on the old keymap:
    // borrowed characters on keycodes the switch emptied, letters on keys it moved.
    bool keymapChangedAsBatchBegins() {
        const bool begins = !keyBatch->underWay();
        if (!keyBatch->focusChecked())
            throw KeysHeldBack(HeldFor::Gap, 0);
        if (!begins || !keyBatch->underWay())
            return false;
        readEvents();
        if (!keymapStale)
            return false;
        endBatch();
        readKeymap();
        return true;
    }
    void endBatch() { keyBatch->end(); }
    // Whether the window has read every key sent to it so far (a ping sent now answered), at
    // most until the deadline; a window that does not answer pings is not asked.
    bool keysRead(unsigned long window, SteadyClock::time_point deadline) {
        endBatch();
        if (window == 0 || !answersPings(d, window))
            return true;
        XSync(d, False);
        const auto sent = SteadyClock::now();
        const auto bound = std::chrono::duration_cast<milliseconds>(deadline - sent);
        return waitRead(window, sent, std::max(bound, milliseconds{0}), false);
    }

    std::vector<int> heldShiftKeycodes() const {
        std::vector<int> held;
        for (int vk : {16, 160, 161})
            if (auto it = vkDown.find(vk); it != vkDown.end())
                held.push_back(it->second);
        return held;
    }

    // ---- Auto-repeat: off while calls type. Switched back on only once a burst of calls is over
    // (each switch is written to the record on the root window too).
    bool repeatOff = false; // switched off by us, to be switched on again
    void repeatOffForCall() {
        if (repeatBack)
            repeatBack->stop();
        if (repeatOff)
            return;
        XKeyboardState kb{};
        XGetKeyboardControl(d, &kb);
        if (kb.global_auto_repeat != AutoRepeatModeOn)
            return;
        // Recorded first: a later start switches it on again if this program is killed.
        borrowedKeys->noteAutoRepeatOff(true);
        XAutoRepeatOff(d);
        repeatOff = true;
    }
    void repeatBackAfterCall() {
        if (!repeatOff)
            return;
        if (!context) {
            restoreRepeat();
            return;
        }
        if (!repeatBack) {
            repeatBack = std::make_unique<QTimer>();
            repeatBack->setSingleShot(true);
            QObject::connect(repeatBack.get(), &QTimer::timeout, context.get(), [this] {
                if (depth == 0)
                    restoreRepeat();
            });
        }
        repeatBack->start(static_cast<int>(kRepeatBackAfter.count()));
    }
    void restoreRepeat() {
        if (!repeatOff)
            return;
        XAutoRepeatOn(d);
        borrowedKeys->noteAutoRepeatOff(false);
        repeatOff = false;
        XFlush(d);
    }

    // ---- Giving back at rest

    void scheduleGiveBack(milliseconds after = kGiveBackAfter) {
        if (!context)
            return;
        if (!giveBack) {
            giveBack = std::make_unique<QTimer>();
            giveBack->setSingleShot(true);
            giveBack->setTimerType(Qt::PreciseTimer);
            QObject::connect(giveBack.get(), &QTimer::timeout, context.get(), [this] { giveBackIdle(); });
        }
        giveBack->start(static_cast<int>(after.count()));
    }

    // At rest, every borrowed keycode goes back in one keymap change, once nobody may still read
    // keys on them: while any of them was used too recently, or a window has not shown it has read
    // its keys (a ping is out for it), none is given back yet (a timer may fire a little early, and
    // giving back the due ones alone would cost the desktop one more change for the rest). Nothing
    // is waited for here: the check comes again a little later, until every window has answered, is
    // gone, or has not answered for PingBook::kClaimBound (its claims then go, told).
    void giveBackIdle() {
        if (depth > 0)
            return;
        readEvents();
        checkOverdue();
        const auto now = SteadyClock::now();
        // A line waits for keycodes another window holds: it takes them over once that window
        // has been silent for the bound (giving them back now would cost one more keymap change).
        if (book.restAwaitsKeycodes(PingBook::kClaimBound + kGiveBackAfter)) {
            scheduleGiveBack(kGiveBackRetry);
            return;
        }
        for (const Slot& s : spares)
            if (s.bound() && now - s.lastUse < kGiveBackAfter) {
                scheduleGiveBack(std::chrono::duration_cast<milliseconds>(kGiveBackAfter - (now - s.lastUse)) +
                                 milliseconds{1});
                return;
            }
        const bool anyBound = std::any_of(spares.begin(), spares.end(), [](const Slot& s) { return s.bound(); });
        bool waiting = anyBound && keymapChangeWaitsAtRest();
        for (const Slot& s : spares)
            for (int level = 0; s.bound() && level < 2; ++level)
                if (book.changeWaits(cellOf(s.keycode, level), 0, true))
                    waiting = true;
        tellLost("its borrowed keycodes are given back");
        XFlush(d);
        if (waiting) {
            scheduleGiveBack(kGiveBackRetry);
            return;
        }
        bool any = false;
        for (Slot& s : spares)
            if (s.bound()) {
                borrowedKeys->giveBack(s.keycode);
                book.clear(cellOf(s.keycode, 0));
                book.clear(cellOf(s.keycode, 1));
                s.holds = Slot::Holds::Nothing;
                s.sym[0] = s.sym[1] = NoSymbol;
                any = true;
            }
        if (any) {
            borrowedKeys->apply();
            keymapChanged();
            XFlush(d);
        }
        readBetweenCalls();
    }
};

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
            const Target t = m->resolveKey(virtualKey);
            if (!t.valid())
                return; // a code that names no key
            kc = m->pressOf(t).keycode;
            if (!kc && typingMustEnd())
                return; // no keycode was rebound for the program's end; the call ends at its next key
            if (!kc)
                throw std::runtime_error("no keycode is free to type virtual key " + std::to_string(virtualKey));
        } while (down && virtualKey != 20 && virtualKey != 144 && m->keymapChangedAsBatchBegins());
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
    } while (m->keymapChangedAsBatchBegins());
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
    const bool liftLock = p.borrowed && lowerCaseLetter(keysymOfCharacter(ansiCode)) && m->capsLockOn();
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
    const Target t = use.character ? m->resolveCharacter(use.code) : m->resolveKey(use.code);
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
        m->notice("window " + hexWindow(window) + m->titleOf(window) +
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
