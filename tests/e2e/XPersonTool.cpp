// A person at the X server, for scripts (scripts/screenshots): each call does one thing and ends.
//   xperson wait TITLE [MS]          waits until a window with that title is mapped (exit 1: none)
//   xperson click TITLE X Y          left click at X, Y twips from the window's top left corner
//   xperson type TEXT                types the text (Shift where the keymap needs it)
//   xperson key KEYSYM               presses and releases one key by its keysym name ("Return")
//   xperson shot TITLE FILE.png      saves the window with its frame as a PNG ("-": the screen)
//   xperson close TITLE              closes the window as its close box would
// Coordinates are twips because the program lays its windows out in twips (15 per pixel).
#include "tests/support/XWindows.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Window findWindow(const std::string& title, int timeoutMs) {
    return corvane::test::waitForViewableWindow(title, timeoutMs);
}

// The window's frame: its ancestor that is a child of the root (the window itself without a
// window manager).
Window frameOf(Display* d, Window w) {
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return w;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
}

int shot(Display* d, const std::string& title, const std::string& file) {
    const Window root = DefaultRootWindow(d);
    int x = 0, y = 0;
    unsigned int width = 0, height = 0;
    if (title == "-") {
        XWindowAttributes a{};
        XGetWindowAttributes(d, root, &a);
        width = static_cast<unsigned>(a.width);
        height = static_cast<unsigned>(a.height);
    } else {
        const Window w = findWindow(title, 5000);
        if (!w)
            return 1;
        XWindowAttributes a{};
        const Window frame = frameOf(d, w);
        XGetWindowAttributes(d, frame, &a);
        Window child;
        XTranslateCoordinates(d, frame, root, 0, 0, &x, &y, &child);
        // Only the part on the screen can be read (a frame may reach past its edges).
        XWindowAttributes screen{};
        XGetWindowAttributes(d, root, &screen);
        const int right = std::min(x + a.width + 2 * a.border_width, screen.width);
        const int bottom = std::min(y + a.height + 2 * a.border_width, screen.height);
        x = std::max(x, 0);
        y = std::max(y, 0);
        if (right <= x || bottom <= y)
            return 1;
        width = static_cast<unsigned>(right - x);
        height = static_cast<unsigned>(bottom - y);
    }
    XImage* image = XGetImage(d, root, x, y, width, height, AllPlanes, ZPixmap);
    if (!image)
        return 1;
    QImage out(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    for (unsigned int row = 0; row < height; ++row)
        for (unsigned int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
            out.setPixel(static_cast<int>(col), static_cast<int>(row),
                         static_cast<QRgb>(0xFF000000u | (p & 0xFFFFFFu)));
        }
    XDestroyImage(image);
    return out.save(QString::fromStdString(file), "PNG") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: xperson wait|click|move|dblclick|type|key|shot|close ...\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "wait")
        return argc >= 3 && findWindow(argv[2], argc >= 4 ? std::atoi(argv[3]) : 10000) ? 0 : 1;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 3;
    int rc = 2;
    corvane::test::XPerson person;
    if (what == "click" && argc == 5) {
        const Window w = findWindow(argv[2], 5000);
        rc = w ? 0 : 1;
        if (w)
            person.click(w, std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (what == "move" && argc == 5) {
        const Window w = findWindow(argv[2], 5000);
        rc = w ? 0 : 1;
        if (w)
            person.moveTo(w, std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (what == "dblclick" && argc == 5) {
        const Window w = findWindow(argv[2], 5000);
        rc = w ? 0 : 1;
        if (w)
            person.doubleClick(w, std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (what == "close" && argc == 3) {
        const Window w = findWindow(argv[2], 5000);
        rc = w ? 0 : 1;
        if (w)
            corvane::test::closeWindow(w);
    } else if (what == "type" && argc == 3) {
        rc = person.type(argv[2]) ? 0 : 1;
    } else if (what == "key" && argc == 3) {
        rc = person.key(argv[2]) ? 0 : 1;
    } else if (what == "shot" && argc == 4) {
        rc = shot(d, argv[2], argv[3]);
    }
    XCloseDisplay(d);
    return rc;
}
