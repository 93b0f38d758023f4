#pragma once
// The state of X11WindowSystem's connection, shared by its parts: what it keeps of the windows
// until an event says it changed (X11WindowSystemEvents.cpp), the focus it follows where no window
// manager names the active window (X11WindowSystemFocus.cpp) and its reads of the windows'
// properties (X11WindowSystemReads.cpp). Only X11WindowSystem's own sources include it.
#include "platform/x11/AtspiFieldWriter.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11FocusedTarget.h"
#include "platform/x11/X11WindowSystem.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct X11WindowSystem::Impl {
    Display* d = nullptr;
    // Requests on windows that may vanish at any moment (BadWindow, BadMatch) fail on this
    // connection without ending the program; a scoped trap inside tells whether its requests did.
    std::optional<X11ErrorTrap> errors;
    Window root = 0;
    Atom activeWindow = 0, clientList = 0, clientListStacking = 0, wmName = 0, utf8 = 0, wmState = 0, netWmState = 0,
         stateAbove = 0, stateSkipTaskbar = 0, wmPid = 0, supportingCheck = 0, frameExtents = 0;
    AtspiFieldWriter fields;

    // What the trackers ask every millisecond is kept until an event says it changed: the
    // active window until a PropertyNotify of _NET_ACTIVE_WINDOW on the root, a window's title
    // and process id until their PropertyNotify, its rectangle until a ConfigureNotify or
    // ReparentNotify of the window or of a frame around it. A value is read after the events
    // are selected, so a change made after the read always arrives as an event.
    struct Known {
        std::optional<std::string> title;
        std::optional<std::optional<WindowRect>> rect;
        std::optional<int64_t> pid;
        std::vector<Window> frames; // ancestors below the root, watched for moves
        bool framesWatched = false;
    };
    static constexpr size_t kMaxKnown = 64;
    std::map<Window, Known> known;
    std::map<Window, long> selected; // event masks this connection selected, per window
    std::map<Window, std::vector<std::pair<Atom, bool>>> pendingStates; // sent again when mapped
    bool activeKnown = false;
    Window active = 0;

    // Where no window manager names the active window, the focus is followed by the server's events:
    // the root's focus events (the focus going to or coming from no window, PointerRoot or the
    // root) and those of the focused client window (the focus leaving it), with the client's
    // structure events (unmapped, destroyed, moved into another window); the focused window itself
    // is watched where it leads to no client. With the focus on PointerRoot the keys follow the
    // pointer: then the crossing events tell it, the root's (the pointer going to or coming from
    // the bare root) and the top-level window's under the pointer (the pointer leaving it). The
    // client read holds until one of them comes.
    struct FollowedFocus {
        bool known = false;      // `client` holds until an event says otherwise
        bool followable = false; // the focus read last can be followed by events
        Window client = 0;
        Window watched = 0;            // the window whose focus or crossing events are selected
        bool watchedByPointer = false; // its crossing events (the focus on PointerRoot)
        bool pointerRoot = false;      // the root's crossing events are selected
    } focus;
    static constexpr long kFocusWatch = FocusChangeMask | StructureNotifyMask;
    static constexpr long kPointerWatch = LeaveWindowMask | StructureNotifyMask;
    static constexpr long kRootCrossing = EnterWindowMask | LeaveWindowMask;

    void unwatchFocus();
    void followPointer(bool on);
    // The root's child under the pointer, 0 over the bare root.
    Window topLevelUnderPointer();

    // The client window the focus leads to (FocusedTarget's rule, platform/x11/X11FocusedTarget.h),
    // read again only after an event said it may have changed. A focus that keeps moving while it
    // is read is not followed this time (followable false: trackers ask again soon).
    Window followedFocus();
    // Reads the focus's client and watches what tells its change; false when it moved meanwhile.
    bool readFocus(Window& client);

    void select(Window w, long mask);

    void forgetAll();

    // The entry of a window that exists (its events selected first), or null.
    Known* entry(Window w);

    // The parent of a window, or 0 when the server does not know the window.
    Window parentOf(Window w);

    void watchFrames(Window w, Known& k);

    // The window or one of its frames moved, was resized or reparented.
    void placementChanged(Window w, bool reparented);

    void handle(const XEvent& e);

    // Takes in the events that have arrived, without waiting for any; each is a possible change.
    void drain();
    std::function<void()> changed;
    std::unique_ptr<QSocketNotifier> notifier;

    std::optional<WindowRect> readRect(Window w);

    // Items of a property as 32-bit values (longs in Xlib), nothing when it is missing.
    std::vector<unsigned long> longs(Window w, Atom property, Atom type);

    bool hasProperty(Window w, Atom property);

    // The window manager's check window when an EWMH window manager runs, else 0. Asked again
    // at most every half second: the trackers ask for the active window every millisecond.
    Window wmCheckWindow();
    Window checkWindow = 0;
    std::chrono::steady_clock::time_point checkValidUntil;

    std::string title(Window w);

    bool viewable(Window w);

    // Without a window manager: the top-level windows found under root, front to back; frames
    // are searched for the client inside (a window with WM_STATE or a title).
    void walk(Window w, Window skip, std::vector<Window>& out, int depth);

    std::vector<Window> stackFrontToBack();

    // The top-level client window that holds the X input focus, or 0: the one focus the keys
    // follow (platform/x11/X11FocusedTarget.h), asked on this connection now.
    Window focusedTopLevel() { return x11FocusedClient(d); }

    void sendState(Window w, bool on, Atom state);
    // Asks for the window to be made active (X11WindowSystem.cpp); false when it is gone.
    bool requestActivation(Window w);
};

} // namespace corvane
