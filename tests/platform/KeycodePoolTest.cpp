// Where the pool of spare keycodes puts what a text needs: two characters to a keycode, keys on a
// keycode of their own, batches chosen from the text ahead, and places nobody may still read
// before those another window holds.
#include "platform/x11/KeycodePool.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace corvane;

namespace {

using Borrow = KeycodePool::Borrow;
using Slot = KeycodePool::Slot;
using Holder = PingBook::Holder;

Borrow character(KeycodePool::Sym s) {
    return {s, s, true};
}

// A pool of n empty spare keycodes, from keycode 100 on.
KeycodePool poolOf(int n) {
    KeycodePool pool;
    for (int i = 0; i < n; ++i)
        pool.spares().push_back(Slot{100 + i});
    return pool;
}

Holder nobody(int) {
    return Holder::Nobody;
}

// Plans the batch the text needs from `at` on and takes the plan; how many keycodes changed.
int bindAhead(KeycodePool& pool, const std::vector<Borrow>& needs, size_t at,
              const std::function<Holder(int)>& holder = nobody) {
    const std::vector<Borrow> batch = pool.batchAhead(needs, at, &needs[at]);
    std::vector<Slot> next;
    EXPECT_TRUE(pool.plan(batch, holder, next));
    int changed = 0;
    for (size_t i = 0; i < next.size(); ++i)
        changed += next[i].sameContent(pool.spares()[i]) ? 0 : 1;
    pool.spares() = next;
    return changed;
}

// Types the text through the pool as the key synthesis does: at each character not bound, one
// batch from there on. The number of batches (keymap changes).
int batchesFor(KeycodePool& pool, const std::vector<Borrow>& needs) {
    int batches = 0;
    for (size_t at = 0; at < needs.size(); ++at) {
        if (pool.placeOf(needs[at]).found())
            continue;
        bindAhead(pool, needs, at);
        ++batches;
        EXPECT_TRUE(pool.placeOf(needs[at]).found()) << "the character needed now got no place";
    }
    return batches;
}

std::vector<Borrow> charactersOf(const std::vector<int>& codes) {
    std::vector<Borrow> needs;
    for (int c : codes)
        needs.push_back(character(static_cast<KeycodePool::Sym>(c)));
    return needs;
}

// n characters drawn from `distinct` (from 0xC0 on) in a fixed pseudo-random order.
std::vector<Borrow> drawn(int n, int distinct, unsigned seed) {
    std::vector<int> codes;
    while (static_cast<int>(codes.size()) < n) {
        seed = seed * 1103515245u + 12345u;
        codes.push_back(0xC0 + static_cast<int>((seed >> 16) % static_cast<unsigned>(distinct)));
    }
    return charactersOf(codes);
}

// Up to two characters per spare keycode bind in one batch, two to each keycode; a character alone
// stands on both levels.
TEST(KeycodePool, UpToTwoCharactersPerSpareKeycodeBindInOneBatch) {
    struct Case {
        int distinct;
        int keycodesUsed;
    };
    for (const Case c : {Case{1, 1}, Case{19, 10}, Case{38, 19}}) {
        SCOPED_TRACE(c.distinct);
        KeycodePool pool = poolOf(19);
        std::vector<int> codes;
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < c.distinct; ++i)
                codes.push_back(0xC0 + (i * 7 + round) % c.distinct);
        const std::vector<Borrow> needs = charactersOf(codes);
        EXPECT_EQ(batchesFor(pool, needs), 1);
        int used = 0;
        for (const Slot& s : pool.spares())
            used += s.bound() ? 1 : 0;
        EXPECT_EQ(used, c.keycodesUsed);
        for (const Slot& s : pool.spares())
            if (s.bound() && !s.ownSecondLevel()) {
                EXPECT_EQ(s.sym[0], s.sym[1]);
            }
        std::set<int> levels;
        for (const Borrow& b : needs)
            levels.insert(pool.placeOf(b).level);
        EXPECT_EQ(levels.size(), c.distinct > 1 ? 2u : 1u);
    }
}

// A longer text binds once per stretch of as many distinct characters as the spares hold:
// 1,000 characters drawn from 40 on 19 spare keycodes take a handful of batches, far below one
// per character or one per 19.
TEST(KeycodePool, ALongTextBindsOncePerStretchOfTheTextAhead) {
    KeycodePool pool = poolOf(19);
    const int batches = batchesFor(pool, drawn(1000, 40, 2024));
    EXPECT_LE(batches, 40);
    RecordProperty("batches", batches);
}

