#pragma once
// The ping book of key synthesis: which windows were sent keys on which borrowed keycode and may
// not have read them yet (their claims), the pings out to them and their answers, and what the
// rest of a window's line waits for (its hold).
//
// A client reads a key with the keymap of the moment it reads it, so a borrowed keycode changes
// meaning only once every client sent keys on it has read them. A client that answers pings shows
// it by answering one sent after its last key there (X delivers its events in order); for one that
// does not, a fixed gap after that key stands for it. A claim goes:
//   - when it is read so (or its gap has passed);
//   - at once when its window no longer exists (gone()): nobody will read those keys;
//   - when the window's line was given up (release()), told;
//   - when the window has left a ping unanswered for kClaimBound while another window's line needs
//     the keycode, or the keycode is given back at rest: its unread keys may then read changed,
//     told. So nothing that can never answer pins a keycode, and the give-back at rest ends.
// A line waits on its own window's answer however long (the keyboard queue bounds that), on
// another window's claim only up to kClaimBound.
//
// No X here: the caller sends the pings (the function given), hands on the answers and the windows
// that went, and says where keys went; the clock is given too, so the rules can be tested alone.
#include "platform/KeySynth.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace corvane {

class PingBook {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Window = std::uint64_t;

    // A borrowed keycode is rebound only this long after its last use in a window without pings.
    static constexpr std::chrono::milliseconds kReuseGap{500};
    // A window that leaves a ping unanswered this long counts as not answering (the mark says so).
    static constexpr std::chrono::milliseconds kSilentAfter{1000};
    // A window that leaves a ping unanswered this long loses its claims when they are needed; a
    // window without pings whose process is stopped keeps them this long after its last key.
    static constexpr std::chrono::seconds kClaimBound{30};
    // How often a window without pings whose process is stopped is looked at again.
    static constexpr std::chrono::milliseconds kStoppedRetry{250};
    // A hold for a gap shorter than this is not worth the round trip through the queue.
    static constexpr std::chrono::milliseconds kShortGap{50};
    // Pings out per client at most (the oldest and the newest are what count).
    static constexpr std::size_t kPingsPerClient = 8;

    // sendPing sends a ping to the client window and returns its token (never 0).
    PingBook(std::function<TimePoint()> now, std::function<long(Window)> sendPing);
    // Whether the process of a window is stopped now (it reads nothing until it runs again); unset,
    // none is.
    void setStoppedTest(std::function<bool(Window)> stopped) { m_stopped = std::move(stopped); }

    // ---- Pings and answers
    // Sends a ping now; its token.
    long ping(Window client);
    // Sends a ping unless one sent after `after` is out already.
    void pingAfter(Window client, TimePoint after);
    // Whether the ping is still out, unanswered.
    bool out(long token) const;
    // An answer to a ping came from the client. True when it answers one of this book's: the client
    // has then handled everything sent to it before that ping (and earlier pings count answered).
    bool answer(long token, Window client);
    // Whether the client has read what it was sent up to `use`.
    bool hasRead(Window client, TimePoint use) const;
    // When the oldest ping of the client still out left; nothing when none is out.
    std::optional<TimePoint> unansweredSince(Window client) const;
    // Whether the client has left a ping unanswered for at least that long.
    bool silentFor(Window client, Clock::duration d) const;
    // Clients that have left a ping unanswered for at least that long (whether they still exist is
    // worth asking).
    std::vector<Window> overdue(Clock::duration d) const;
    // A wait for the client's answer inside a call ran out: until it answers, its claims count as a
    // window's without pings (the gap stands for its reading).
    void gaveUpWaiting(Window client);
    bool gaveUpOn(Window client) const { return m_gaveUp.count(client) > 0; }

    // ---- Claims. A cell is one place a key is read from (a keycode at one level), named by the
    // caller.
    // The client was sent a key on the cell now (pingable: it answers pings).
    void used(int cell, Window client, bool pingable);
    bool claimed(int cell) const;
    // Every claim on the cell goes (the caller waited for them itself).
    void clear(int cell);
    // The windows that may still hold keys unread on the cell: a window that answers pings until it
    // has answered one sent after its last key there, one without pings within its gap.
    std::vector<Window> unreadOn(int cell) const;

