#pragma once
// The state of the X11 key synthesis (platform/x11/X11KeySynth.h), shared by the files that hold
// its parts:
//   X11KeySynth.cpp            the calls the keystroke output makes, their keys and characters;
//   X11KeySynthKeymap.cpp      the keymap and its group, read together, and the keys looked up in them;
//   X11KeySynthBorrowing.cpp   the spare keycodes: binding a call's batch, its waits, giving back at rest;
//   X11KeySynthReading.cpp     the events of the synth's connection, the windows that go, and the waits
//                              for a window's reading (pings, the pace, a fresh window's keymap);
//   X11KeySynthSending.cpp     the keys sent: the target, the batches under a grab, auto-repeat.
#include "platform/x11/KeycodePool.h"
#include "platform/x11/PingBook.h"
#include "platform/x11/X11BorrowedKeymap.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11FocusedClientSync.h"
#include "platform/x11/X11KeyBatch.h"
#include "platform/x11/X11KeySynth.h"

// Qt before X11: its macros clash with Qt's names.
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

struct X11KeySynth::Impl {
    using SteadyClock = std::chrono::steady_clock;
    using milliseconds = std::chrono::milliseconds;
    using Borrow = KeycodePool::Borrow;
    using Slot = KeycodePool::Slot;

    // Time the clients need to take in a keymap change before its keys are typed.
    static constexpr milliseconds kSettle{30};
    // Borrowed keycodes go back at rest this long after their last use ...
    static constexpr milliseconds kGiveBackAfter{2000};
    // ... looking again this soon while a window may still read keys on them (at most until that
    // window has left a ping unanswered for PingBook::kClaimBound: then its claims go, told).
    static constexpr milliseconds kGiveBackRetry{250};
    // Without holdKeysBack: how long a rebinding waits inside the call for a client to show it has
    // read its keys (a loaded machine can hold a client back for seconds); a client that lets the
    // wait run out is not waited for again until it answers (its keycode's gap stands for its
    // reading).
    static constexpr milliseconds kClientCatchUp{5000};
    // How long the program's end waits for the clients to read the keys typed last.
    static constexpr milliseconds kClientCatchUpAtRest{1000};
    // How often keys held back because no keycode was free ask again.
    static constexpr milliseconds kNoSpareRetry{1000};
    // Auto-repeat comes back on this long after the last call of a burst.
    static constexpr milliseconds kRepeatBackAfter{300};
    // How often a client whose answer is overdue is asked whether its window still exists.
    static constexpr milliseconds kExistenceCheckEvery{1000};

    // The key to press for a virtual key or a character: a keycode of the keymap (with Shift or
    // not), or what to bind on a borrowed keycode.
    struct Target {
        int keycode = 0;
        bool shift = false;
        Borrow borrow;
        bool valid() const { return keycode != 0 || borrow.lo != NoSymbol; }
    };

    static int cellOf(int keycode, int level) { return KeycodePool::cellOf(keycode, level); }
    static std::string hexWindow(unsigned long w);
    // The keysym that types the character (ANSI code) as itself.
    static KeySym keysymOfCharacter(int ansi);
    // A lower-case letter: a client capitalises it itself while Lock is on, whatever the key's type.
    static bool lowerCaseLetter(KeySym ks);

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

    ~Impl();

    // ---- What the program should know (the debugger list)

    void notice(const std::string& text);
    std::string titleOf(unsigned long w);
    // Windows whose claims the ping book took over: keys they have not read yet may read changed.
    void tellLost(const std::string& what);

    // ---- Events: whoever reads them hands them here

    // The keymap read last holds until X reports a change of it (a MappingNotify, which every
    // client gets, for our own borrowing as for setxkbmap); the active group is read each time.
    bool keymapStale = true;

