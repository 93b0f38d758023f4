#pragma once
// A person at the X server for end-to-end tests and scripts: clicks at a point of a window (in
// twips from its top left corner, as the program lays its windows out), types characters (Shift
// where the keymap needs it; "\r" is Enter), presses keys by name and gives a window the focus,
// through XTest. After each action it waits until the action has been handled (settle()): by
// the window manager, then by the program of the window it went to, then by the window manager
// again, never for a fixed time. The steps a person repeats (waiting for a window to show,
// typing into a box, unlocking and locking the configuration, opening a panel of the main
// window) are one call each. Link X11::X11 and X11::Xtst, and the test support (or ClientSync.cpp,
// XWindows.cpp and the platform's X11 part).
#include "platform/x11/X11ErrorTrap.h"
#include "tests/support/ClientSync.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
// X11 last: its macros clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvane::test {

inline void pauseMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class XPerson {
public:
    static constexpr int kTwipsPerPixel = 15;

    XPerson() : m_display(XOpenDisplay(nullptr)) {}
    ~XPerson() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XPerson(const XPerson&) = delete;
    XPerson& operator=(const XPerson&) = delete;
    bool ok() const { return m_display != nullptr; }

    // Waits until a window with that title is shown (mapped), framed where a window manager runs,
    // and the program and the window manager are done with its showing (settleWindows); 0 when
    // none is shown in time.
    Window waitShown(const std::string& title, int timeoutMs = 30000) {
        const Window w = waitForWindow(title, timeoutMs);
        if (w == 0 || !waitUntil([&] { return windowViewable(w); }, timeoutMs))
            return 0;
        if (const std::string unsettled = settleWindows({w}); !unsettled.empty())
            std::fprintf(stderr, "XPerson: %s\n", unsettled.c_str());
        return w;
    }

    // Waits until what was sent before has been handled: by the window manager (a click that
    // gives the focus, a key it binds), then by the program of the window (it answers pings once
    // its event loop has handled the events before them and what it posted to itself meanwhile),
    // then by the window manager again (what the program asked of it meanwhile). A window that
    // answers no pings (another program's plain window), or none, is waited for through the window
    // manager alone.
    static void settle(Window w) {
        syncWithWindowManager();
        if (w != 0 && clientCaughtUp(w))
            syncWithWindowManager();
    }

    int windowHeight(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, w, &a);
        return a.height;
    }
    // Whether the window manager may size the window: its size hints give no fixed size.
    bool sizable(Window w) {
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(m_display, w, &hints, &supplied))
            return false;
        const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
                           hints.min_height == hints.max_height;
        return !fixed;
    }
    void click(Window w, int xTwips, int yTwips) {
        const auto [x, y] = onScreen(w, xTwips / kTwipsPerPixel, yTwips / kTwipsPerPixel);
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XTestFakeButtonEvent(m_display, 1, False, 30);
        XSync(m_display, False);
        settle(w);
    }
    // Moves the pointer to a point of a window, pressing nothing (a tooltip comes once it rests).
    void moveTo(Window w, int xTwips, int yTwips) {
        const auto [x, y] = onScreen(w, xTwips / kTwipsPerPixel, yTwips / kTwipsPerPixel);
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        XSync(m_display, False);
    }
    // Two presses at a point of a window, quickly enough to count as a double click.
    void doubleClick(Window w, int xTwips, int yTwips) {
        const auto [x, y] = onScreen(w, xTwips / kTwipsPerPixel, yTwips / kTwipsPerPixel);
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(m_display, 1, True, i == 0 ? 0 : 60);
            XTestFakeButtonEvent(m_display, 1, False, 30);
        }
        XSync(m_display, False);
        settle(w);
    }
    // The pointer moved to a point of the screen, or of a window's inside (pixels).
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        XSync(m_display, False);
        settle(clientUnderPointer());
    }
    void moveToInside(Window w, int x, int y) {
        const auto [sx, sy] = onScreen(w, x, y);
        moveTo(sx, sy);
    }
    // A point of a window's inside (pixels) on the screen.
    std::pair<int, int> onScreen(Window w, int x, int y) {
        int sx = 0, sy = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), x, y, &sx, &sy, &child);
        return {sx, sy};
    }
    // Whether the pointer is over a window and not over another one stacked above it.
    bool pointerOver(Window w) {
        const Window root = DefaultRootWindow(m_display);
        Window rootBack = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(m_display, root, &rootBack, &child, &rx, &ry, &wx, &wy, &mask) || child == 0)
            return false;
        // The window's top level as the root sees it: itself or the frame the window manager
        // put it in.
        for (Window at = w; at != 0;) {
            if (at == child)
                return true;
            Window parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, at, &rootBack, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            if (parent == root)
                return false;
            at = parent;
        }
        return false;
    }
    // The left button pressed or released where the pointer is.
    void button(bool down) {
        XTestFakeButtonEvent(m_display, 1, down ? True : False, 0);
        XSync(m_display, False);
    }
    // False when a character has no key on the keymap (the rest is not typed).
    bool type(const std::string& text) {
        for (char c : text) {
            const KeySym sym = c == '\r' ? XK_Return : static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(m_display, sym);
            if (code == 0)
                return false;
            int perCode = 0;
            KeySym* syms = XGetKeyboardMapping(m_display, code, 1, &perCode);
            const bool shifted = perCode > 1 && syms[0] != sym && syms[1] == sym;
            XFree(syms);
            press(code, shifted);
            // Enter may close a dialog or move the focus: the next key goes where it then is.
            if (c == '\r')
                settle(focusedTopLevel());
        }
        settle(focusedTopLevel());
        return true;
    }
    // A key pressed while a modifier is held down, both by keysym name ("Control_L", "a":
    // select all in a text box); false for an unknown name.
    bool chord(const std::string& modifierName, const std::string& keysymName) {
        const KeySym modifierSym = XStringToKeysym(modifierName.c_str());
        const KeySym sym = XStringToKeysym(keysymName.c_str());
        const KeyCode modifier = modifierSym == NoSymbol ? 0 : XKeysymToKeycode(m_display, modifierSym);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
        if (modifier == 0 || code == 0)
            return false;
        XTestFakeKeyEvent(m_display, modifier, True, 0);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XTestFakeKeyEvent(m_display, modifier, False, 0);
        XSync(m_display, False);
        settle(focusedTopLevel());
        return true;
    }
    // One key by its keysym name ("Return", "End", "BackSpace"); false for an unknown name.
    bool key(const std::string& keysymName) {
        const KeySym sym = XStringToKeysym(keysymName.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
        if (code == 0)
            return false;
        press(code, false);
        settle(focusedTopLevel());
        return true;
    }

    // Whether the window, or a window inside it, has the keyboard focus.
    bool hasFocus(Window w) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        const Window root = DefaultRootWindow(m_display);
        for (Window at = focus; at != None && at != PointerRoot && at != root;) {
            if (at == w)
                return true;
            Window rootBack = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, at, &rootBack, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            at = parent;
        }
        return false;
    }
    // Waits until the window has the keyboard focus. Keys go wherever the focus is when the X
    // server takes them: after a click the focus moves only once the window manager has handled
    // the click (the pointer waits for it meanwhile, the keyboard does not), which on a busy
    // machine can take longer than a person's pause.
    bool waitFocused(Window w, int timeoutMs = 30000) {
        return waitUntil([&] { return hasFocus(w); }, timeoutMs);
    }

    // Clicks a point of a window and, once the window has the focus, types the text there; false
    // when it does not get the focus.
    bool clickAndType(Window w, int xTwips, int yTwips, const std::string& text) {
        click(w, xTwips, yTwips);
        return waitFocused(w) && type(text);
    }
    // Clicks into a box, takes `erase` characters off the end of its text and types the text.
    bool retype(Window w, int xTwips, int yTwips, int erase, const std::string& text) {
        click(w, xTwips, yTwips);
        if (!waitFocused(w) || !key("End"))
            return false;
        for (int i = 0; i < erase; ++i)
            if (!key("BackSpace"))
                return false;
        return type(text);
    }

    // The main window's password box (975, 0; 1110 x 285 twips): typing the password unlocks the
    // configuration, a click into it empties it and so locks.
    static constexpr int kPasswordBoxX = 975 + 555, kPasswordBoxY = 140;
    // Types the password into the main window's password box and waits until the window has
    // grown to show the diagram. Returns the window's locked height, 0 when it did not unlock.
    int unlock(Window main, const std::string& password, int timeoutMs = 30000) {
        const int lockedHeight = windowHeight(main);
        if (!clickAndType(main, kPasswordBoxX, kPasswordBoxY, password) ||
            !waitUntil([&] { return windowHeight(main) > lockedHeight; }, timeoutMs))
            return 0;
        settle(main);
        return lockedHeight;
    }
    // Clicks into the password box and waits until the window is back to its locked height.
    bool lock(Window main, int lockedHeight, int timeoutMs = 30000) {
        click(main, kPasswordBoxX, kPasswordBoxY);
        return waitUntil([&] { return windowHeight(main) == lockedHeight; }, timeoutMs);
    }

    // The unlocked main window's diagram lies at 30, 660; a panel its buttons open lies at
    // 2820, 2415. The debugger panel's button is at 1440, 780 of the diagram (1260 x 1140), the
    // serial panel's at 120, 2760 (1500 x 1000).
    static constexpr int kDiagramX = 30, kDiagramY = 660, kPanelX = 2820, kPanelY = 2415;
    void openDebuggerPanel(Window main) { click(main, kDiagramX + 1440 + 630, kDiagramY + 780 + 570); }
    void openSerialPanel(Window main) { click(main, kDiagramX + 120 + 750, kDiagramY + 2760 + 500); }
    // A click, typing, or retyping at a point of the open panel (twips from the panel's corner).
    void clickInPanel(Window main, int xTwips, int yTwips) { click(main, kPanelX + xTwips, kPanelY + yTwips); }
    bool typeInPanel(Window main, int xTwips, int yTwips, const std::string& text) {
        return clickAndType(main, kPanelX + xTwips, kPanelY + yTwips, text);
    }
    bool retypeInPanel(Window main, int xTwips, int yTwips, int erase, const std::string& text) {
        return retype(main, kPanelX + xTwips, kPanelY + yTwips, erase, text);
    }

