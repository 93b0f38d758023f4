#include "platform/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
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
