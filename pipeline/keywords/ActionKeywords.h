#pragma once
// "{APP[", "{TX_KEYB[", "{COPY_CLIP[", "{MOUSE_ACTION[", "{TX_FIELD[", "{CLICK_BUTTON[",
// "{RUN_PRG[": act on the desktop from a line: bring a window to the front, type, fill the
// clipboard, move and click the mouse, write into or press another program's controls, start a
// program.
#include "pipeline/KeywordRegistry.h"

#include <vector>

namespace corvane {

void registerActionKeywords(KeywordRegistry& registry);

// The command line of "{RUN_PRG[" split into the program and its arguments: blanks and tabs
// separate, double quotes group (two of them inside quotes stand for one). Only configuration
// cells act so: blanks and quotes of outside origin are plain characters of an argument.
std::vector<Line> splitCommandLine(const Line& commandLine);

} // namespace corvane
