#include "platform/qt/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <tuple>

namespace corvane {

QPoint fittedPosition(const QRect& frame, const QRect& available) {
    int left = std::min(frame.left(), available.right() + 1 - frame.width());
    int top = std::min(frame.top(), available.bottom() + 1 - frame.height());
    left = std::max(left, available.left());
    top = std::max(top, available.top());
    return {left, top};
}

std::optional<QPoint> clearPosition(const QSize& frame, const QRect& avoid, const QRect& available) {
    const QPoint candidates[] = {
        {avoid.left(), avoid.bottom() + 1},           // below
        {avoid.left(), avoid.top() - frame.height()}, // above
        {avoid.right() + 1, avoid.top()},             // right
        {avoid.left() - frame.width(), avoid.top()},  // left
    };
    for (const QPoint& at : candidates) {
        // Slid along the side it keeps to, onto the area.
        const QPoint fitted = fittedPosition(QRect(at, frame), available);
        const QRect place(fitted, frame);
        if (available.contains(place) && !place.intersects(avoid))
            return fitted;
    }
    return std::nullopt;
}

std::optional<QPoint> roomBelow(const QRect& window, const QSize& below, const QRect& available) {
    if (window.height() + below.height() > available.height())
        return std::nullopt;
    const int top = std::min(window.top(), available.bottom() + 1 - below.height() - window.height());
    return fittedPosition(QRect(QPoint(window.left(), top), window.size()), available);
}

std::optional<QPoint> openingPlace(const QSize& frame, const std::vector<QRect>& avoid, const QRect& available,
                                   const QPoint& preferred) {
    auto clear = [&](const QPoint& at) {
        const QRect place(at, frame);
        if (!available.contains(place))
            return false;
        for (const QRect& a : avoid)
            if (place.intersects(a))
                return false;
        return true;
    };
    std::vector<QPoint> candidates{preferred};
    for (const QRect& a : avoid) {
        candidates.push_back({a.left(), a.bottom() + 1});           // below
        candidates.push_back({a.right() + 1, a.top()});             // right
        candidates.push_back({a.left(), a.top() - frame.height()}); // above
        candidates.push_back({a.left() - frame.width(), a.top()});  // left
    }
    for (const QPoint& at : candidates) {
        // Slid along the side it keeps to, onto the area.
        const QPoint fitted = fittedPosition(QRect(at, frame), available);
        if (clear(fitted))
            return fitted;
    }
    return std::nullopt;
}

std::optional<QPoint> leastCoveringPlace(const QSize& frame, const std::vector<QRect>& keep,
                                         const std::vector<QRect>& spare, const std::vector<QRect>& cover,
                                         const QRect& available, const QPoint& preferred) {
    if (frame.width() > available.width() || frame.height() > available.height())
        return std::nullopt;
    const int lastX = available.right() + 1 - frame.width(), lastY = available.bottom() + 1 - frame.height();
    // The places worth trying: where the window's side meets a rectangle's on either side of
    // it (the window just clear of it, or just over it), in both directions, and aligned with
    // it, with the area's edges and the preferred place. Between two such places what the window
    // covers does not change, so the fewest is among them.
    std::vector<int> xs{preferred.x(), available.left(), lastX}, ys{preferred.y(), available.top(), lastY};
    const int w = frame.width(), h = frame.height();
    for (const std::vector<QRect>* rects : {&keep, &spare, &cover})
        for (const QRect& r : *rects) {
            xs.insert(xs.end(),
                      {r.left() - w, r.left() - w + 1, r.right(), r.right() + 1, r.left(), r.right() + 1 - w});
            ys.insert(ys.end(),
                      {r.top() - h, r.top() - h + 1, r.bottom(), r.bottom() + 1, r.top(), r.bottom() + 1 - h});
        }
    for (int& x : xs)
        x = std::clamp(x, available.left(), lastX);
    for (int& y : ys)
        y = std::clamp(y, available.top(), lastY);
    for (std::vector<int>* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    struct Score {
        int covered = 0;
        qint64 area = 0;
        int distance = 0;
        bool operator<(const Score& o) const {
            return std::tie(covered, area, distance) < std::tie(o.covered, o.area, o.distance);
        }
    };
    std::optional<QPoint> best;
    Score bestScore;
    for (const int x : xs)
        for (const int y : ys) {
            const QRect place(QPoint(x, y), frame);
            if (std::any_of(keep.begin(), keep.end(), [&](const QRect& r) { return place.intersects(r); }))
                continue;
            Score score;
            for (const QRect& r : spare)
                score.covered += place.intersects(r) ? 1 : 0;
            for (const QRect& r : cover) {
                const QRect both = place.intersected(r);
                score.area += qint64(both.width()) * both.height();
            }
            score.distance = std::abs(x - preferred.x()) + std::abs(y - preferred.y());
            if (!best || score < bestScore) {
                best = QPoint(x, y);
                bestScore = score;
            }
        }
    return best;
}

namespace {

QMargins framedMargins(const QWidget& w) {
    const QRect inside = w.geometry(), frame = w.frameGeometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

constexpr const char* kKeeperName = "corvaneFrameKeeper";

// Whether the window manager has put its frame around the window (its extents are known).
bool framed(const QWidget& w) {
    return w.frameGeometry() != w.geometry();
}

// Until the window manager has framed a placed window, where its frame lands depends on how it
// reads the place (frame or inside, by the window's gravity) and on the frame it draws, which
// the program can only estimate. The keeper holds the place the program chose for the frame and
// puts the frame there once the window is framed (mapped, its extents known), however late that
// comes: a stopped or busy window manager holds the window unmapped until it goes on. Then it
// goes, whether the frame was in its place or had to be put there: a move afterwards is the
// user's, and no window fights a drag. A frame that came other than expected (a window that may
// be sized gets a grip at its bottom) may have its place chosen anew for its real size.
class FrameKeeper : public QObject {
public:
    using Replace = std::function<std::optional<QPoint>(const QMargins& framed)>;
    FrameKeeper(QWidget& window, const QPoint& at, const QMargins& expected)
        : QObject(&window), m_window(window), m_at(at), m_expected(expected) {
        setObjectName(QString::fromLatin1(kKeeperName));
        window.installEventFilter(this);
        watchNative();
        m_mappedSinceShown = window.isVisible() && m_native && m_native->isExposed();
    }
    QPoint place() const { return m_at; }
    void setReplace(Replace replace) { m_replace = std::move(replace); }
    // The window manager's own word on the frame: Qt reads the frame anew only at the window's
    // next move, and a frame read while the window was not framed yet stays read as none.
    void told(const QMargins& extents) {
        m_told = extents;
        checkSoon();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &m_window) {
            if (type == QEvent::Show || type == QEvent::WinIdChange)
                watchNative();
            // Shown again: the window manager frames it anew. (Until the X server has told the
            // window's unmapping, Qt still takes it for mapped.)
            if (type == QEvent::Show)
                m_mappedSinceShown = false;
            if (type == QEvent::Move || type == QEvent::Resize)
                checkSoon();
        } else if (watched == m_native && type == QEvent::Expose) {
            if (m_native->isExposed() && m_window.isVisible())
                m_mappedSinceShown = true;
            checkSoon();
        }
        return false;
    }

private:
    // The native window changes when the window is created anew (new frame flags).
    void watchNative() {
        QWindow* native = m_window.windowHandle();
        if (native == m_native)
            return;
        if (m_native)
            m_native->removeEventFilter(this);
        m_native = native;
        if (m_native)
            m_native->installEventFilter(this);
    }
    // After the event: the window's geometry and frame are those the event brought.
    void checkSoon() {
        if (m_checkPending || m_done)
            return;
        m_checkPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkPending = false;
                check();
            },
            Qt::QueuedConnection);
    }
    void check() {
        watchNative();
        // Not shown yet, or shown but not mapped: the window manager has not framed it yet.
        // Mapped, its frame's extents may still be unknown to Qt until the window manager's
        // word on the window's place comes (a move of the window): the keeper waits for them.
        // (Without a window manager, or with one that draws no frame, nothing comes: the window
        // keeps the place it was given, its inside where its frame was expected.)
        if (m_done || !m_window.isVisible() || !m_native || !m_native->isExposed() || !m_mappedSinceShown ||
            !(m_told || framed(m_window)))
            return;
        const QMargins framedNow = m_told ? *m_told : framedMargins(m_window);
        if (m_replace && framedNow != m_expected)
            if (const std::optional<QPoint> at = m_replace(framedNow))
                m_at = *at;
        keepWholeOnScreen(framedNow);
        // The inside goes where that frame leaves it (a move() would place the frame Qt knows).
        const QPoint inside = m_at + QPoint(framedNow.left(), framedNow.top());
        if (m_window.geometry().topLeft() != inside)
            m_window.setGeometry(QRect(inside, m_window.size()));
        m_done = true;
        m_window.removeEventFilter(this);
        if (m_native)
            m_native->removeEventFilter(this);
        setObjectName(QString());
        deleteLater();
    }
    // A frame larger than the one expected (a window that may be sized gets a grip at its
    // bottom, a tool window another title bar) can reach past the screen's edge from a place
    // where the expected frame lay whole: it is slid back onto the screen.
    void keepWholeOnScreen(const QMargins& framedNow) {
        const QRect expected(m_at, m_window.size().grownBy(m_expected));
        const QRect real(m_at, m_window.size().grownBy(framedNow));
        const QScreen* screen = QGuiApplication::screenAt(expected.center());
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        if (area.contains(expected) && !area.contains(real))
            m_at = fittedPosition(real, area);
    }
    QWidget& m_window;
    QPoint m_at;
    QMargins m_expected;
    Replace m_replace;
    QPointer<QWindow> m_native;
    std::optional<QMargins> m_told;
    bool m_mappedSinceShown = false;
    bool m_checkPending = false;
    bool m_done = false;
};

FrameKeeper* keeperOf(const QWidget& window) {
    return window.findChild<FrameKeeper*>(QString::fromLatin1(kKeeperName), Qt::FindDirectChildrenOnly);
}

} // namespace

