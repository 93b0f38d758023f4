#include "app/MainControls.h"

namespace corvane {

namespace {

using K = Control::Kind;

struct Design {
    const char* name;
    int index;
    K kind;
    const char* text = "";
    int value = 0;
    const char* tag = "";
    bool visible = true;
    const char* toolTip = "";
};

// Design values of F_MAIN's controls, grouped by the part of the program that reads them.
const Design kDesign[] = {
    // Debug log and debugger panel.
    {"LST_DEBUG", -1, K::ListBox, "", 0, "", true, "DEBUG SCREEN Double Click to Clear"},
    {"SW_DEBUG_DISPLAY", 0, K::OptionButton, "DEC", Control::True},
    {"SW_DEBUG_DISPLAY", 1, K::OptionButton, "HEX", Control::False},
};

} // namespace

MainControls::MainControls() {
    for (const Design& d : kDesign) {
        Control& c = add(d.name, d.kind, d.index);
        c.setText(d.text);
        c.setValue(d.value);
        c.setTag(d.tag);
        c.setVisible(d.visible);
        c.setToolTip(d.toolTip);
    }
}

} // namespace corvane
