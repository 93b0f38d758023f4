#pragma once
// The field writer on the WindowSystem: lists the desktop's top-level windows in the hidden list
// LST_ACT_WIN of the main window (one row "<id>,<title>" each, commas of the title made blanks),
// takes the first row that contains the title and writes or presses through the window's
// accessibility.
#include "keys/FieldWriter.h"
#include "platform/WindowSystem.h"

namespace corvane {

class ControlSet;

class WindowFieldWriter : public FieldWriter {
public:
    // main: F_MAIN's controls (LST_ACT_WIN; without it the rows are only kept here).
    WindowFieldWriter(ControlSet& main, WindowSystem& windows);

    bool writeField(const std::string& title, int n, const std::string& text) override;
    bool clickButton(const std::string& title, int n) override;

    // The window the title names (0: none), after refilling LST_ACT_WIN.
    WindowId findWindow(const std::string& title);

private:
    ControlSet& m_main;
    WindowSystem& m_windows;
};

} // namespace corvane
