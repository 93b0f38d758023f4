#pragma once
// The text fields and buttons of another program's window through its accessibility (AT-SPI):
// the window's frame is found among the desktop's applications by the window's process and
// title; its fields (nodes with an editable text in roles entry, text, password text) and its
// push buttons are numbered 1, 2, ... per kind in the tree's document order.
//
// Every request carries a short time-out and a whole search has a budget, so a program that does
// not answer holds this one up for a moment at most. Requests to this program's own process are
// never made (it could not answer while it waits). AT-SPI is set up at the first use.
#include "platform/WindowSystem.h"

#include <cstdint>
#include <string>

namespace corvane {

class AtspiFieldWriter {
public:
    // Longest wait for one answer, and for a whole search (then what was found so far counts).
    static constexpr int CALL_TIMEOUT_MS = 400;
    static constexpr int SEARCH_BUDGET_MS = 2000;
    // Most nodes of a window that a search visits.
    static constexpr int MAX_NODES = 5000;

    // The window is named by its owner's process id (0 when unknown: every application is
    // searched) and its title (ANSI).
    ForeignControls controls(int64_t pid, const std::string& title, ControlKind kind);
    // Replaces the whole text of that field (ANSI, converted for the target).
    bool setText(int64_t pid, const std::string& title, int number, const std::string& text);
    bool press(int64_t pid, const std::string& title, int number);
};

} // namespace corvane
