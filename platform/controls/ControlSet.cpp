/*
 * Owns a window's controls in a map keyed by name plus index, and keeps side indexes over the same
 * raw pointers: load order, per-name arrays sorted by index, and one shared group vector per
 * option-button array. The unique_ptrs in m_controls own every Control; the other containers only
 * point into them.
 */
#include "platform/controls/ControlSet.h"

#include <cstdio>
#include <cstdlib>

namespace corvane {

// Key form: "Text1" with -1 stays "Text1", while "Text1" with 3 becomes "Text1(3)", so an array
// element never clashes with a plain control of the same name.
std::string ControlSet::key(std::string_view name, int index) {
    std::string k(name);
    if (index >= 0) {
        k += '(';
        k += std::to_string(index);
        k += ')';
    }
    return k;
}

Control& ControlSet::add(std::string name, Control::Kind kind, int index) {
    const std::string k = key(name, index);
    auto it = m_controls.find(k);
    // A key already present returns the existing control unchanged, whatever kind was asked for.
    if (it != m_controls.end())
        return *it->second;
    auto c = std::make_unique<Control>(name, index, kind);
    Control* raw = c.get();
    m_controls.emplace(k, std::move(c));
    m_order.push_back(raw);
    if (index >= 0)
        m_arrays[name][index] = raw;
    if (index >= 0 && kind == Control::Kind::OptionButton) {
        auto& group = m_optionGroups[name];
        if (!group)
            group = std::make_unique<std::vector<Control*>>();
        group->push_back(raw);
        raw->setOptionGroup(group.get());
    }
    return *raw;
}

Control* ControlSet::find(std::string_view name, int index) const {
    auto it = m_controls.find(key(name, index));
    return it == m_controls.end() ? nullptr : it->second.get();
}

Control& ControlSet::get(std::string_view name, int index) const {
    Control* c = find(name, index);
    if (!c) {
        std::fprintf(stderr, "no control %s\n", key(name, index).c_str());
        std::abort();
    }
    return *c;
}

std::vector<Control*> ControlSet::array(std::string_view name) const {
    std::vector<Control*> out;
    auto it = m_arrays.find(name);
    if (it != m_arrays.end())
        for (auto& [i, c] : it->second)
            out.push_back(c);
    return out;
}

std::vector<Control*> ControlSet::all() const {
    return m_order;
}

} // namespace corvane
