// The keys sent: the client they go to, each key into the batch under way (checked under a grab
// where the keys are named for a window), and auto-repeat off while calls type.
#include "platform/x11/X11KeySynthState.h"

#include <X11/Xlib.h>

namespace corvane {

void X11KeySynth::Impl::aimAt(const FocusedClient& client) {
    target = client;
    targetPingableKnown = true;
}

void X11KeySynth::Impl::aimAtNamed(unsigned long window) {
    target = {window, false};
    targetPingableKnown = window == 0;
}

bool X11KeySynth::Impl::targetPingable() {
    if (!targetPingableKnown) {
        target.pingable = answersPings(d, target.window);
        targetPingableKnown = true;
    }
    return target.pingable;
}

// Inside a call the events wait in Xlib's buffer until the engine's next wait (sendPending,
// flush) or the end of the call: one write per wait instead of one per event. A key on a
// borrowed keycode goes out at once, so that the gap before its keycode changes counts from
// when the display got it (not from a buffer that a later wait would send just before the
// change), and is noted as unread by the client it goes to, at the level it is read at (-1:
// both), whose window is then watched.
void X11KeySynth::Impl::send(int kc, bool down, int level) {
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

void X11KeySynth::Impl::beforeKeyDown() {
    if (depth == 0)
        aimAt(focusedClient(d));
    pace();
}

// Before a key down: the batch begins unless one is under way. Its focus check is a round trip
// made under the grab, so a keymap change another program made before the grab (a layout
// switch) is in Xlib's queue by then, and no change can come until the batch ends. Where one
// came, the batch ends at once and the keymap is read again: true, the key is looked up afresh
// (and its batch begins again). Otherwise the rest of the call would go out on the old keymap:
// borrowed characters on keycodes the switch emptied, letters on keys it moved.
bool X11KeySynth::Impl::keymapChangedAsBatchBegins() {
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

std::vector<int> X11KeySynth::Impl::heldShiftKeycodes() const {
    std::vector<int> held;
    for (int vk : {16, 160, 161})
        if (auto it = vkDown.find(vk); it != vkDown.end())
            held.push_back(it->second);
    return held;
}

void X11KeySynth::Impl::repeatOffForCall() {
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

void X11KeySynth::Impl::repeatBackAfterCall() {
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

void X11KeySynth::Impl::restoreRepeat() {
    if (!repeatOff)
        return;
    XAutoRepeatOn(d);
    borrowedKeys->noteAutoRepeatOff(false);
    repeatOff = false;
    XFlush(d);
}
} // namespace corvane