private:
    void press(KeyCode code, bool shifted) {
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, True, 0);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, False, 0);
        XSync(m_display, False);
    }
    // The client window (the one with WM_STATE, under the window manager's frame) the pointer is
    // over; 0 over the root or none.
    Window clientUnderPointer() {
        const Window root = DefaultRootWindow(m_display);
        Window rootBack = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(m_display, root, &rootBack, &child, &rx, &ry, &wx, &wy, &mask) || child == 0)
            return 0;
        // The windows can go while they are asked about: the requests then fail quietly.
        const X11ErrorTrap trap(m_display, X11ErrorTrap::Errors::Ignored, X11ErrorTrap::Sync::AtBothEnds);
        return clientIn(child, 3);
    }
    Window clientIn(Window w, int depth) {
        const Atom wmState = XInternAtom(m_display, "WM_STATE", True);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (wmState != None && XGetWindowProperty(m_display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                                  &n, &after, &data) == Success) {
            if (data)
                XFree(data);
            if (type != None)
                return w;
        }
        Window rootBack = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (depth > 0 && XQueryTree(m_display, w, &rootBack, &parent, &children, &count))
            for (unsigned i = 0; i < count && found == 0; ++i)
                found = clientIn(children[i], depth - 1);
        if (children)
            XFree(children);
        return found;
    }

    Display* m_display;
};

} // namespace corvane::test
