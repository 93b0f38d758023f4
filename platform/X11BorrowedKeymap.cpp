#include "platform/X11BorrowedKeymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <memory>

namespace corvane {

X11BorrowedKeymap::X11BorrowedKeymap(Display* d) : m_display(d) {}

X11BorrowedKeymap::~X11BorrowedKeymap() {
    std::vector<int> bound;
    for (const auto& [keycode, sym] : m_bound)
        bound.push_back(keycode);
    for (int keycode : bound)
        giveBack(keycode);
    apply();
}

void X11BorrowedKeymap::bind(int keycode, unsigned long lo, unsigned long hi) {
    m_pending[keycode] = Change{true, lo, hi};
}

void X11BorrowedKeymap::giveBack(int keycode) {
    if (m_bound.count(keycode) || m_pending.count(keycode))
        m_pending[keycode] = Change{false, NoSymbol, NoSymbol};
}

bool X11BorrowedKeymap::apply() {
    if (m_pending.empty())
        return false;
    if (!applyThroughXkb())
        applyThroughCoreRequests();
    m_pending.clear();
    return true;
}

bool X11BorrowedKeymap::applyThroughXkb() {
    const int first = m_pending.begin()->first;
    const int count = m_pending.rbegin()->first - first + 1;
    // The key types (for the width of a key's type) and every key's symbols; the range is sent
    // back.
    std::unique_ptr<XkbDescRec, void (*)(XkbDescPtr)> xkb(
        XkbGetMap(m_display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd),
        [](XkbDescPtr x) { XkbFreeKeyboard(x, 0, True); });
    if (!xkb || !xkb->map || !xkb->map->key_sym_map || first < xkb->min_key_code ||
        first + count - 1 > xkb->max_key_code)
        return false;

    // Gives the key these groups, each of the type with that index, and its symbols (levels of
    // one group follow each other, `stride` apart from group to group in `syms`).
    const auto setKey = [&](int keycode, int groups, const unsigned char* types, const KeySym* syms, int stride) {
        int width = 0;
        for (int g = 0; g < groups; ++g)
            width = std::max<int>(width, xkb->map->types[types[g]].num_levels);
        // Sized before the key's width changes: the resize reads the present size from it.
        KeySym* out = XkbResizeKeySyms(xkb.get(), keycode, groups * width);
        if (groups * width > 0 && !out)
            return false;
        XkbSymMapRec& key = xkb->map->key_sym_map[keycode];
        std::copy(types, types + XkbNumKbdGroups, key.kt_index);
        key.group_info = static_cast<unsigned char>(XkbSetNumGroups(key.group_info, groups));
        key.width = static_cast<unsigned char>(width);
        std::fill(out, out + groups * width, NoSymbol);
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < std::min(width, stride); ++l)
                out[g * width + l] = syms[g * stride + l];
        return true;
    };

    bool changed = false;
    for (const auto& [keycode, change] : m_pending) {
        XkbSymMapRec& key = xkb->map->key_sym_map[keycode];
        const int held = XkbKeyNumSyms(xkb.get(), keycode);
        const KeySym* syms = XkbKeySymsPtr(xkb.get(), keycode);
        auto bound = m_bound.find(keycode);
        // Someone else (setxkbmap...) has filled the keycode since it was bound: left as it is.
        if (bound != m_bound.end() && (held == 0 || syms[0] != bound->second)) {
            m_bound.erase(bound);
            m_originals.erase(keycode);
            bound = m_bound.end();
            if (!change.bind)
                continue;
        }
        if (change.bind) {
            if (bound == m_bound.end()) {
                Original o{};
                std::copy(key.kt_index, key.kt_index + XkbNumKbdGroups, o.types);
                o.groupInfo = key.group_info;
                o.width = key.width;
                o.syms.assign(syms, syms + held);
                m_originals[keycode] = std::move(o);
            }
            // The key type a core request would give this pair (one group, two levels, or
            // alphabetic for a letter and its capital, keypad for a keypad key).
            KeySym core[2] = {change.lo, change.hi};
            int types[XkbNumKbdGroups] = {};
            KeySym xkbSyms[XkbMaxSymsPerKey] = {};
            const int groups = XkbKeyTypesForCoreSymbols(xkb.get(), 2, core, 0, types, xkbSyms);
            unsigned char typeIndex[XkbNumKbdGroups] = {};
            for (int g = 0; g < XkbNumKbdGroups; ++g)
                typeIndex[g] = static_cast<unsigned char>(g < groups ? types[g] : XkbOneLevelIndex);
            if (!setKey(keycode, groups, typeIndex, xkbSyms, 2))
                return false;
            m_bound[keycode] = change.lo;
        } else if (bound != m_bound.end()) {
            // As it was, symbols and all (sized while the key still has the bound width).
            const Original& o = m_originals[keycode];
            KeySym* out = XkbResizeKeySyms(xkb.get(), keycode, static_cast<int>(o.syms.size()));
            if (!o.syms.empty() && !out)
                return false;
            std::copy(o.types, o.types + XkbNumKbdGroups, key.kt_index);
            key.group_info = o.groupInfo;
            key.width = o.width;
            std::copy(o.syms.begin(), o.syms.end(), out);
            m_bound.erase(keycode);
            m_originals.erase(keycode);
        } else {
            continue;
        }
        changed = true;
    }
    if (!changed)
        return true;
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<KeyCode>(first);
    changes.num_key_syms = static_cast<unsigned char>(count);
    return XkbChangeMap(m_display, xkb.get(), &changes);
}

// Without XKB: one core request per keycode.
void X11BorrowedKeymap::applyThroughCoreRequests() {
    for (const auto& [keycode, change] : m_pending) {
        KeySym syms[2] = {change.lo, change.hi};
        XChangeKeyboardMapping(m_display, keycode, 2, syms, 1);
        if (change.bind)
            m_bound[keycode] = change.lo;
        else
            m_bound.erase(keycode);
    }
    m_originals.clear();
}

} // namespace corvane