    struct Wait {
        HeldFor why = HeldFor::Gap;
        Window client = 0; // whose answer (Answer, SilentTarget, PinnedByOther)
        TimePoint after{}; // it answers a ping sent after this
        TimePoint until{}; // Gap: when it has passed
        TimePoint since{}; // set by hold(): when the rest was held back
    };
    // Who still holds the cell, without asking anyone: nobody, a window without pings (a gap),
    // forWindow itself, or another window (the strongest of these). Used to choose which cells
    // to change.
    enum class Holder { Nobody, Gap, Own, Other };
    Holder holder(int cell, Window forWindow) const;
    // What a change of the cell waits for, for a line typed into forWindow (0: none, as for the
    // give-back at rest): nothing (the claims that are read go), an answer of forWindow's own, a
    // gap, or another window's answer (a ping is sent where none is out). With takeOver, claims of
    // other windows that have left a ping unanswered for kClaimBound go once nothing else holds the
    // cell (their windows are noted: takeLost()).
    std::optional<Wait> changeWaits(int cell, Window forWindow, bool takeOver);
    // Windows whose claims were taken over while they may still hold keys unread, each once, since
    // the last call.
    std::vector<Window> takeLost();
    // Windows without pings whose claims went as their gap passed (their keycodes are about to be
    // rebound or given back): whether they had read those keys cannot be seen. Each once, since the
    // last call.
    std::vector<Window> takeUnseen();
    // The windows without pings that were sent keys on the cell, however long ago (nothing shows
    // they have read them).
    std::vector<Window> unseenOn(int cell) const;

    // ---- Windows
    // The window's line was given up: its claims go, and so does its hold. True when it had claims
    // (keys it has not read yet may read changed).
    bool release(Window client);
    // The window no longer exists: its claims, pings and hold go, untold. True when a hold waited
    // for its answer (that hold may go now).
    bool gone(Window client);
    // Whether the book holds anything of the window (claims, pings, a hold on it or for it).
    bool knows(Window client) const;

    // ---- Holds: what the rest of a line typed into a window waits for.
    void hold(Window window, const Wait& w);
    void dropHold(Window window);
    void dropHolds() { m_holds.clear(); }
    bool holding() const { return !m_holds.empty(); }
    // True when the window's rest may go: no hold, or what it waits for has come (the hold goes).
    // Another window's claim counts as come once that window has been silent for kClaimBound: the
    // next try takes it over.
    bool mayGo(Window window);
    // What the window's rest waits for now (an answer becomes a silent target after kSilentAfter).
    std::optional<HeldFor> holdReason(Window window) const;
    // How soon asking again is worth it.
    std::chrono::milliseconds retryAfter(const Wait& w) const;
    // Whether a hold waits for the client's answer.
    bool holdWaitsFor(Window client) const;
    // Whether a rest held back for no longer than maxAge waits for another window's keycodes: it
    // will take them (the give-back at rest leaves them for it meanwhile).
    bool restAwaitsKeycodes(Clock::duration maxAge) const;

private:
    struct Ping {
        Window client;
        TimePoint sentAt;
    };
    struct Use {
        TimePoint at;
        bool pingable;
    };
    void forgetClient(Window client);
    bool satisfied(const Wait& w) const;
    // Whether the claim stands for reading by a gap (a window without pings, or one given up on).
    bool byGap(Window client, const Use& use) const { return !use.pingable || m_gaveUp.count(client) > 0; }
    // When the gap of such a claim ends: kReuseGap after its key, and while the window's process is
    // stopped a little after now, at most kClaimBound after its key.
    TimePoint gapEnd(Window client, const Use& use) const;

    std::function<TimePoint()> m_now;
    std::function<long(Window)> m_send;
    std::map<long, Ping> m_pings;                  // out, by token
    std::map<Window, TimePoint> m_caughtUp;        // per client: when its latest answered ping left
    std::set<Window> m_gaveUp;                     // clients waited for in vain, until they answer
    std::map<int, std::map<Window, Use>> m_claims; // per cell: the last key each client was sent there
    std::map<Window, Wait> m_holds;                // per window whose rest waits
    std::vector<Window> m_lost;
    std::vector<Window> m_unseen;
    std::function<bool(Window)> m_stopped;
};

} // namespace corvane