    // Every event read on this connection, by whichever loop or wait read it, comes here: the
    // keymap's changes, the answers to our pings (they often come while another loop reads, or
    // between calls) and the windows that go. An answer tells the keyboard queue when keys held
    // back wait for its client.
    void handle(XEvent& e);
    std::function<void(void*)> handler();

    // Reads what has come on the connection: after every request made outside a typing call too,
    // since a round trip leaves what came meanwhile in Xlib's queue, where the socket notifier
    // does not see it.
    void readEvents();
    // Between calls: what came is read (the pace's answer among it).
    void readBetweenCalls() { readEvents(); }

    // ---- Windows that go

    // The client window gets StructureNotify on this connection, so its DestroyNotify comes here: a
    // window that is gone holds no keycode, and nothing waits for its answer. (A window destroyed
    // before the selection reaches the server is told by the error the selection gets.)
    void watch(unsigned long w);
    void windowGone(unsigned long w);
    void windowsTheServerSaysAreGone();
    // A client whose answer is overdue may have no window any more (its DestroyNotify missed, the
    // window gone before it was watched): asked of the server, at most once a second each.
    void checkOverdue();

    // Waits (inside a call) until the client has read what it was sent up to `use`, at most the
    // bound and only while the program is not asked to end; true once it has (or its window went).
    bool waitRead(unsigned long client, SteadyClock::time_point use, milliseconds bound, bool stoppable);

    // The program ends: the keys typed last are taken before their keycodes are given back, for at
    // most a bound, and not at all from a window that is gone or has not answered for a while.
    void waitForLastKeys();

    // ---- The keymap

    KeySym sym(int kc, int col) const;
    bool empty(int kc) const;
    Slot* slotOf(int kc) { return pool.slotOf(kc); }

    // Lock as keys typed now meet it: read as a call begins, and again after a CapsLock key.
    bool capsLocked = false;
    bool capsKnown = false;
    bool capsLockOn();

    void readKeymapIfChanged();

    // A change of the keymap is looked at from the event loop as soon as it is known, not only at
    // the next call: one made by another program (a layout switch) may strand keys a window has
    // not read yet, and that is told then. A look that finds a call under way (the call's yield
    // runs the event loop) is left to the call's end, which asks for it again.
    bool keymapLookPosted = false;
    void lookAtKeymapFromLoop();

    // By cell, the windows that may read keys on it with a keymap another program changed, found
    // before the keymap is read again (which tells them where the cell was changed so):
    // - those that had not read their keys on it when a change reached this connection. Events
    //   come in the server's order, so an answer read after the change was given after it; and a
    //   client takes in a change by reading the keymap as it is when it gets there, which it uses
    //   for the keys it has not read yet, those sent before the change too.
    // - those sent keys on it outside a batch (no window named): nothing checked the keymap as
    //   they went, so another program's change may have emptied the keycode before them.
    std::map<int, std::set<PingBook::Window>> atRisk;
    void noteUnreadAtChange();

    // Reads the keymap; keeps the spares that still hold what was bound on them, takes new
    // empty keycodes as spares and drops those someone else has filled (setxkbmap...). A window
    // that was sent keys on such a keycode and may not have read them yet reads them with the
    // new keymap (changed, or as nothing), as may one found at risk on it (atRisk): told, once per
    // window.
    void readKeymap();

    int find(KeySym lo, KeySym hi, int col) const;

    Target resolveKey(int vk) const;

    Target resolveCharacter(int ansi) const;

    std::optional<Borrow> borrowOf(const KeyUse& u) const;

    // ---- The spare keycodes

    using Place = KeycodePool::Place;
    Place placeOf(const Borrow& b) const { return pool.placeOf(b); }

    // Binds the batch (the first is the key needed now when needNow) with one keymap change and one
    // settle. A keycode's change waits while a window may still read keys on it: inside the call
    // without holdKeysBack (bounded); with it, the call is held back (KeysHeldBack) when the key
    // needed now, or the target's own answer, must be waited for (the answer comes, the rest goes
    // on and binds the whole batch at once), and otherwise what may change now changes. Another
    // window that has not answered for PingBook::kClaimBound loses its claim here (told).
    void bindBatch(std::vector<Borrow> batch, bool needNow);