QMargins frameMargins(const QWidget& window, const QWidget* model) {
    if (window.isVisible() && window.frameGeometry() != window.geometry())
        return framedMargins(window);
    if (model && model->isVisible() && model->frameGeometry() != model->geometry())
        return framedMargins(*model);
    return {1, 22, 1, 1}; // a title bar and thin borders
}

void placeFrame(QWidget& window, const QPoint& at, const QMargins& margins) {
    delete keeperOf(window);
    if (!window.testAttribute(Qt::WA_WState_Created) || !window.windowHandle()) {
        // Before the window is created move() takes the frame's corner: the window is created
        // with the gravity that makes the window manager put its frame there.
        window.move(at);
        new FrameKeeper(window, at, margins);
        return;
    }
    // Its inside goes where the frame, known or expected, leaves it. (A created window's
    // frame-inclusive position is dropped when it is shown again, while its size hints keep it:
    // the window manager would read a frame's corner as the inside's.)
    const bool placedForGood = window.isVisible() && framed(window);
    const QMargins m = placedForGood ? framedMargins(window) : margins;
    const QRect inside(at + QPoint(m.left(), m.top()), window.size());
    window.setGeometry(inside);
    if (!window.isVisible()) {
        // The window manager gives a hidden window back to the screen where it likes, and Qt
        // does not learn of it: asked for the place Qt believes it at, it would tell the X server
        // nothing. The native window is told twice, the last time where it goes (unmapped,
        // nothing shows of the first).
        QWindow* native = window.windowHandle();
        native->setGeometry(inside.translated(1, 0));
        native->setGeometry(inside);
    }
    // Shown and framed, the window manager puts the frame right where it is asked to; else the
    // frame is put right once it comes.
    if (!placedForGood)
        new FrameKeeper(window, at, margins);
}

