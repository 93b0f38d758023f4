// The spare keycodes: a call's batch bound in one keymap change, the waits before a keycode changes
// meaning (inside the call, or the call held back), and the give-back at rest.
#include "platform/x11/X11KeySynthState.h"

#include "platform/UnloadRequest.h"

#include <algorithm>
#include <thread>

namespace corvane {

void X11KeySynth::Impl::sleepUntil(SteadyClock::time_point until, bool stoppable) {
    for (auto now = SteadyClock::now(); now < until; now = SteadyClock::now()) {
        if (stoppable && typingMustEnd())
            return;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(until - now, milliseconds{5}));
    }
}

// Binds the batch (the first is the key needed now when needNow) with one keymap change and one
// settle. A keycode's change waits while a window may still read keys on it: inside the call
// without holdKeysBack (bounded); with it, the call is held back (KeysHeldBack) when the key
// needed now, or the target's own answer, must be waited for (the answer comes, the rest goes
// on and binds the whole batch at once), and otherwise what may change now changes. Another
// window that has not answered for PingBook::kClaimBound loses its claim here (told).
void X11KeySynth::Impl::bindBatch(std::vector<Borrow> batch, bool needNow) {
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
void X11KeySynth::Impl::applyAndSettle() {
    borrowedKeys->apply();
    keymapChanged();
    XSync(d, False);
    std::this_thread::sleep_for(kSettle);
}

// Without holdKeysBack: waits inside the call until nobody may still read keys on the cells: a
// bounded wait for an answer (a client that lets it run out is not waited for again until it
// answers: its gap stands for its reading), a gap slept. False when the program is asked to end
// meanwhile.
bool X11KeySynth::Impl::waitInside(const std::vector<int>& cells) {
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
void X11KeySynth::Impl::holdBack(PingBook::Wait w) {
    if (w.why == HeldFor::Answer && book.silentFor(w.client, PingBook::kSilentAfter))
        w.why = HeldFor::SilentTarget;
    book.hold(target.window, w);
    endBatch();
    XFlush(d);
    throw KeysHeldBack(w.why, static_cast<int>(book.retryAfter(w).count()));
}

void X11KeySynth::Impl::reclaimWhenNoneFree(const std::vector<Borrow>& wanted) {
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
auto X11KeySynth::Impl::borrowed(const Borrow& b) -> Place {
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

auto X11KeySynth::Impl::pressOf(const Target& t) -> Press {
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

void X11KeySynth::Impl::scheduleGiveBack(milliseconds after) {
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
void X11KeySynth::Impl::giveBackIdle() {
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
} // namespace corvane
