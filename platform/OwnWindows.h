#pragma once
// The program's own windows (its forms: main window, button windows, keyboard window, editors,
// the mouse position window...), in the order they were loaded. The trackers skip them. Message
// and input boxes are not forms and are not listed.
#include "platform/WindowSystem.h"

#include <string>
#include <vector>

class QWidget;

namespace corvane {

class OwnWindows {
public:
    struct Entry {
        WindowId id; // 0 while the form has no window on the screen yet
        std::string name; // the form's name, e.g. "F_MAIN"
    };

    OwnWindows() = default;
    OwnWindows(const OwnWindows&) = delete;
    OwnWindows& operator=(const OwnWindows&) = delete;
    ~OwnWindows();

    // Adds a window (again: nothing changes); 0 is ignored.
    void add(WindowId id, std::string name);
    void remove(WindowId id);
    // Lists a form from now on, with the id of its window once it has one (without creating it
    // early), until the widget is destroyed.
    void track(QWidget* form, std::string name);
    bool contains(WindowId id) const;
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    class Tracker;
    friend class Tracker;
    std::vector<Entry> m_entries;
    std::vector<Tracker*> m_trackers;
};

} // namespace corvane
