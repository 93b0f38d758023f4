#pragma once
// The mark that one of the program's dialogs (a message, input or password box, a file, colour or
// font dialog, the first-unlock notice) is open or being built. Keyboard text never goes on while
// it is set: a scan's Enter would answer the question, and between two questions of one handler
// (the password editor asks twice) the window manager passes the focus through the window that
// had it before, no window and the main window within milliseconds, while the next question is
// built.
//
// The dialog layer sets the mark before a dialog is built (an Open guard around it). The mark
// goes only once every dialog is closed and the event loop is about to wait at the level it had
// when the first of them opened: the handler that showed them has returned, so a second question
// of the same handler is covered from the first one's close to its own show.
#include <cstdint>

namespace corvane {

class DialogMark {
public:
    // Held from before a dialog is built until it is closed.
    class Open {
    public:
        Open();
        ~Open();
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
    };

    // Whether a dialog of the program is open or being built (or its handler still runs).
    static bool on();
    // How many times the mark has gone since the program started: a change tells that dialogs
    // closed since it was read last.
    static std::uint64_t clearings();
};

} // namespace corvane
