#pragma once
// What the command language uses of the on-screen buttons: the program's loaded windows in the
// order of its collection of loaded windows, each with its controls. A window is a button when
// it has the label AFF_B_NO (its caption is the button's number); B_ACTION is the visible
// button (Caption = text, BackColor), INP_B_TXT the stored button text, whose change handler
// relabels B_ACTION and the editor's list entry. The buttons' own work implements this; tests
// use tests/support/FakeButtonServices.h.
#include <string>

namespace corvane {

class ControlSet;

class ButtonServices {
public:
    virtual ~ButtonServices() = default;
    // Count of the program's loaded windows (positions 0..count-1).
    virtual int loadedWindowCount() = 0;
    // The controls of loaded window i; null when there is none at that position.
    virtual ControlSet* loadedWindow(int i) = 0;
    // Shows or hides loaded window i.
    virtual void setWindowVisible(int i, bool visible) = 0;
};

} // namespace corvane
