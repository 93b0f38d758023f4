// The ping book's rules for borrowed keycodes, on a fake clock with the pings and answers played
// by hand: who may still read keys on a keycode, what a change of it waits for, and when a window
// that is gone or does not answer stops holding it.
#include "platform/x11/PingBook.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

constexpr PingBook::Window kA = 0x100001; // the window typed into first
constexpr PingBook::Window kB = 0x200001; // another window
constexpr int kCell = 42;

class PingBookTest : public testing::Test {
protected:
    PingBook::TimePoint now{std::chrono::hours(1)};
    std::vector<std::pair<long, PingBook::Window>> sent; // token, client
    PingBook book{[this] { return now; },
                  [this](PingBook::Window w) {
                      sent.emplace_back(1000 + static_cast<long>(sent.size()), w);
                      return sent.back().first;
                  }};

    // The token of the last ping sent to the client (0: none).
    long lastPingTo(PingBook::Window w) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->second == w)
                return it->first;
        return 0;
    }
    void answerLast(PingBook::Window w) { ASSERT_TRUE(book.answer(lastPingTo(w), w)); }
};

// A client that answers pings holds the cell until it answers one sent after its key there; an
// answer to a ping sent before the key, or one carrying another client's window, proves nothing.
TEST_F(PingBookTest, AClaimGoesWithAnAnswerToAPingSentAfterTheKey) {
    book.ping(kA); // a ping out before the key (the pace's)
    now += 5ms;
    book.used(kCell, kA, true);
    now += 1ms;
    auto wait = book.changeWaits(kCell, kA, true);
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->why, HeldFor::Answer);
    ASSERT_EQ(sent.size(), 2u) << "a ping after the key goes out";
    EXPECT_FALSE(book.answer(sent[1].first, kB)) << "the same number from another window";
    EXPECT_TRUE(book.answer(sent[0].first, kA));
    EXPECT_TRUE(book.changeWaits(kCell, kA, true)) << "answered a ping sent before the key";
    EXPECT_TRUE(book.out(sent[1].first));
    now += 3ms;
    answerLast(kA);
    EXPECT_FALSE(book.changeWaits(kCell, kA, true));
    EXPECT_FALSE(book.claimed(kCell));
}

// An answer shows the client has handled everything sent before its ping: earlier pings count
// answered, so a client that answers is never taken for silent because of an old ping.
TEST_F(PingBookTest, AnAnswerAnswersTheClientsEarlierPingsToo) {
    const long first = book.ping(kA);
    now += 2s;
    book.ping(kA);
    EXPECT_TRUE(book.silentFor(kA, 2s));
    answerLast(kA);
    EXPECT_FALSE(book.out(first));
    EXPECT_FALSE(book.unansweredSince(kA));
}

// A window without pings holds the cell for the gap after its last key there, whoever needs it.
TEST_F(PingBookTest, AWindowWithoutPingsHoldsTheCellForTheGap) {
    book.used(kCell, kA, false);
    for (PingBook::Window forWindow : {kA, kB, PingBook::Window{0}}) {
        auto wait = book.changeWaits(kCell, forWindow, true);
        ASSERT_TRUE(wait);
        EXPECT_EQ(wait->why, HeldFor::Gap);
        EXPECT_EQ(wait->until, now + PingBook::kReuseGap);
    }
    EXPECT_TRUE(sent.empty()) << "a window without pings is not pinged";
    now += PingBook::kReuseGap;
    EXPECT_FALSE(book.changeWaits(kCell, kB, true));
}

