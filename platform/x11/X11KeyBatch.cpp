#include "platform/x11/X11KeyBatch.h"

#include "platform/x11/X11FocusedTarget.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace corvane {

void X11KeyBatch::onlyInto(unsigned long window) {
    end();
    m_onlyInto = window;
}

bool X11KeyBatch::focusChecked() {
    if (m_onlyInto == 0 || underWay())
        return true;
    end();
    m_grab.emplace(m_display);
    // One request where the focus is on the window itself, the whole rule otherwise.
    if (x11FocusLeadsTo(m_display, m_onlyInto))
        return true;
    m_grab.reset();
    return false;
}

void X11KeyBatch::key(int keycode, bool down) {
    XTestFakeKeyEvent(m_display, static_cast<unsigned>(keycode), down ? True : False, CurrentTime);
}

void X11KeyBatch::end() {
    if (!m_grab)
        return;
    XSync(m_display, False);
    m_grab.reset();
}

} // namespace corvane
