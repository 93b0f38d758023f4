#pragma once
// The words the keyboard queue tells what it dropped with, shared by its parts.
#include <string>

namespace corvane::keyboard_queue {

inline std::string linesText(int n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

inline std::string cutText(int typed) {
    return "1 line cut after " + std::to_string(typed) + " characters";
}

} // namespace corvane::keyboard_queue