// A window that is destroyed holds nothing from that moment: its cells are free at once, its own
// rest's hold goes, and a rest that waited for it may go.
TEST_F(PingBookTest, ADestroyedWindowFreesItsCellsAtOnce) {
    book.used(kCell, kA, true);
    book.used(kCell + 1, kA, true);
    const auto wait = book.changeWaits(kCell, kB, true);
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->why, HeldFor::PinnedByOther);
    book.hold(kB, *wait);
    book.hold(kA, PingBook::Wait{HeldFor::Answer, kA, now, {}});
    EXPECT_FALSE(book.mayGo(kB));
    EXPECT_TRUE(book.knows(kA));

    EXPECT_TRUE(book.gone(kA)) << "B's rest waited for it";
    EXPECT_FALSE(book.knows(kA));
    EXPECT_TRUE(book.mayGo(kB));
    EXPECT_FALSE(book.holdReason(kA));
    EXPECT_FALSE(book.changeWaits(kCell, kB, true));
    EXPECT_FALSE(book.changeWaits(kCell + 1, 0, false));
    EXPECT_TRUE(book.takeLost().empty()) << "nobody reads its keys: nothing to tell";
}

// A window that leaves a ping unanswered for the bound loses its claim only when another window's
// line needs the cell (or the cell goes back at rest: no window), and only once nothing else holds
// the cell; it is told once. Its own line waits for it however long.
TEST_F(PingBookTest, ASilentWindowLosesItsClaimOnlyWhenAnotherNeedsTheCell) {
    struct Case {
        const char* name;
        PingBook::Window forWindow;
        bool takeOver;
        std::chrono::seconds silent;
        bool free;
        HeldFor why; // when not free
    };
    const Case cases[] = {
        {"another window before the bound", kB, true, 29s, false, HeldFor::PinnedByOther},
        {"another window at the bound", kB, true, 30s, true, {}},
        {"at rest at the bound", 0, true, 30s, true, {}},
        {"at rest before the bound", 0, true, 29s, false, HeldFor::PinnedByOther},
        {"its own line, long past the bound", kA, true, 300s, false, HeldFor::SilentTarget},
        {"its own line, within a second", kA, true, 0s, false, HeldFor::Answer},
        {"only asking, past the bound", kB, false, 60s, false, HeldFor::PinnedByOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PingBook::TimePoint t{std::chrono::hours(2)};
        PingBook one([&] { return t; }, [n = 0L](PingBook::Window) mutable { return ++n; });
        one.used(kCell, kA, true);
        ASSERT_TRUE(one.changeWaits(kCell, kB, false)); // the ping that stays unanswered
        t += c.silent;
        const auto wait = one.changeWaits(kCell, c.forWindow, c.takeOver);
        EXPECT_EQ(!wait, c.free);
        if (wait) {
            EXPECT_EQ(wait->why, c.why);
        }
        const std::vector<PingBook::Window> lost = one.takeLost();
        EXPECT_EQ(lost, c.free ? std::vector<PingBook::Window>{kA} : std::vector<PingBook::Window>{});
        EXPECT_TRUE(one.takeLost().empty()) << "told once";
    }
}

// A silent window's claim is not taken while another claim on the cell still holds it: the cell
// does not change yet, so nothing is told.
TEST_F(PingBookTest, ASilentClaimStaysWhileAnotherStillHoldsTheCell) {
    book.used(kCell, kA, true);
    ASSERT_TRUE(book.changeWaits(kCell, kB, true));
    now += 31s;
    book.used(kCell, kB, true); // B typed there too, not read yet
    now += 1ms;
    const auto wait = book.changeWaits(kCell, 0, true);
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->client, kB);
    EXPECT_TRUE(book.takeLost().empty());
    now += 2ms;
    answerLast(kB);
    EXPECT_FALSE(book.changeWaits(kCell, 0, true));
    EXPECT_EQ(book.takeLost(), std::vector<PingBook::Window>{kA});
}

