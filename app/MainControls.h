#pragma once
// The controls of the main window F_MAIN, where the program keeps its settings. Every control
// exists here with its design value whether or not its panel is laid out yet; the window class
// FMain binds widgets to them. Other subsystems read and write them at each use, never caching.
#include "platform/controls/ControlSet.h"

namespace corvane {

class MainControls : public ControlSet {
public:
    MainControls();
};

} // namespace corvane
