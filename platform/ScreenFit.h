#pragma once
// Windows the program places itself (the help window below the main window, the main window as
// it grows on unlocking, the key editor) stay whole on the screen they are on.
#include <QPoint>
#include <QRect>

class QWidget;

namespace corvane {

// Where a window's frame goes so that it lies whole inside the screen's available area: moved
// back from the right and bottom edges, then from the left and top ones (a frame larger than the
// area keeps its top left corner on it). The frame's own place when it fits already.
QPoint fittedPosition(const QRect& frame, const QRect& available);

// Moves a top-level window so that its frame (title bar and borders included, once the window
// manager has framed it) lies whole on its screen.
void keepOnScreen(QWidget& window);
// The same for a frame the window is about to take (a resize the window manager has not
// carried out yet).
void keepOnScreen(QWidget& window, const QRect& frame);

} // namespace corvane