// The give-back at rest (no window) ends: an answering window frees its cells with its answer, a
// stopped one at the bound, and a gone one at once; only the stopped one is told.
TEST_F(PingBookTest, TheGiveBackAtRestIsBounded) {
    constexpr PingBook::Window kC = 0x300001;
    const PingBook::TimePoint start = now;
    book.used(1, kA, true); // answers
    book.used(2, kB, true); // stopped
    book.used(3, kC, true); // destroyed
    now += 1ms;
    for (int cell : {1, 2, 3})
        EXPECT_TRUE(book.changeWaits(cell, 0, true));
    answerLast(kA);
    book.gone(kC);
    EXPECT_FALSE(book.changeWaits(1, 0, true));
    EXPECT_FALSE(book.changeWaits(3, 0, true));
    int looks = 0;
    while (book.changeWaits(2, 0, true)) {
        now += 250ms;
        ASSERT_LT(++looks, 1000) << "retried for ever";
    }
    EXPECT_GE(now - start, PingBook::kClaimBound);
    EXPECT_EQ(book.takeLost(), std::vector<PingBook::Window>{kB});
}

// A rest's hold: it may go once what it waits for came; an answer of its own window becomes a
// silent target after a second; another window's claim counts as come at the bound (the next try
// takes it over); a window whose line is given up lets what waited for it go, and says whether it
// still held keys unread.
TEST_F(PingBookTest, AHoldGoesWhenWhatItWaitsForHasCome) {
    book.used(kCell, kA, true);
    const auto own = book.changeWaits(kCell, kA, true);
    ASSERT_TRUE(own);
    book.hold(kA, *own);
    EXPECT_EQ(book.holdReason(kA), HeldFor::Answer);
    now += PingBook::kSilentAfter;
    EXPECT_EQ(book.holdReason(kA), HeldFor::SilentTarget);
    EXPECT_FALSE(book.mayGo(kA));
    EXPECT_TRUE(book.holdWaitsFor(kA));

    const auto pinned = book.changeWaits(kCell, kB, true);
    ASSERT_TRUE(pinned);
    EXPECT_FALSE(book.restAwaitsKeycodes(1h)) << "A's own rest waits for its answer, not for keycodes";
    book.hold(kB, *pinned);
    EXPECT_EQ(book.holdReason(kB), HeldFor::PinnedByOther);
    EXPECT_TRUE(book.restAwaitsKeycodes(1s)) << "B's rest will take A's keycodes: not to be given back meanwhile";
    now += PingBook::kClaimBound;
    EXPECT_FALSE(book.restAwaitsKeycodes(PingBook::kClaimBound - 1s))
        << "a hold that old no longer stops the give-back";
    EXPECT_TRUE(book.mayGo(kB)) << "A has been silent for the bound";
    EXPECT_FALSE(book.mayGo(kA)) << "its own window waits however long";

    book.hold(kB, *pinned);
    EXPECT_TRUE(book.release(kA));
    EXPECT_TRUE(book.mayGo(kB));
    EXPECT_TRUE(book.mayGo(kA));
    EXPECT_FALSE(book.release(kA)) << "nothing left to give up";

    book.hold(kB, PingBook::Wait{HeldFor::Gap, 0, {}, now + 200ms});
    EXPECT_FALSE(book.mayGo(kB));
    now += 200ms - PingBook::kShortGap;
    EXPECT_TRUE(book.mayGo(kB));
}

// Who holds a cell, asked without pinging anyone: the choice of which keycode to rebind prefers
// one nobody holds, then one the target itself or a gap holds, and another window's last.
TEST_F(PingBookTest, TheHolderOfACellIsToldWithoutAsking) {
    book.used(1, kA, true);
    book.used(2, kB, true);
    book.used(3, kB, false);
    EXPECT_EQ(book.holder(1, kA), PingBook::Holder::Own);
    EXPECT_EQ(book.holder(2, kA), PingBook::Holder::Other);
    EXPECT_EQ(book.holder(3, kA), PingBook::Holder::Gap);
    EXPECT_EQ(book.holder(4, kA), PingBook::Holder::Nobody);
    EXPECT_TRUE(sent.empty());
    now += PingBook::kReuseGap;
    EXPECT_EQ(book.holder(3, kA), PingBook::Holder::Nobody);
}

