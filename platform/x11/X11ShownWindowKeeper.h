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
//
// It also hands on the window manager's word on the frame it puts around a window of the
// program's (_NET_FRAME_EXTENTS) to a place that waits for that frame (ScreenFit's placeFrame):
// Qt reads a window's frame again only when the window moves, so a frame it read before the
// window manager had framed the window stays read as none when the frame comes without a move.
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
    // The window manager set the frame extents of a window: a place waiting for them is put right.
    void frameToldSoon(std::uint32_t window);
    std::uint32_t internAtom(const char* name) const;

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_wmState = 0;
    std::uint32_t m_frameExtents = 0;
    std::set<std::uint32_t> m_pending;
};

} // namespace corvane
