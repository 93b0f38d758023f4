/*
 * Measures the bounding box of all monitors in twips and checks sizes against it along each axis.
 */
#include "platform/qt/ScreenBounds.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace corvane {

QSize screenUnionTwips() {
    QRect all;
    // Without a GUI application no screens are read, so the 16-bit bound applies.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens())
            all = all.united(screen->geometry());
    const int bound = static_cast<int>(kMaxWindowTwips);
    if (all.isEmpty())
        return {bound, bound};
    // At 15 twips a pixel, a 1920-pixel-wide union gives 28800.
    return {std::min(all.width() * 15, bound), std::min(all.height() * 15, bound)};
}

bool fitsScreenWidth(double twips) {
    // NaN or infinite sizes never fit.
    return std::isfinite(twips) && twips <= screenUnionTwips().width();
}
bool fitsScreenHeight(double twips) {
    return std::isfinite(twips) && twips <= screenUnionTwips().height();
}

} // namespace corvane