// A client that never answers keeps no more than a few pings out, the oldest among them (since
// when it is silent).
TEST_F(PingBookTest, ASilentClientKeepsAFewPingsAndItsOldest) {
    const long first = book.ping(kA);
    for (int i = 0; i < 50; ++i) {
        now += 10ms;
        book.ping(kA);
    }
    int out = 0;
    for (const auto& [token, client] : sent)
        out += book.out(token) ? 1 : 0;
    EXPECT_LE(out, static_cast<int>(PingBook::kPingsPerClient));
    EXPECT_TRUE(book.out(first));
    EXPECT_TRUE(book.out(sent.back().first));
}

// Who may still hold keys unread on a cell (a change made by another program strands them): a
// window that answers pings until it has answered one sent after its key there, one without pings
// within its gap, nobody once the claims are read.
TEST_F(PingBookTest, TheWindowsThatMayStillHoldKeysUnreadOnACell) {
    struct Case {
        const char* name;
        bool pingable;
        bool answered;
        std::chrono::milliseconds after;
        bool unread;
    } cases[] = {
        {"answers pings, not answered yet", true, false, 0ms, true},
        {"answers pings, silent for a minute", true, false, 60000ms, true},
        {"answers pings, answered after the key", true, true, 0ms, false},
        {"no pings, within its gap", false, false, 100ms, true},
        {"no pings, past its gap", false, false, PingBook::kReuseGap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book.gone(kA);
        book.clear(kCell);
        book.used(kCell, kA, c.pingable);
        if (c.pingable) {
            now += 1ms;
            book.ping(kA);
            if (c.answered)
                answerLast(kA);
        }
        now += c.after;
        EXPECT_EQ(book.unreadOn(kCell), c.unread ? std::vector<PingBook::Window>{kA} : std::vector<PingBook::Window>{});
        EXPECT_TRUE(book.unreadOn(kCell + 1).empty()) << "a cell nobody was sent keys on";
    }
}

} // namespace

// A window without pings whose process is stopped reads nothing until it runs again: past its gap
// its cell keeps its meaning while it is stopped, at most the claim's bound after its key; when its
// claim goes (its gap passed while it runs, or the bound), the window is noted once as one whose
// reading could not be seen, and a switch by another program finds it on the cell however long ago
// its key went.
TEST_F(PingBookTest, AStoppedWindowWithoutPingsKeepsItsCellUntilItRunsOrTheBound) {
    bool stopped = true;
    book.setStoppedTest([&](PingBook::Window w) { return w == kA && stopped; });
    book.used(kCell, kA, false);
    book.used(kCell + 1, kA, false);
    now += PingBook::kReuseGap + 1ms;
    EXPECT_EQ(book.unseenOn(kCell), std::vector<PingBook::Window>{kA});
    auto wait = book.changeWaits(kCell, kB, true);
    ASSERT_TRUE(wait) << "rebound while its window is stopped";
    EXPECT_EQ(wait->why, HeldFor::Gap);
    EXPECT_EQ(book.holder(kCell, kB), PingBook::Holder::Gap);
    EXPECT_EQ(book.unreadOn(kCell), std::vector<PingBook::Window>{kA});
    EXPECT_TRUE(book.takeUnseen().empty());
    stopped = false;
    EXPECT_FALSE(book.changeWaits(kCell, kB, true)) << "it runs again: its gap has passed";
    EXPECT_EQ(book.takeUnseen(), std::vector<PingBook::Window>{kA});
    stopped = true;
    now += PingBook::kClaimBound;
    EXPECT_FALSE(book.changeWaits(kCell + 1, kB, true)) << "stopped past the bound";
    EXPECT_EQ(book.takeUnseen(), std::vector<PingBook::Window>{kA});
    EXPECT_TRUE(book.takeUnseen().empty()) << "noted once";
}
