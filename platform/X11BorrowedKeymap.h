#pragma once
// The keycodes that key synthesis borrows for what the keymap lacks, bound and given back in
// batches. Every keymap change reaches every client on the display, and each reloads its keymap
// (a window manager its key grabs too), so the changes gathered by bind() and giveBack() go to the
// server together, in one XKB request: the key maps from the lowest to the highest keycode
// changed are read, the borrowed keycodes changed in them, and the range written back, the keys
// between exactly as read. (A core keymap request over such a range would make the server rebuild
// the real keys' XKB maps from their core symbols, adding groups to them.)
//
// A keycode is bound as a core request would bind its two keysyms (the same key type), and given
// back as it was before it was first bound. A keycode that someone else has filled meanwhile
// (setxkbmap...) is left as it is. What is still bound when the object goes is given back then.
#include <map>
#include <vector>

typedef struct _XDisplay Display;

namespace corvane {

class X11BorrowedKeymap {
public:
    explicit X11BorrowedKeymap(Display* d);
    ~X11BorrowedKeymap();
    X11BorrowedKeymap(const X11BorrowedKeymap&) = delete;
    X11BorrowedKeymap& operator=(const X11BorrowedKeymap&) = delete;

    // Gathers a change: the keycode gets the keysyms lo (unshifted) and hi (with Shift) ...
    void bind(int keycode, unsigned long lo, unsigned long hi);
    // ... or goes back to what it held before it was first bound.
    void giveBack(int keycode);
    // Sends the changes gathered since the last call, in one request (not waiting for the
    // server); false when there was nothing to send.
    bool apply();

private:
    struct Original {
        unsigned char types[4];
        unsigned char groupInfo;
        unsigned char width;
        std::vector<unsigned long> syms;
    };
    struct Change {
        bool bind;
        unsigned long lo, hi;
    };
    Display* m_display;
    std::map<int, Change> m_pending;
    std::map<int, Original> m_originals;  // the keycodes bound now, and what they held before
    std::map<int, unsigned long> m_bound; // keycode -> the unshifted keysym bound on it
    bool applyThroughXkb();
    void applyThroughCoreRequests();
};

} // namespace corvane
