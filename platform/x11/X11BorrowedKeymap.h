#pragma once
// The keycodes that key synthesis borrows for what the keymap lacks, bound and given back in
// batches. Every keymap change reaches every client on the display, and each reloads its keymap
// (a window manager its key grabs too), so the changes gathered by bind() and giveBack() go to the
// server together, in one XKB request: the key maps from the lowest to the highest keycode
// changed are read, the borrowed keycodes changed in them, and the range written back, the keys
// between exactly as read. (A core keymap request over such a range would make the server rebuild
// the real keys' XKB maps from their core symbols, adding groups to them.)
//
// A keycode is bound either as a core request would bind its two keysyms (the same key type: a key
// and its shifted symbol, a letter and its capital), or as two characters on the key type TWO_LEVEL
// (the second with Shift; Lock does not choose the level), and given back as it was before it was
// first bound. The change is made with the server held, so two programs borrowing at once do not
// write back each other's keys as they read them. A keycode that someone else has filled meanwhile
// (setxkbmap...) is left as it is. What is still bound when the object goes is given back then.
//
// A program that ends without giving its keycodes back (killed, crashed) would leave them bound
// for the rest of the X session. So what is borrowed is recorded on the root window before the
// change that binds it reaches the server (a property of this process's own, naming its host, its
// process and each keycode with what it held and what it was given), and the record shrinks only
// after the change that gives a keycode back. A later program gives back, with reclaimAbandoned(),
// the keycodes of records whose program no longer runs; a record that does not describe keys the
// keyboard can hold (any client can write one) is left alone and told.
#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
struct _XkbDesc;

namespace corvane {

class X11BorrowedKeymap {
public:
    explicit X11BorrowedKeymap(Display* d);
    ~X11BorrowedKeymap();
    X11BorrowedKeymap(const X11BorrowedKeymap&) = delete;
    X11BorrowedKeymap& operator=(const X11BorrowedKeymap&) = delete;

    // How a bound keycode's two keysyms are read: as a core request would bind them, or as two
    // characters of their own on TWO_LEVEL.
    enum class KeyType { AsCore, TwoLevel };
    // Gathers a change: the keycode gets the keysyms lo (unshifted) and hi (with Shift) ...
    void bind(int keycode, unsigned long lo, unsigned long hi, KeyType type = KeyType::AsCore);
    // ... or goes back to what it held before it was first bound.
    void giveBack(int keycode);
    // Sends the changes gathered since the last call, in one request (not waiting for the
    // server); false when there was nothing to send.
    bool apply();

    // Key synthesis switches the keyboard's auto-repeat off while it types: noted in the record
    // (on: switched off, to be switched on again), so a program killed meanwhile does not leave
    // the person's keyboard without it for the rest of the session.
    void noteAutoRepeatOff(bool off);

    // Gives back, in one keymap change and with the server held meanwhile, every keycode recorded
    // by a program of this host that no longer runs, when the keycode still holds exactly what
    // that program gave it; such records go, whatever their keycodes hold. Records of running
    // programs, and of other hosts (whose processes cannot be asked), are left alone. Auto-repeat
    // that such a program switched off goes on again, unless a running program has it off. The
    // number of keycodes given back. A record that does not read as keys the keyboard can hold (more
    // than four groups, a key type it lacks, a width over four, symbols that do not fill width x
    // groups) is not acted on; each such record is told once through the notice.
    int reclaimAbandoned();

    // Where what a person should know is told (the debugger list).
    void setNotice(std::function<void(const std::string&)> tell) { m_tell = std::move(tell); }

    // The prefix of the names of the root window's record properties (tests look for them).
    static constexpr const char* kRecordPrefix = "_CORVANE_BORROWED_KEYCODES_";

    // What a key holds: its key types, groups, width and symbols as XKB describes it.
    struct KeyState {
        unsigned char types[4] = {};
        unsigned char groupInfo = 0;
        unsigned char width = 0;
        std::vector<unsigned long> syms;
        bool operator==(const KeyState& o) const;
    };

private:
    struct Change {
        bool bind;
        unsigned long lo, hi;
        KeyType type;
    };
    // One recorded keycode: what it held before, what it was given.
    struct Entry {
        int keycode;
        KeyState held;
        KeyState given;
    };
    Display* m_display;
    std::map<int, Change> m_pending;
    std::map<int, KeyState> m_originals;  // the keycodes bound now, and what they held before
    std::map<int, KeyState> m_given;      // the keycodes bound now (through XKB), and what they hold
    std::map<int, unsigned long> m_bound; // keycode -> the unshifted keysym bound on it
    unsigned long m_recordAtom = 0;
    bool m_recorded = false;  // the record property exists
    bool m_repeatOff = false; // auto-repeat is off for typing
    std::function<void(const std::string&)> m_tell;
    std::vector<std::string> m_toldRecords; // records that did not read, told already
    // What the records of programs that no longer run leave to give back.
    struct Abandoned {
        std::vector<Entry> entries;
        std::vector<unsigned long> records; // their properties, deleted once acted on
        bool repeatOff = false;             // such a program had auto-repeat off
        bool runningRepeatOff = false;      // a program that runs has it off
        std::vector<std::string> faults;    // records that do not read, to be told
    };
    void readRecord(unsigned long record, int numTypes, Abandoned& found);
    int restoreAbandoned(_XkbDesc* xkb, const std::vector<Entry>& entries);
    bool applyThroughXkb();
    void applyThroughCoreRequests();
    std::vector<Entry> boundEntries() const;
    void writeRecord(const std::vector<Entry>& entries);
};

} // namespace corvane
