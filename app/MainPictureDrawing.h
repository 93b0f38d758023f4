#pragma once
// The drawing steps the pictures of the main window share (MainPictures.h draws them by id):
// the fonts that fit, and the small signs, each into its rectangle of the picture.
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace corvane {

// The painter's font at `pixels` (at least 6), bold or not.
void setPixelFont(QPainter& p, int pixels, bool bold);
// The largest pixel size up to `pixels` at which the text fits the width.
void setFittingFont(QPainter& p, const QString& text, int pixels, bool bold, qreal width);

void drawKeyboardWindowSign(QPainter& p, const QRectF& r);
// "Add button" (add) or "Edit buttons".
void drawButtonEntry(QPainter& p, const QRectF& r, bool add);
void drawFileIn(QPainter& p, const QRectF& r);
void drawManual(QPainter& p, const QRectF& r);
void drawManualWord(QPainter& p, const QRectF& r);
void drawLink(QPainter& p, const QRectF& r);
void drawArrows(QPainter& p, const QRectF& r);
// Frames 0 to 9, each turned 10 degrees further.
void drawGear(QPainter& p, const QRectF& r, int frame);
// second: the lighter blue; named: the product's name written on it.
void drawLogo(QPainter& p, const QRectF& r, QSize size, bool second, bool named);
void drawCover(QPainter& p, QSize size);

} // namespace corvane
