// A program that borrows keycodes as the key synthesis does and then waits: it binds the
// characters named on its command line (Unicode code points, in hexadecimal) on empty keycodes,
// prints "bound" with those keycodes, and gives them back when its input closes. Killed instead,
// it leaves them bound, as a program that crashes while it types.
#include "platform/X11BorrowedKeymap.h"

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
    {
        corvane::X11BorrowedKeymap keys(d);
        for (int i = 1; i < argc && static_cast<size_t>(i - 1) < empty.size(); ++i) {
            const unsigned long sym = 0x01000000UL | std::strtoul(argv[i], nullptr, 16);
            keys.bind(empty[static_cast<size_t>(i - 1)], sym, sym);
            bound.push_back(empty[static_cast<size_t>(i - 1)]);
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
    }
    XCloseDisplay(d);
    return 0;
}
