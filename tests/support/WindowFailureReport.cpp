#include "tests/support/WindowFailureReport.h"

#include "platform/x11/X11ErrorTrap.h"
#include "tests/support/XWindows.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvane::test {

namespace {

std::string windowsOf(Display* d);

// The viewable top-level windows, bottom to top, with their frames.
std::string viewableWindows() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return "no display";
    std::string out;
    {
        // The windows can go while they are asked about: the requests then fail quietly. (The trap
        // ends before the connection closes.)
        const X11ErrorTrap trap(d, X11ErrorTrap::Errors::Ignored, X11ErrorTrap::Sync::AtBothEnds);
        out = windowsOf(d);
    }
    XCloseDisplay(d);
    return out;
}

std::string windowsOf(Display* d) {
    std::string out;
    Window rootBack = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &rootBack, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
                continue;
            out += "\n  " + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
                   std::to_string(a.height) + " " + describeWindow(children[i]);
            // A frame of the window manager's: the client inside it.
            Window r = 0, p = 0, *inner = nullptr;
            unsigned n = 0;
            if (XQueryTree(d, children[i], &r, &p, &inner, &n)) {
                for (unsigned k = 0; k < n; ++k)
                    if (const std::string client = describeWindow(inner[k]); !client.ends_with(" ''"))
                        out += " > " + client; // the titled ones: the client, not the frame's parts
                if (inner)
                    XFree(inner);
            }
        }
        if (children)
            XFree(children);
    }
    return out;
}

// The whole screen as a PNG file; its path, or why there is none.
std::string screenshot(const std::string& name) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return "(no display)";
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    XImage* image =
        XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    std::string result = "(the screen could not be read)";
    if (image) {
        QImage picture(a.width, a.height, QImage::Format_RGB32);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
        XDestroyImage(image);
        QString folder = qEnvironmentVariable("CORVANE_E2E_SHOTS");
        if (folder.isEmpty())
            folder = (qEnvironmentVariableIsEmpty("TMPDIR") ? QStringLiteral("/tmp") : qEnvironmentVariable("TMPDIR")) +
                     QStringLiteral("/corvane-e2e-shots");
        QDir().mkpath(folder);
        const QString path =
            folder +
            QStringLiteral("/%1-%2.png").arg(QString::fromStdString(name)).arg(static_cast<long long>(getpid()));
        result = picture.save(path, "PNG") ? path.toStdString() : "(" + path.toStdString() + " could not be written)";
    }
    XCloseDisplay(d);
    return result;
}

class WindowReport : public testing::EmptyTestEventListener {
    // The test's name is taken at its start: while a result is reported, gtest holds the lock
    // that current_test_info() takes.
    void OnTestStart(const testing::TestInfo& test) override {
        m_reported = false;
        m_name = std::string(test.test_suite_name()) + "." + test.name();
        for (char& c : m_name)
            if (c == '/')
                c = '_';
    }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || m_reported)
            return;
        m_reported = true;
        std::fprintf(stderr,
                     "window report at the first failure of %s: the X input focus is in %s, the active window "
                     "is %s; viewable windows (bottom to top):%s\nscreenshot: %s\n",
                     m_name.c_str(), describeWindow(focusedTopLevel()).c_str(), describeWindow(activeWindow()).c_str(),
                     viewableWindows().c_str(), screenshot(m_name).c_str());
    }
    std::string m_name = "test";
    bool m_reported = false;
};

} // namespace

void reportWindowsOnFailure() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    testing::UnitTest::GetInstance()->listeners().Append(new WindowReport);
}

} // namespace corvane::test