// A key with a pair of symbols of its own takes a keycode to itself and keeps its pair, and counts
// as two characters in a batch: two keys and three characters do not fit three keycodes at once.
TEST(KeycodePool, AKeyTakesAKeycodeOfItsOwn) {
    KeycodePool pool = poolOf(3);
    const Borrow f13{0xFFCA, 0xFFCA, false};
    const Borrow letter{'q', 'Q', false};
    const std::vector<Borrow> needs = {character(0xC0), f13, character(0xC1), letter, character(0xC2)};
    EXPECT_EQ(pool.batchAhead(needs, 0, nullptr).size(), 4u);
    EXPECT_EQ(batchesFor(pool, needs), 2);
    for (const Borrow& b : {f13, letter}) {
        const KeycodePool::Place p = pool.placeOf(b);
        ASSERT_TRUE(p.found());
        const Slot& s = pool.spares()[static_cast<size_t>(p.slot)];
        EXPECT_EQ(s.holds, Slot::Holds::Key);
        EXPECT_EQ(s.sym[0], b.lo);
        EXPECT_EQ(s.sym[1], b.hi);
    }
    KeycodePool two = poolOf(2);
    EXPECT_EQ(batchesFor(two, {f13, character(0xC0), character(0xC1)}), 1);
    EXPECT_EQ(two.placeOf(character(0xC0)).slot, two.placeOf(character(0xC1)).slot);
    EXPECT_NE(two.placeOf(character(0xC0)).slot, two.placeOf(f13).slot);
}

// When every place is taken, the character needed now goes where nobody may still read keys,
// else where only its own window or a gap holds them, and where another window holds them only
// when nothing else is left; among equals, the least recently used.
TEST(KeycodePool, APlaceAnotherWindowHoldsIsTakenLast) {
    KeycodePool pool = poolOf(3);
    const std::vector<Borrow> first = charactersOf({0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5});
    ASSERT_EQ(batchesFor(pool, first), 1);
    struct Case {
        const char* name;
        std::map<int, Holder> holders; // by the symbol on the cell
        int expectedTakenOver;         // the symbol whose place the new character takes
    };
    const auto cellOfSym = [&](int sym) {
        const KeycodePool::Place p = pool.placeOf(character(static_cast<KeycodePool::Sym>(sym)));
        return KeycodePool::cellOf(pool.spares()[static_cast<size_t>(p.slot)].keycode, p.level);
    };
    const Case cases[] = {
        {"one free",
         {{0xC0, Holder::Other},
          {0xC1, Holder::Other},
          {0xC2, Holder::Own},
          {0xC3, Holder::Nobody},
          {0xC4, Holder::Gap},
          {0xC5, Holder::Other}},
         0xC3},
        {"its own before another's",
         {{0xC0, Holder::Other},
          {0xC1, Holder::Other},
          {0xC2, Holder::Other},
          {0xC3, Holder::Other},
          {0xC4, Holder::Own},
          {0xC5, Holder::Other}},
         0xC4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, Holder> byCell;
        for (const auto& [sym, h] : c.holders)
            byCell[cellOfSym(sym)] = h;
        std::vector<Slot> next;
        ASSERT_TRUE(pool.plan(
            {character(0xD0)}, [&](int cell) { return byCell.count(cell) ? byCell[cell] : Holder::Nobody; }, next));
        std::set<KeycodePool::Sym> gone;
        for (size_t i = 0; i < next.size(); ++i)
            for (int level = 0; level < 2; ++level)
                if (next[i].sym[level] != pool.spares()[i].sym[level])
                    gone.insert(pool.spares()[i].sym[level]);
        EXPECT_EQ(gone, std::set<KeycodePool::Sym>{static_cast<KeycodePool::Sym>(c.expectedTakenOver)});
    }
}

// A change of a keycode's content changes only the cells whose symbol changes, both for a key.
TEST(KeycodePool, OnlyTheCellsWhoseSymbolChangesChange) {
    Slot one{100, Slot::Holds::Characters, {0xC0, 0xC0}};
    Slot two = one;
    two.sym[1] = 0xC1;
    EXPECT_EQ(KeycodePool::changedCells(one, two), std::vector<int>{KeycodePool::cellOf(100, 1)});
    Slot key{100, Slot::Holds::Key, {'q', 'Q'}};
    EXPECT_EQ(KeycodePool::changedCells(key, one),
              (std::vector<int>{KeycodePool::cellOf(100, 0), KeycodePool::cellOf(100, 1)}));
    EXPECT_TRUE(KeycodePool::changedCells(Slot{100}, one).empty());
}

} // namespace
