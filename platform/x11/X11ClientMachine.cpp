/*
 * Reads the host a window's client names in WM_CLIENT_MACHINE, as a string.
 */
#include "platform/x11/X11ClientMachine.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvane {

std::string x11ClientMachine(Display* d, unsigned long window) {
    XTextProperty machine{};
    std::string name;
    if (XGetWMClientMachine(d, static_cast<Window>(window), &machine) && machine.value) {
        // Only 8-bit text is taken (nitems bytes); other formats give an empty name.
        if (machine.format == 8)
            name.assign(reinterpret_cast<const char*>(machine.value), machine.nitems);
        XFree(machine.value);
    }
    return name;
}

} // namespace corvane
