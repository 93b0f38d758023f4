#pragma once
// REP_ASCII: expands every "{ASCII:n}" of a text into the character with code n. The made
// character is of outside origin when any cell of its "{ASCII:n}" is.
#include "pipeline/Line.h"

#include <string>

namespace corvane {

// Rewrites the line and returns it. An "{ASCII:" whose code lies outside 0..255, or that has no
// "}" after it, stays as written, and so do the "{ASCII:" behind it.
Line& REP_ASCII(Line& line);
std::string& REP_ASCII(std::string& text);

} // namespace corvane
