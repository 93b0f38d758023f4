#pragma once
// Program-wide values that are not settings (those live in MainControls): the public variables
// of the main window and the globals the subsystems share. One instance, owned by the program.
#include <array>
#include <cstdint>
#include <string>

namespace corvane {

struct ProgramState {
    // -1 while the debugger window (data-filtering window) is open, else 0.
    int BIG_DEBUGGER = 0;
    int BIG_DATA_FILTERING = 0;
};

} // namespace corvane
