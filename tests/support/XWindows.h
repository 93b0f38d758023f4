#pragma once
// Small X11 helpers for end-to-end tests run under scripts/xharness.
#include <optional>
#include <string>
#include <utility>

typedef struct _XDisplay Display;

namespace corvane::test {

// Top-level window whose title (_NET_WM_NAME or WM_NAME) equals the text, waiting up to the
// time-out; 0 when none appears.
unsigned long waitForWindow(const std::string& title, int timeoutMs = 5000);
// Whether that window is mapped (viewable), waiting up to the time-out for it to become so.
bool windowViewable(unsigned long window, int timeoutMs = 0);
// A viewable top-level window with that title, waiting up to the time-out; a window that goes
// or is replaced meanwhile (a program re-creating it) is looked for again. 0 when none.
unsigned long waitForViewableWindow(const std::string& title, int timeoutMs = 5000);
// Whether the window's _NET_WM_STATE holds the state of that name (_NET_WM_STATE_ABOVE, ...).
bool hasNetWmState(unsigned long window, const char* stateName);
// The window that has the focus as the window manager says (_NET_ACTIVE_WINDOW), or 0.
unsigned long activeWindow();
// Whether the X input focus is in the window (it or one of its children): the window manager
// may name a window active before the window has taken the focus itself.
bool inputFocusIn(unsigned long window);
// Asks the window manager to activate the window and waits until it is active and has the X
// input focus; false when it does not within the time-out.
bool focusOn(unsigned long window, int timeoutMs = 30000);
// Whether a window manager runs (it names its check window on the root, _NET_SUPPORTING_WM_CHECK).
bool windowManagerRuns();
// Waits until the window manager has handled every request sent to it before (it answers a
// _NET_REQUEST_FRAME_EXTENTS for a window of the caller's, in its order): a focus it was asked to
// give by then is given. True at once without a window manager; false when it does not answer
// within the time-out.
bool syncWithWindowManager(int timeoutMs = 30000);
// The top-level window the X input focus is in (the client window under the window manager's
// frame, with its title), or the focus window itself when it is in none; 0 for none.
unsigned long focusedTopLevel();
// A window for messages: its id and title ("0x1c00006 'Corvane Target'"), "none" for 0.
std::string describeWindow(unsigned long window);
// Asks the window to close, as the window manager's close box does (WM_DELETE_WINDOW).
void closeWindow(unsigned long window);
// Asks the window manager to give the window the focus (_NET_ACTIVE_WINDOW) and raises it.
void activateWindow(unsigned long window);
// Stops the window manager (SIGSTOP; the caller makes it go on with SIGCONT). One stopped while
// it holds the display to itself (a server grab, taken for a moment while it frames a window)
// would leave every client waiting: it goes on and is stopped again a moment later until the
// display answers while it is stopped. False when it cannot be stopped so.
bool stopWindowManager(long pid);
// Whether a system tray runs on the default screen (the owner of its _NET_SYSTEM_TRAY_S<n>
// selection), waiting up to the time-out: programs decide at their start whether they can dock.
bool waitForTray(int timeoutMs = 60000);

// Whether a tooltip shows (a viewable top-level window of type _NET_WM_WINDOW_TYPE_TOOLTIP).
bool tooltipShown();

// A window's frame on the screen (its inside's place widened by the frame the window manager
// draws, _NET_FRAME_EXTENTS), its inside's corner, and the screen's size; nothing when the
// window is gone or has no frame extents.
struct FramePlace {
    int left = 0, top = 0, right = 0, bottom = 0, screenWidth = 0, screenHeight = 0;
    int insideLeft = 0, insideTop = 0;
};
std::optional<FramePlace> framePlace(unsigned long window);
// The top left corner of the window's frame on the screen (the window manager's frame around the
// window, or the window itself when it has none); -1, -1 without a display.
std::pair<int, int> frameCorner(unsigned long window);

// Whether a part of the window's frame is covered by the other window's frame (both viewable,
// the other stacked above it and overlapping it).
bool coveredBy(unsigned long window, unsigned long other);

// Sets what a window says of its client: its process id (_NET_WM_PID) and host
// (WM_CLIENT_MACHINE).
void setWindowClient(unsigned long window, unsigned long pid, const std::string& host);

// Counts the notifications of keymap changes the X server sends every client that follows the
// core keyboard's keymap (XKB map notifications of that device; each makes the client reload its
// keymap), from its construction on, on a connection of its own.
class KeymapChanges {
public:
    KeymapChanges();
    ~KeymapChanges();
    KeymapChanges(const KeymapChanges&) = delete;
    KeymapChanges& operator=(const KeymapChanges&) = delete;
    // The changes told so far (reads what has arrived).
    int count();

private:
    Display* m_display;
    int m_xkbEvent = 0;
    int m_coreKeyboard = -1;
    int m_count = 0;
};

// The whole keymap of the display as xkbcomp writes it out (`xkbcomp -xkb $DISPLAY -`); empty
// when xkbcomp fails.
std::string keymapDump();

} // namespace corvane::test
