#pragma once
// The one way this program handles the errors of its X requests. Xlib reports a failed request
// (BadWindow for a window that went meanwhile, BadMatch...) to one handler for the whole process,
// whose default ends the program; a window another program owns can go at any moment, so such an
// error is news, not a fault. While a trap stands, the errors reported on its connection come to
// it: counted, the windows of BadWindow kept, and otherwise dropped. Errors of connections no trap
// stands for go to the handler there was before the first trap.
//
// Traps nest: on one connection the innermost standing trap takes the errors. One that is not
// Ignored hands what it caught to the next trap out when it goes (a connection's trap for its
// whole life sees the errors of the scoped traps inside it); an Ignored trap drops them, so an
// error expected there is no news to anyone. The handler goes in with the first trap and the one
// before comes back with the last (unless another was put in place meanwhile). One thread uses X.
#include <set>

typedef struct _XDisplay Display;

namespace corvane {

class X11ErrorTrap {
public:
    enum class Errors {
        LookedAt, // counted (failed()), handed to the trap outside when this one goes
        Ignored,  // expected (the window may go meanwhile): they mean nothing and go with the trap
    };
    enum class Sync {
        No,         // the errors that come while it stands (each reply brings its request's error)
        AtBothEnds, // synced as it begins, so earlier requests' errors go elsewhere, and as it ends,
                    // so its own one-way requests' errors come to it
    };

    explicit X11ErrorTrap(Display* d, Errors errors = Errors::LookedAt, Sync sync = Sync::No);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Whether a request failed since the trap began: every request sent so far (it syncs first).
    bool failed();
    // The same without a sync: only the errors of the requests up to the last reply read.
    bool failedSoFar() const { return m_count != 0; }
    // The windows the server said are gone (BadWindow) since the last call, taken.
    std::set<unsigned long> takeBadWindows();

private:
    friend struct X11ErrorTrapRecord;
    Display* m_display;
    Errors m_errors;
    Sync m_sync;
    unsigned long m_count = 0;
    std::set<unsigned long> m_badWindows;
};

} // namespace corvane