void frameExtentsTold(const QWindow& native, const QMargins& extents) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowHandle() == &native)
            if (FrameKeeper* keeper = keeperOf(*window))
                keeper->told(extents);
}

std::optional<QPoint> pendingFramePlace(const QWidget& window) {
    if (const FrameKeeper* keeper = keeperOf(window))
        return keeper->place();
    return std::nullopt;
}

namespace {

// The buttons of a window that windows placed over it leave free where they can (kKeepFree), on
// the screen, within the window's inside.
void collectKeepFree(const QWidget& w, std::vector<QRect>& out) {
    const QRect inside = w.geometry();
    for (const QWidget* child : w.findChildren<QWidget*>())
        if (child->property(kKeepFree).toBool() && child->isVisibleTo(&w)) {
            const QRect at = QRect(inside.topLeft() + child->mapTo(&w, QPoint(0, 0)), child->size()) & inside;
            if (!at.isEmpty())
                out.push_back(at);
        }
}

using Windows = std::vector<QPointer<const QWidget>>;

// Where placeOpening puts the frame's corner, for a frame of these margins around the window.
QPoint openingCorner(const QWidget& window, const Windows& clearOf, const QMargins& margins, const QRect& area,
                     const QPoint& preferred) {
    std::vector<QRect> whole, essential, parts, others, spare;
    for (const QWidget* w : clearOf)
        if (w && w != &window && w->isVisible() && !w->isMinimized()) {
            const QRect frame = w->frameGeometry();
            whole.push_back(frame);
            const int keep = w->property(kKeepClearHeight).toInt();
            if (keep <= 0)
                others.push_back(frame);
            else
                parts.emplace_back(frame.left(), frame.top(), frame.width(),
                                   std::min(frame.height(), w->geometry().top() - frame.top() + keep));
            essential.push_back(keep > 0 ? parts.back() : frame);
            collectKeepFree(*w, spare);
        }
    const QSize frame = window.size().grownBy(margins);
    std::optional<QPoint> at = openingPlace(frame, whole, area, preferred);
    // Over a window, clear of the part it names, on as few of its buttons as may be.
    if (!at)
        at = leastCoveringPlace(frame, essential, spare, whole, area, preferred);
    // Else clear of the parts the windows name (the main window's band: the password box and its
    // marks), over the windows it was opened from (the keyboard window its key editor edits),
    // on as few buttons as may be: the band is what the person must reach.
    if (!at && !parts.empty() && !others.empty())
        at = leastCoveringPlace(frame, parts, spare, whole, area, preferred);
    // Else clear of the windows it was opened from, over the window that names a part to keep
    // clear: stacked above it, it covers that part only until it is moved, and of its buttons as
    // few as may be.
    if (!at && others.size() < whole.size() && !others.empty())
        at = leastCoveringPlace(frame, others, spare, whole, area, preferred);
    if (!at && !whole.empty())
        at = clearPosition(frame, whole.front(), area);
    if (!at && !essential.empty())
        at = clearPosition(frame, essential.front(), area);
    // Else over the windows, on as few of their buttons (the password box, "To tray") as may be.
    if (!at)
        at = leastCoveringPlace(frame, {}, spare, whole, area, preferred);
    return at ? *at : fittedPosition(QRect(preferred, frame), area);
}

} // namespace

