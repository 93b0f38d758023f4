#include "platform/x11/KeycodePool.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace corvane {

std::vector<int> KeycodePool::changedCells(const Slot& was, const Slot& now) {
    if (!was.bound())
        return {};
    if (was.holds != now.holds || was.holds == Slot::Holds::Key)
        return {cellOf(was.keycode, 0), cellOf(was.keycode, 1)};
    std::vector<int> cells;
    for (int level = 0; level < 2; ++level)
        if (was.sym[level] != now.sym[level])
            cells.push_back(cellOf(was.keycode, level));
    return cells;
}

std::optional<int> KeycodePool::levelIn(const Slot& s, const Borrow& b) {
    if (b.character && s.holds == Slot::Holds::Characters) {
        if (s.sym[0] == b.lo)
            return 0;
        if (s.sym[1] == b.lo)
            return 1;
    } else if (!b.character && s.holds == Slot::Holds::Key && s.sym[0] == b.lo && s.sym[1] == b.hi) {
        return 0;
    }
    return std::nullopt;
}

KeycodePool::Slot* KeycodePool::slotOf(int keycode) {
    for (Slot& s : m_slots)
        if (s.keycode == keycode)
            return &s;
    return nullptr;
}

KeycodePool::Place KeycodePool::placeOf(const Borrow& b) const {
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (auto level = levelIn(m_slots[i], b))
            return {static_cast<int>(i), *level};
    return {};
}

std::vector<KeycodePool::Borrow> KeycodePool::batchAhead(const std::vector<Borrow>& needs, std::size_t at,
                                                         const Borrow* first) const {
    std::vector<Borrow> batch;
    std::set<Borrow> seen;
    const size_t room = 2 * m_slots.size();
    size_t taken = 0;
    const auto add = [&](const Borrow& b) {
        if (seen.count(b))
            return true;
        const size_t cost = b.character ? 1 : 2;
        if (taken + cost > room)
            return false;
        taken += cost;
        seen.insert(b);
        batch.push_back(b);
        return true;
    };
    if (first && !add(*first))
        return batch;
    for (size_t i = at; i < needs.size(); ++i)
        if (!add(needs[i]))
            break;
    return batch;
}

bool KeycodePool::plan(const std::vector<Borrow>& batch, const std::function<PingBook::Holder(int cell)>& holder,
                       std::vector<Slot>& next) const {
    next = m_slots;
    const std::set<Borrow> keep(batch.begin(), batch.end());
    const auto kept = [&](const Slot& s, int level) {
        if (s.holds == Slot::Holds::Characters)
            return keep.count(Borrow{s.sym[level], s.sym[level], true}) > 0;
        if (s.holds == Slot::Holds::Key)
            return keep.count(Borrow{s.sym[0], s.sym[1], false}) > 0;
        return false;
    };
    struct Option {
        Slot content;
        int tier; // 0: a free second level, 1: an empty keycode, 2: a place taken over
    };
    const auto options = [&](const Slot& s, const Borrow& b) {
        std::vector<Option> found;
        Slot c = s;
        if (b.character) {
            c.holds = Slot::Holds::Characters;
            if (s.holds == Slot::Holds::Nothing) {
                c.sym[0] = c.sym[1] = b.lo;
                found.push_back({c, 1});
            } else if (s.holds == Slot::Holds::Key) {
                if (!kept(s, 0)) {
                    c.sym[0] = c.sym[1] = b.lo;
                    found.push_back({c, 2});
                }
            } else if (!s.ownSecondLevel()) {
                c.sym[1] = b.lo;
                found.push_back({c, 0});
            } else {
                for (int level = 0; level < 2; ++level)
                    if (!kept(s, level)) {
                        Slot other = s;
                        other.sym[level] = b.lo;
                        found.push_back({other, 2});
                    }
            }
        } else if (s.holds == Slot::Holds::Nothing || (!kept(s, 0) && !(s.ownSecondLevel() && kept(s, 1)))) {
            c.holds = Slot::Holds::Key;
            c.sym[0] = b.lo;
            c.sym[1] = b.hi;
            found.push_back({c, s.holds == Slot::Holds::Nothing ? 1 : 2});
        }
        return found;
    };
    for (size_t k = 0; k < batch.size(); ++k) {
        const Borrow& b = batch[k];
        if (std::any_of(next.begin(), next.end(), [&](const Slot& s) { return levelIn(s, b).has_value(); }))
            continue;
        std::optional<size_t> best;
        Slot bestContent;
        std::tuple<int, PingBook::Holder, TimePoint> bestScore;
        for (size_t i = 0; i < next.size(); ++i) {
            for (const Option& o : options(next[i], b)) {
                PingBook::Holder strongest = PingBook::Holder::Nobody;
                for (int cell : changedCells(m_slots[i], o.content))
                    strongest = std::max(strongest, holder(cell));
                const auto score = std::make_tuple(o.tier, strongest, next[i].lastUse);
                if (!best || score < bestScore) {
                    best = i;
                    bestScore = score;
                    bestContent = o.content;
                }
            }
        }
        if (!best) {
            if (k == 0)
                return false;
            continue;
        }
        next[*best] = bestContent;
    }
    return true;
}

} // namespace corvane
