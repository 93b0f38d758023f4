/*
 * Helpers for the tests against a real X server: a display connection that closes itself on
 * destruction, layouts set with setxkbmap (a nonzero exit fails the test), and CapsLock locked or
 * released.
 */
#include "tests/e2e/KeySynthFixture.h"

#include <QProcess>
// X11 last: its macros clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace corvane::test {

Connection::Connection() : m_display(XOpenDisplay(nullptr)) {}

Connection::~Connection() {
    if (m_display)
        XCloseDisplay(m_display);
}

void setLayout(const char* layout) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QString::fromLatin1(layout)}), 0) << layout;
}

void lockCaps(bool on) {
    Connection c;
    ASSERT_NE(c.get(), nullptr);
    XkbLockModifiers(c.get(), XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    // Waits for the server, so the lock is in place before the caller goes on.
    XSync(c.get(), False);
}

} // namespace corvane::test