void placeOpening(QWidget& window, std::initializer_list<const QWidget*> clearOf) {
    const QWidget* model = nullptr;
    Windows windows;
    for (const QWidget* w : clearOf)
        if (w && w != &window && w->isVisible() && !w->isMinimized()) {
            windows.emplace_back(w);
            if (!model)
                model = w;
        }
    const QMargins margins = frameMargins(window, model);
    QScreen* screen = model ? model->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A window that may be sized and is larger than the screen is made to fit (a small screen).
    const QSize room = area.size().shrunkBy(margins);
    if (window.minimumSize() != window.maximumSize() &&
        (window.width() > room.width() || window.height() > room.height()))
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
    // Where it is: the frame's corner (pos() once framed, and before the window is created, when a
    // place given to it is the frame's; in between, its inside's corner less the frame).
    const bool unframed = window.testAttribute(Qt::WA_WState_Created) && window.frameGeometry() == window.geometry();
    const QPoint preferred = unframed ? window.pos() - QPoint(margins.left(), margins.top()) : window.pos();
    placeFrame(window, openingCorner(window, windows, margins, area, preferred), margins);
    // Until the window is framed its frame is an estimate: the place is chosen again for the frame
    // it gets, if that one differs.
    if (FrameKeeper* keeper = keeperOf(window))
        keeper->setReplace([&window, windows, area, preferred](const QMargins& framed) -> std::optional<QPoint> {
            return openingCorner(window, windows, framed, area, preferred);
        });
}

void placeFirstOpening(QWidget& window, std::initializer_list<const QWidget*> clearOf) {
    static constexpr const char* kPlaced = "corvanePlacedOnce";
    if (window.property(kPlaced).toBool())
        return;
    window.setProperty(kPlaced, true);
    placeOpening(window, clearOf);
}

void stackAboveMainWindow(QWidget& window, bool on) {
    const QWidget* main = programMainWindow();
    if (main == &window)
        return;
    window.winId(); // the native window, which carries the stacking
    QWindow* native = window.windowHandle();
    QWindow* parent = on && main ? main->windowHandle() : nullptr;
    if (native && native->transientParent() != parent)
        native->setTransientParent(parent);
}

bool framePlaced(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    return window.isVisible() && native && native->isExposed() && framed(window) && !keeperOf(window);
}

const QWidget* programMainWindow() {
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_MAIN"))
            return w;
    return nullptr;
}

void keepOnScreen(QWidget& window) {
    keepOnScreen(window, window.frameGeometry());
}

void keepOnScreen(QWidget& window, const QRect& frame) {
    const QMargins margins = frameMargins(window, programMainWindow());
    QRect whole = frame;
    // A window whose frame is still to come: the frame it will have at its place.
    if (const FrameKeeper* keeper = keeperOf(window); keeper && !framed(window))
        whole = QRect(keeper->place(), frame.size().grownBy(margins));
    QScreen* screen = QGuiApplication::screenAt(whole.center());
    if (!screen)
        screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint to = fittedPosition(whole, screen->availableGeometry());
    if (to != whole.topLeft())
        placeFrame(window, to, margins);
}

} // namespace corvane