    // Sends the keymap change gathered and lets the clients take it in once.
    void applyAndSettle();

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
    void noteKeySent();
    // Whether the window has shown it reads the keymap's changes (noted once it has).
    bool readsKeymapChanges(unsigned long window);
    // A keymap change is made: the first keys since the one before count no more (the change
    // waited for them as it could), those of windows that have answered since make them readers.
    void keymapChanged();
    // Whether the keymap may change now for the call's target; false: the change waits (in hold
    // mode, with needNow, the call is held back before its key).
    bool keymapMayChange(bool needNow);
    // At rest: whether a window sent keys since the last change has yet to answer (asked again
    // later), unless it has not answered for PingBook::kClaimBound.
    bool keymapChangeWaitsAtRest();

    // Without holdKeysBack: waits inside the call until nobody may still read keys on the cells: a
    // bounded wait for an answer (a client that lets it run out is not waited for again until it
    // answers: its gap stands for its reading), a gap slept. False when the program is asked to end
    // meanwhile.
    bool waitInside(const std::vector<int>& cells);

    // Ends the call before the key: its rest waits in the keyboard queue for what the hold names.
    [[noreturn]] void holdBack(PingBook::Wait w);

    // No spare is free for what the call needs: keycodes that a program which ended without
    // giving them back (killed, crashed) still holds come back, at most once a second.
    SteadyClock::time_point lastReclaim{};
    void reclaimWhenNoneFree(const std::vector<Borrow>& wanted);

    // Where the borrow's key is read: binds it (with what the call needs next) when it is not bound.
    Place borrowed(const Borrow& b);

    // A key to press: its keycode, the level it is read at, and whether it is borrowed (and shares
    // its keycode with another character on the second level).
    struct Press {
        int keycode = 0;
        int level = 0;
        bool borrowed = false;
        bool shared = false;
    };
    Press pressOf(const Target& t);

    // ---- Sending

    // The client the keys of the call under way go to: the window the caller named (keysOnlyInto),
    // else the one the focus led to as the call began. Whether it answers pings is asked only once
    // something needs it (a borrowed key, the pace, the call's end after borrowed keys).
    FocusedClient target;
    bool targetPingableKnown = false;
    void aimAt(const FocusedClient& client);
    void aimAtNamed(unsigned long window);
    bool targetPingable();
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
    void send(int kc, bool down, int level = -1);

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
    void beforeKeyDown();
    void pace();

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
    bool keymapChangedAsBatchBegins();
    void endBatch() { keyBatch->end(); }
    // Whether the window has read every key sent to it so far (a ping sent now answered), at
    // most until the deadline; a window that does not answer pings is not asked.
    bool keysRead(unsigned long window, SteadyClock::time_point deadline);

    std::vector<int> heldShiftKeycodes() const;

    // ---- Auto-repeat: off while calls type. Switched back on only once a burst of calls is over
    // (each switch is written to the record on the root window too).
    bool repeatOff = false; // switched off by us, to be switched on again
    void repeatOffForCall();
    void repeatBackAfterCall();
    void restoreRepeat();

    // ---- Giving back at rest

    void scheduleGiveBack(milliseconds after = kGiveBackAfter);

    // At rest, every borrowed keycode goes back in one keymap change, once nobody may still read
    // keys on them: while any of them was used too recently, or a window has not shown it has read
    // its keys (a ping is out for it), none is given back yet (a timer may fire a little early, and
    // giving back the due ones alone would cost the desktop one more change for the rest). Nothing
    // is waited for here: the check comes again a little later, until every window has answered, is
    // gone, or has not answered for PingBook::kClaimBound (its claims then go, told).
    void giveBackIdle();
};

} // namespace corvane
