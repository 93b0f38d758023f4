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
