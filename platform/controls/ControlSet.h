#pragma once
// The controls of one window, found by name and index (an index of -1 = not an array), as the
// skins, the configuration store and the other subsystems reach them.
#include "platform/controls/Control.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

class ControlSet {
public:
    ControlSet() = default;
    ControlSet(const ControlSet&) = delete;
    ControlSet& operator=(const ControlSet&) = delete;
    virtual ~ControlSet() = default;

    Control& add(std::string name, Control::Kind kind, int index = -1);
    // Null when no such control exists.
    Control* find(std::string_view name, int index = -1) const;
    // The control; a missing one is a programming error (it aborts with the name).
    Control& get(std::string_view name, int index = -1) const;
    // Elements of a control array in index order.
    std::vector<Control*> array(std::string_view name) const;
    std::vector<Control*> all() const;

    // Shorthands for the common reads and writes.
    const std::string& text(std::string_view name, int index = -1) const { return get(name, index).text(); }
    void setText(std::string_view name, std::string value, int index = -1) {
        get(name, index).setText(std::move(value));
    }
    int value(std::string_view name, int index = -1) const { return get(name, index).value(); }
    void setValue(std::string_view name, int value, int index = -1) { get(name, index).setValue(value); }

private:
    static std::string key(std::string_view name, int index);
    std::unordered_map<std::string, std::unique_ptr<Control>> m_controls;
    std::map<std::string, std::map<int, Control*>, std::less<>> m_arrays;
    std::map<std::string, std::unique_ptr<std::vector<Control*>>, std::less<>> m_optionGroups;
    std::vector<Control*> m_order;
};

} // namespace corvane
