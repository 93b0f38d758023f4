// A program that borrows keycodes as the key synthesis does and then waits: it binds the
// characters named on its command line (Unicode code points, in hexadecimal) on empty keycodes,
// prints "bound" with those keycodes, and gives them back when its input closes. Killed instead,
// it leaves them bound, as a program that crashes while it types. With --repeat-off first it also
// switches the keyboard's auto-repeat off meanwhile, as typing does.
#include "platform/x11/X11BorrowedKeymap.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    int minKc = 0, maxKc = 0, per = 0;
    XDisplayKeycodes(d, &minKc, &maxKc);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(minKc), maxKc - minKc + 1, &per);
    std::vector<int> empty;
    for (int kc = minKc; kc <= maxKc; ++kc) {
        bool isEmpty = true;
        for (int c = 0; c < per; ++c)
            isEmpty = isEmpty && map[(kc - minKc) * per + c] == NoSymbol;
        if (isEmpty)
            empty.push_back(kc);
    }
    XFree(map);
    std::vector<int> bound;
    const bool repeatOff = argc > 1 && std::string(argv[1]) == "--repeat-off";
    const int first = repeatOff ? 2 : 1;
    {
        corvane::X11BorrowedKeymap keys(d);
        if (repeatOff) {
            keys.noteAutoRepeatOff(true);
            XAutoRepeatOff(d);
        }
        for (int i = first; i < argc && static_cast<size_t>(i - first) < empty.size(); ++i) {
            const unsigned long sym = 0x01000000UL | std::strtoul(argv[i], nullptr, 16);
            keys.bind(empty[static_cast<size_t>(i - first)], sym, sym);
            bound.push_back(empty[static_cast<size_t>(i - first)]);
        }
        keys.apply();
        XSync(d, False);
        std::printf("bound");
        for (int kc : bound)
            std::printf(" %d", kc);
        std::printf("\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        if (repeatOff) {
            XAutoRepeatOn(d);
            keys.noteAutoRepeatOff(false);
        }
    }
    XCloseDisplay(d);
    return 0;
}
