#pragma once
// The program's own windows (its forms: main window, button windows, keyboard window, editors,
// the mouse position window...), in the order they were loaded. The trackers skip them. Message
// and input boxes are not forms and are not listed; ofThisProcess() knows them all.
//
// The prompts of "{INPUT_BOX[" are the one kind of the program's windows that a device may answer
// (a scanner asked for a lot number): while the count that promptsOpen gives is above the
// prompts seen, the next window shown is such a prompt, until it is hidden.
#include "platform/WindowSystem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace corvane {

class OwnWindows {
public:
    struct Entry {
        WindowId id;      // 0 while the form has no window on the screen yet
        std::string name; // the form's name, e.g. "F_MAIN"
    };

    OwnWindows();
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
    // Any window of this process that is on the screen: forms, message and input boxes, file,
    // colour and font dialogs.
    static bool ofThisProcess(WindowId id);

    // promptsOpen: how many prompts of "{INPUT_BOX[" are open now (empty: none ever is).
    void watchPrompts(std::function<int()> promptsOpen);
    // Whether the window is the prompt of an open "{INPUT_BOX[".
    bool typablePrompt(WindowId id) const;

private:
    class Tracker;
    friend class Tracker;
    class PromptWatch;
    std::vector<Entry> m_entries;
    std::vector<Tracker*> m_trackers;
    std::unique_ptr<PromptWatch> m_prompts;
};

} // namespace corvane
