#include "platform/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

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
        {avoid.left(), avoid.bottom() + 1},                // below
        {avoid.left(), avoid.top() - frame.height()},      // above
        {avoid.right() + 1, avoid.top()},                  // right
        {avoid.left() - frame.width(), avoid.top()},       // left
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

namespace {

QMargins framedMargins(const QWidget& w) {
    const QRect inside = w.geometry(), frame = w.frameGeometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

// Until the window manager has framed a placed window, where its frame lands depends on how it
// reads the place (frame or inside, by the window's gravity): once the frame is known, it is put
// right, for a short while and a few times at most (afterwards a move is the user's).
class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget& window, const QPoint& at) : QObject(&window), m_window(window), m_at(at) {
        setObjectName(QStringLiteral("corvaneFrameKeeper"));
        window.installEventFilter(this);
        QTimer::singleShot(kKeepMs, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && (event->type() == QEvent::Move || event->type() == QEvent::Show) &&
            m_corrections < 3)
            QTimer::singleShot(0, this, [this] { check(); });
        return false;
    }

private:
    static constexpr int kKeepMs = 2000;
    void check() {
        if (!m_window.isVisible() || m_window.frameGeometry() == m_window.geometry())
            return;
        if (m_window.pos() == m_at) {
            deleteLater(); // framed where it belongs: a later move is the user's
            return;
        }
        ++m_corrections;
        m_window.move(m_at);
    }
    QWidget& m_window;
    QPoint m_at;
    int m_corrections = 0;
};

} // namespace

QMargins frameMargins(const QWidget& window, const QWidget* model) {
    if (window.isVisible() && window.frameGeometry() != window.geometry())
        return framedMargins(window);
    if (model && model->isVisible() && model->frameGeometry() != model->geometry())
        return framedMargins(*model);
    return {1, 22, 1, 1}; // a title bar and thin borders
}

void placeFrame(QWidget& window, const QPoint& at, const QMargins& margins) {
    delete window.findChild<QObject*>(QStringLiteral("corvaneFrameKeeper"), Qt::FindDirectChildrenOnly);
    new FrameKeeper(window, at);
    QWindow* native = window.windowHandle();
    if (!window.testAttribute(Qt::WA_WState_Created) || !native) {
        // Before the first showing move() takes the frame's corner, and the window is created
        // with the hint.
        window.move(at);
    } else if (!window.isVisible()) {
        // A hidden window has no frame at the moment: the native window is told that the place
        // is its frame's.
        native->setFramePosition(at);
    } else if (window.frameGeometry() != window.geometry()) {
        window.move(at); // the frame's corner, the frame being known
    } else {
        // Shown, not framed yet: its inside goes where the frame will leave it.
        window.move(at + QPoint(margins.left(), margins.top()));
    }
}

void placeOpening(QWidget& window, std::initializer_list<const QWidget*> clearOf) {
    const QWidget* model = nullptr;
    std::vector<QRect> whole, essential;
    for (const QWidget* w : clearOf)
        if (w && w != &window && w->isVisible() && !w->isMinimized()) {
            const QRect frame = w->frameGeometry();
            whole.push_back(frame);
            const int keep = w->property(kKeepClearHeight).toInt();
            essential.push_back(keep > 0 ? QRect(frame.left(), frame.top(), frame.width(),
                                                 std::min(frame.height(), w->geometry().top() - frame.top() + keep))
                                         : frame);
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
    const QSize frame = window.size().grownBy(margins);
    // Where it is: the frame's corner (pos() once framed, and before the window is created, when a
    // place given to it is the frame's; in between, its inside's corner less the frame).
    const bool unframed = window.testAttribute(Qt::WA_WState_Created) && window.frameGeometry() == window.geometry();
    const QPoint preferred = unframed ? window.pos() - QPoint(margins.left(), margins.top()) : window.pos();
    std::optional<QPoint> at = openingPlace(frame, whole, area, preferred);
    if (!at)
        at = openingPlace(frame, essential, area, preferred);
    if (!at && !whole.empty())
        at = clearPosition(frame, whole.front(), area);
    if (!at && !essential.empty())
        at = clearPosition(frame, essential.front(), area);
    placeFrame(window, at ? *at : fittedPosition(QRect(preferred, frame), area), margins);
}

void placeFirstOpening(QWidget& window, std::initializer_list<const QWidget*> clearOf) {
    static constexpr const char* kPlaced = "corvanePlacedOnce";
    if (window.property(kPlaced).toBool())
        return;
    window.setProperty(kPlaced, true);
    placeOpening(window, clearOf);
}

const QWidget* programMainWindow() {
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_MAIN"))
            return w;
    return nullptr;
}

void keepOnScreen(QWidget& window) { keepOnScreen(window, window.frameGeometry()); }

void keepOnScreen(QWidget& window, const QRect& frame) {
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint to = fittedPosition(frame, screen->availableGeometry());
    if (to != frame.topLeft())
        window.move(to); // move() places the frame's top left corner
}

} // namespace corvane
