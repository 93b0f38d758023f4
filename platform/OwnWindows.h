#pragma once
// The program's own windows (its forms: main window, button windows, keyboard window, editors,
// the mouse position window...), in the order they were loaded. The trackers skip them. Message
// and input boxes are not forms and are not listed.
#include "platform/WindowSystem.h"

#include <string>
#include <vector>

namespace corvane {

class OwnWindows {
public:
    struct Entry {
        WindowId id;
        std::string name; // the form's name, e.g. "F_MAIN"
    };

    // Adds a window (again: nothing changes); 0 is ignored.
    void add(WindowId id, std::string name);
    void remove(WindowId id);
    bool contains(WindowId id) const;
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

} // namespace corvane
