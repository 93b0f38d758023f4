#pragma once
// Starting other programs and opening documents or links (the shell's part of the desktop).
// A program is started with an argument list, never through a command interpreter, so no
// character of an argument can change what runs.
#include <string>
#include <vector>

namespace corvane {

class Shell {
public:
    virtual ~Shell() = default;
    // Starts the program (a path, or a name looked up on the search path) with the arguments,
    // ANSI texts each, on its own: nothing waits for it. windowStyle is the Windows show state
    // asked for its first window (0 hidden, 1 normal, 2 minimised, 3 maximised, 4 and 6 without
    // the focus); X11 gives another program's first window no such state, so the back end takes
    // it as a wish it cannot pass on. False when the program cannot be started.
    virtual bool startProgram(const std::string& program, const std::vector<std::string>& arguments,
                              int windowStyle) = 0;
    // Opens a document with its application, or a link ("http://...", "mailto:...") in the
    // browser. False when nothing could open it.
    virtual bool openDocument(const std::string& target) = 0;
};

} // namespace corvane
