#pragma once
// What a panel of the main window uses of the auxiliary window that repeats it while open (the
// debugger window F_DEBUG, the data-filtering window F_DATA_FILTERING): the panel's handlers
// change the main window's controls first and then the same-named controls of that window.
#include <string>

namespace corvane {

class ControlSet;

class PanelMirror {
public:
    virtual ~PanelMirror() = default;
    // Loads the window when needed (its load copies the panel and marks it open) and shows it
    // on top of the others without blocking the main window.
    virtual void showOnTop() = 0;
    // The window's own controls, named as the main window's.
    virtual ControlSet& controls() = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setFocus(const std::string& control) = 0;
};

} // namespace corvane
