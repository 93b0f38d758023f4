#include "platform/x11/X11ShownWindowKeeper.h"

#include "platform/qt/ScreenFit.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace corvane {

namespace {

// ICCCM's WithdrawnState, the first field of WM_STATE.
constexpr std::uint32_t kWithdrawnState = 0;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

} // namespace

X11ShownWindowKeeper::X11ShownWindowKeeper() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    m_wmState = internAtom("WM_STATE");
    m_frameExtents = internAtom("_NET_FRAME_EXTENTS");
    if (!m_wmState || !m_frameExtents) {
        m_connection = nullptr;
        return;
    }
    qApp->installNativeEventFilter(this);
}

std::uint32_t X11ShownWindowKeeper::internAtom(const char* name) const {
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return atom ? atom->atom : 0;
}

X11ShownWindowKeeper::~X11ShownWindowKeeper() {
    if (m_connection && qApp)
        qApp->removeNativeEventFilter(this);
}

bool X11ShownWindowKeeper::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (property->atom == m_wmState)
        checkSoon(property->window);
    else if (property->atom == m_frameExtents && property->state == XCB_PROPERTY_NEW_VALUE)
        frameToldSoon(property->window);
    return false;
}

// After Qt has taken the event; read then, the extents are the newest the window manager set.
void X11ShownWindowKeeper::frameToldSoon(std::uint32_t window) {
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            const QWindow* placed = nullptr;
            for (const QWindow* w : QGuiApplication::topLevelWindows())
                if (w->handle() && w->winId() == window)
                    placed = w;
            if (!placed)
                return;
            const Reply<xcb_get_property_reply_t> extents(xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, m_frameExtents, XCB_ATOM_CARDINAL, 0, 4),
                nullptr));
            if (!extents || extents->format != 32 || xcb_get_property_value_length(extents.get()) != 16)
                return;
            // Left, right, top, bottom.
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
            frameExtentsTold(*placed, QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                                               static_cast<int>(v[3])));
        },
        Qt::QueuedConnection);
}

void X11ShownWindowKeeper::checkSoon(std::uint32_t window) {
    if (!m_pending.insert(window).second)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            m_pending.erase(window);
            check(window);
        },
        Qt::QueuedConnection);
}

void X11ShownWindowKeeper::check(std::uint32_t window) {
    const QWindow* shown = nullptr;
    for (const QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->winId() == window)
            shown = w;
    // Hidden since, or minimised (an iconic window is the window manager's to map): as meant.
    if (!shown || !shown->isVisible() || (shown->windowStates() & Qt::WindowMinimized))
        return;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED)
        return;
    // Still in the window manager's hands (normal or iconic): it maps the window itself.
    const Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_wmState, m_wmState, 0, 1), nullptr));
    if (state && xcb_get_property_value_length(state.get()) >= 4 &&
        *static_cast<const std::uint32_t*>(xcb_get_property_value(state.get())) != kWithdrawnState)
        return;
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
}

} // namespace corvane
