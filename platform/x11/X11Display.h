#pragma once
// Whether the X display can be reached, asked before Qt starts: Qt aborts the process when it
// cannot connect, and a user (an autostart entry run before X is up, a stale DISPLAY) should get
// one clear line instead.
#include <string>

namespace corvane {

// Connects to the display of that name and disconnects again; empty when that worked, otherwise
// why it did not, in a few words.
std::string xDisplayProblem(const std::string& displayName);

} // namespace corvane
