#pragma once
// A stand-in for the auxiliary windows that repeat a main-window panel (the debugger window,
// the data-filtering window): its own controls, its enabled state and focus, and its showing.
#include "platform/controls/ControlSet.h"
#include "tools/PanelMirror.h"

#include <string>

namespace corvane::test {

class FakePanelMirror : public PanelMirror {
public:
    ControlSet own;
    int shown = 0;
    bool enabled = true;
    std::string focused;

    void showOnTop() override { ++shown; }
    ControlSet& controls() override { return own; }
    void setEnabled(bool on) override { enabled = on; }
    void setFocus(const std::string& control) override { focused = control; }
};

} // namespace corvane::test
