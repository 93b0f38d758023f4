#pragma once
// A window the program holds shown ends up shown, whatever order the window manager takes the
// program's requests in.
//
// A hide and a show in one breath (the start shows the main window from its skin, hides it for the
// tray and shows it again where no tray takes it; a keyboard window hidden to change its frame)
// send the window manager a map, a withdrawal (the unmap and its synthetic notice, ICCCM 4.1.4)
// and a map again before it has answered the first. A client should wait for a withdrawal to be
// complete before it maps the window again; Qt does not wait, and a window manager that takes
// the withdrawal after the second map leaves the window unmapped while Qt holds it shown: nothing
// on the screen, and nothing more to come. The keeper watches for the window manager's word that
// it has withdrawn a window (its WM_STATE deleted or set to Withdrawn): a top-level window of the
// program's that Qt still holds shown, not minimised, and that is unmapped with no state of the
// window manager's, is mapped again then. (A second map request for a window the window manager
// manages meanwhile changes nothing.)
#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <set>

struct xcb_connection_t;

namespace corvane {

class X11ShownWindowKeeper : public QObject, public QAbstractNativeEventFilter {
public:
    // Watches the application's windows when it runs on X (xcb); does nothing otherwise.
    X11ShownWindowKeeper();
    ~X11ShownWindowKeeper() override;
    X11ShownWindowKeeper(const X11ShownWindowKeeper&) = delete;
    X11ShownWindowKeeper& operator=(const X11ShownWindowKeeper&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // After the event: Qt has taken it (the window's state is the one it brought).
    void checkSoon(std::uint32_t window);
    void check(std::uint32_t window);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_wmState = 0;
    std::set<std::uint32_t> m_pending;
};

} // namespace corvane
