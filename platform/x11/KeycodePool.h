#pragma once
// The spare keycodes that key synthesis borrows for what the keymap lacks, and what each carries:
// nothing (as the keymap has it), one or two characters (the key type TWO_LEVEL, the second with
// Shift; a character alone stands on both levels, so a Shift that the text holds does not change
// it), or a key with a pair of symbols of its own (a letter and its capital, a named key) on a
// keycode to itself.
//
// The pool plans where what a text needs goes: each batch is chosen from the text ahead, as much as
// the spares hold (a character takes one level, a key a keycode), so a text of up to two
// characters per spare keycode is bound in one keymap change, and a longer one in as few as its
// stretches. No X here: symbols are keysym numbers, and who may still read keys on a keycode is
// asked of the caller (the ping book), so the plans can be tested alone.
#include "platform/x11/PingBook.h"

#include <chrono>
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace corvane {

class KeycodePool {
public:
    using Sym = unsigned long; // a keysym; 0: none
    using TimePoint = std::chrono::steady_clock::time_point;

    // What a borrowed keycode is bound for: a character (one level of a keycode it may share with
    // another character), or a key with its pair (a keycode to itself).
    struct Borrow {
        Sym lo = 0;
        Sym hi = 0;
        bool character = false;
        auto operator<=>(const Borrow&) const = default;
    };

    struct Slot {
        enum class Holds { Nothing, Characters, Key };
        int keycode = 0;
        Holds holds = Holds::Nothing;
        Sym sym[2] = {0, 0}; // at the first and second level
        TimePoint lastUse{};
        bool bound() const { return holds != Holds::Nothing; }
        bool sameContent(const Slot& o) const { return holds == o.holds && sym[0] == o.sym[0] && sym[1] == o.sym[1]; }
        // Whether the second level carries a character of its own.
        bool ownSecondLevel() const { return holds == Holds::Characters && sym[1] != sym[0]; }
    };

    // Where a borrow is bound: the index of its slot (-1: nowhere) and the level its key is read at
    // (a character on the second level is typed with Shift).
    struct Place {
        int slot = -1;
        int level = 0;
        bool found() const { return slot >= 0; }
    };

    // The places a key on a keycode is read from, one per level: what claims on it name.
    static int cellOf(int keycode, int level) { return keycode * 2 + level; }
    // The cells whose meaning a change of a keycode's content changes (an empty keycode holds no
    // keys anyone may still read: claims go with a keycode given back).
    static std::vector<int> changedCells(const Slot& was, const Slot& now);
    // The level the slot carries the borrow at, if it does.
    static std::optional<int> levelIn(const Slot& s, const Borrow& b);

    std::vector<Slot>& spares() { return m_slots; }
    const std::vector<Slot>& spares() const { return m_slots; }
    Slot* slotOf(int keycode);
    Place placeOf(const Borrow& b) const;

    // The borrows needed from position `at` of needs on (the one needed now first, when given), in
    // order of use, as many as the spares hold.
    std::vector<Borrow> batchAhead(const std::vector<Borrow>& needs, std::size_t at, const Borrow* first) const;

    // Where each borrow of the batch goes (the first is the one needed now): what is bound already
    // stays; a character takes a free second level (beside a character alone), else an empty
    // keycode, else the place of something the batch does not need; a key takes a keycode with
    // nothing of the batch on it. Among places to take over, one nobody may still read comes
    // first, then one only a gap or the target itself holds, then one another window holds (so a
    // line does not wait on another window while a place of its own would do); the least recently
    // used first. next gets the slots as they would be; false when the first finds no place.
    bool plan(const std::vector<Borrow>& batch, const std::function<PingBook::Holder(int cell)>& holder,
              std::vector<Slot>& next) const;

private:
    std::vector<Slot> m_slots;
};

} // namespace corvane
