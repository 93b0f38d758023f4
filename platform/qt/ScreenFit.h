#pragma once
// Windows the program places itself (the help window below the main window, the main window as
// it grows on unlocking, the editors, the log decoder) stay whole on the screen they are on,
// clear of the main window where there is room, and keep the place they were given.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <initializer_list>
#include <optional>
#include <vector>

class QWidget;
class QWindow;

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

// Where a window the program opens goes: its frame whole on the available area and clear of
// every window given (the main window, the window it was opened from), at its preferred place
// when that is clear, else below, right of, above or left of one of them, slid onto the area;
// nothing when the area has no such room.
std::optional<QPoint> openingPlace(const QSize& frame, const std::vector<QRect>& avoid, const QRect& available,
                                   const QPoint& preferred);

// Where a window's frame goes, whole on the available area and clear of every `keep` rectangle,
// covering as few of the `spare` rectangles as may be (the buttons of a window it has to lie
// over), then as little of the `cover` rectangles (the windows it lies over), then as near its
// preferred place; nothing when no place is clear of `keep`.
std::optional<QPoint> leastCoveringPlace(const QSize& frame, const std::vector<QRect>& keep,
                                         const std::vector<QRect>& spare, const std::vector<QRect>& cover,
                                         const QRect& available, const QPoint& preferred);

// The property by which a child widget of a window asks windows placed over that window (a small
// screen has no room beside it) to leave it free where they can: the buttons of the main window's
// diagram.
inline constexpr const char* kKeepFree = "corvaneKeepFree";

// The property by which a window names the height (pixels of its inside, from its top) that
// windows placed beside it keep clear of when the screen has no room for more: the main
// window's top band.
inline constexpr const char* kKeepClearHeight = "corvaneKeepClearHeight";

// The frame a window has or will have around it: the window manager's once it has framed the
// window, else that of a framed window of the program given as a model (the same window
// manager frames them alike), else an estimate.
QMargins frameMargins(const QWidget& window, const QWidget* model = nullptr);

// Puts a window's frame (not its inside) at a place of the program's choosing, and gives the
// window manager the position hint that makes it keep that place: a window whose place Qt left
// to the window manager is placed anew at each showing, where new windows go. The margins are
// the frame expected around a window not framed yet (frameMargins). A window not yet framed has
// its frame put at that place once the window manager frames it, however late; then, or at once
// for a window already framed, a move is the user's.
void placeFrame(QWidget& window, const QPoint& frameTopLeft, const QMargins& margins);
// The window manager told the frame it has put around a window of the program's (its extents,
// on X the window's _NET_FRAME_EXTENTS): a place placeFrame gave that waits for the frame is put
// right with them.
void frameExtentsTold(const QWindow& native, const QMargins& extents);
// The place given by placeFrame while it waits for the window manager's frame (a move meanwhile
// is the window manager's, not the user's); nothing once the frame has come.
std::optional<QPoint> pendingFramePlace(const QWidget& window);

// Places a window the program opens (the editors, help, the log decoder, a new button's edit
// window, a keyboard window without a place) by openingPlace, clear of the windows given that
// are on the screen, starting from where it is. Where the screen has no room for that, the
// windows that name a part to keep clear (kKeepClearHeight) are kept clear of that part only, and
// the window goes where it covers fewest of their buttons (kKeepFree), then least of them;
// failing that, it goes clear of the windows that name no such part (the window it was opened
// from), on the fewest buttons, else clear of the first window alone, else whole on the screen on
// the fewest buttons (those of the band among them). A window that may be sized and is larger
// than the screen is made to fit it first.
void placeOpening(QWidget& window, std::initializer_list<const QWidget*> clearOf);

// The same at the window's first showing only: afterwards it keeps its place (or the one the
// user gave it) across hides, mode changes and notices.
void placeFirstOpening(QWidget& window, std::initializer_list<const QWidget*> clearOf);
// Keeps a window of the program stacked above the always-on-top main window (the window
// manager stacks it over the main window, in the main window's layer, however often that is
// raised), or no longer: the editors of the unlocked configuration, which may have to lie over
// the main window on a small screen. Takes effect when the window is shown (a show event
// comes before the window is mapped).
void stackAboveMainWindow(QWidget& window, bool on);
// The program's main window (F_MAIN), when it exists.
const QWidget* programMainWindow();
// Whether a window is where the window manager (or the program, through placeFrame) put it for
// good: shown, mapped, framed, and no place of the program's waiting for the frame. A window
// shown but not framed yet (a window manager busy or stopped) is still to move.
bool framePlaced(const QWidget& window);

// Moves a top-level window so that its frame (title bar and borders included, once the window
// manager has framed it) lies whole on its screen.
void keepOnScreen(QWidget& window);
// The same for a frame the window is about to take (a resize the window manager has not
// carried out yet).
void keepOnScreen(QWidget& window, const QRect& frame);

} // namespace corvane
