#pragma once
// Windows the program places itself (the help window below the main window, the main window as
// it grows on unlocking, the key editor) stay whole on the screen they are on.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace corvane {

// Where a window's frame goes so that it lies whole inside the screen's available area: moved
// back from the right and bottom edges, then from the left and top ones (a frame larger than the
// area keeps its top left corner on it). The frame's own place when it fits already.
QPoint fittedPosition(const QRect& frame, const QRect& available);

// Where a window's frame goes so that it lies whole on the available area and clear of another
// window (the always-on-top main window, which would cover its title bar): below that window at
// its left edge, else above it, else right or left of it, each moved along that edge to fit;
// nothing when there is room nowhere.
std::optional<QPoint> clearPosition(const QSize& frame, const QRect& avoid, const QRect& available);
// Where a window's frame goes, as near its place as may be, so that a frame of the size given
// fits whole right below it (the main window moved up to make room for the help window);
// nothing when the two are together taller than the area.
std::optional<QPoint> roomBelow(const QRect& window, const QSize& below, const QRect& available);

// Moves a top-level window so that its frame (title bar and borders included, once the window
// manager has framed it) lies whole on its screen.
void keepOnScreen(QWidget& window);
// The same for a frame the window is about to take (a resize the window manager has not
// carried out yet).
void keepOnScreen(QWidget& window, const QRect& frame);

} // namespace corvane
