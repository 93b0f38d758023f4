#include "app/MainPictureDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

// The small signs of the main window: the keyboard window, the on-screen buttons' entries, the
// file output, the manual, the links and arrows, the gear, the logos and the covers.

namespace corvane {

// The on-screen keyboard window: a small window of keys.
void drawKeyboardWindowSign(QPainter& p, const QRectF& r) {
    p.setBrush(QColor(245, 245, 250));
    p.setPen(QPen(QColor(20, 60, 130), 1));
    p.drawRect(r);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 6), QColor(20, 60, 130));
    p.setBrush(QColor(200, 210, 230));
    const qreal kw = (r.width() - 8) / 4, kh = (r.height() - 12) / 3;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRoundedRect(QRectF(r.left() + 2 + col * (kw + 1.3), r.top() + 8 + row * (kh + 1), kw, kh), 2, 2);
}

// The on-screen buttons' entries: a raised face with a sign and the entry's word.
void drawButtonEntry(QPainter& p, const QRectF& r, bool add) {
    p.setPen(QPen(QColor(20, 60, 130), 1));
    p.setBrush(QColor(245, 245, 250));
    p.drawRoundedRect(r, 4, 4);
    const qreal side = r.height() - 6;
    const QRectF sign(r.left() + 4, r.top() + 3, side, side);
    p.setBrush(QColor(200, 210, 230));
    p.drawRoundedRect(sign, 2, 2);
    p.setPen(QPen(QColor(20, 60, 130), 2));
    if (add) {
        p.drawLine(QPointF(sign.center().x(), sign.top() + 3), QPointF(sign.center().x(), sign.bottom() - 3));
        p.drawLine(QPointF(sign.left() + 3, sign.center().y()), QPointF(sign.right() - 3, sign.center().y()));
    } else {
        // A pencil across the face.
        p.drawLine(QPointF(sign.left() + 3, sign.bottom() - 3), QPointF(sign.right() - 3, sign.top() + 3));
        p.drawLine(QPointF(sign.left() + 3, sign.bottom() - 3), QPointF(sign.left() + 6, sign.bottom() - 3));
    }
    const QString word = add ? QStringLiteral("Add button") : QStringLiteral("Edit buttons");
    const QRectF text(sign.right() + 4, r.top(), r.right() - sign.right() - 6, r.height());
    p.setPen(QColor(20, 60, 130));
    setFittingFont(p, word, 12, true, text.width());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, word);
}

// Write mode: the routed lines go into the file, a page with an arrow into it.
void drawFileIn(QPainter& p, const QRectF& r) {
    const QColor ink(20, 60, 130);
    const qreal w = r.width(), h = r.height();
    const QRectF page(r.left() + w * 0.1, r.top() + h * 0.05, w * 0.8, h * 0.9);
    const qreal fold = page.width() * 0.35;
    QPolygonF sheet;
    sheet << page.topLeft() << QPointF(page.right() - fold, page.top()) << QPointF(page.right(), page.top() + fold)
          << page.bottomRight() << page.bottomLeft();
    p.setPen(QPen(ink, 1));
    p.setBrush(QColor(245, 245, 250));
    p.drawPolygon(sheet);
    p.setPen(QPen(QColor(30, 90, 200), 1.6));
    const qreal y = page.top() + page.height() * 0.6;
    const qreal tip = page.left() + page.width() * 0.22, end = page.right() - 1;
    p.drawLine(QPointF(end, y), QPointF(tip, y));
    p.drawLine(QPointF(tip, y), QPointF(tip + 3, y - 3));
    p.drawLine(QPointF(tip, y), QPointF(tip + 3, y + 3));
}

// The manual: an open book, its two pages lined.
void drawManual(QPainter& p, const QRectF& r) {
    const QColor ink(20, 60, 130);
    const qreal w = r.width(), h = r.height();
    const QRectF book(r.left() + w * 0.06, r.top() + h * 0.18, w * 0.88, h * 0.64);
    const qreal mid = book.center().x();
    p.setPen(QPen(ink, 1.2));
    p.setBrush(QColor(245, 245, 250));
    QPolygonF left, right;
    left << QPointF(mid, book.top() + 2) << QPointF(book.left(), book.top()) << QPointF(book.left(), book.bottom())
         << QPointF(mid, book.bottom() + 2);
    right << QPointF(mid, book.top() + 2) << QPointF(book.right(), book.top()) << QPointF(book.right(), book.bottom())
          << QPointF(mid, book.bottom() + 2);
    p.drawPolygon(left);
    p.drawPolygon(right);
    p.setPen(QPen(ink, 1));
    for (int i = 1; i <= 3; ++i) {
        const qreal y = book.top() + book.height() * i / 4.5;
        p.drawLine(QPointF(book.left() + 3, y), QPointF(mid - 3, y + 1));
        p.drawLine(QPointF(mid + 3, y + 1), QPointF(book.right() - 3, y));
    }
}

// The manual's entry beside the book: its word, in the links' blue.
void drawManualWord(QPainter& p, const QRectF& r) {
    const QString word = QStringLiteral("Manual");
    p.setPen(QColor(20, 60, 200));
    setFittingFont(p, word, std::min(14, static_cast<int>(r.height()) - 4), true, r.width() - 2);
    QFont f = p.font();
    f.setUnderline(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, word);
}

// The link between two sections: a green line.
void drawLink(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(60, 150, 60), 3));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

// Input arrows: a row of blue arrows pointing right.
void drawArrows(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(30, 90, 200), 2));
    const qreal y = r.center().y();
    for (qreal x = r.left() + 2; x + 8 < r.right(); x += 12) {
        p.drawLine(QPointF(x, y), QPointF(x + 8, y));
        p.drawLine(QPointF(x + 8, y), QPointF(x + 4, y - 4));
        p.drawLine(QPointF(x + 8, y), QPointF(x + 4, y + 4));
    }
}

// One frame of the turning gear.
void drawGear(QPainter& p, const QRectF& r, int frame) {
    p.translate(r.center());
    p.rotate(frame * 10.0);
    const qreal radius = std::min(r.width(), r.height()) / 2 - 1;
    QPainterPath teeth;
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.rotate(i * 30.0);
        p.fillRect(QRectF(-radius * 0.12, -radius, radius * 0.24, radius * 0.3), QColor(110, 110, 120));
        p.restore();
    }
    p.setBrush(QColor(110, 110, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0, 0), radius * 0.78, radius * 0.78);
    p.setBrush(QColor(210, 210, 210));
    p.drawEllipse(QPointF(0, 0), radius * 0.3, radius * 0.3);
}

// A logo or a program's sign: a rounded square, the logo with the product's name on it.
void drawLogo(QPainter& p, const QRectF& r, QSize size, bool second, bool named) {
    p.setBrush(second ? QColor(40, 120, 200) : QColor(20, 60, 130));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, 6, 6);
    if (named) {
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(std::max(8, size.height() / 3));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("Corvane Dozedezo"));
    }
}

// Opaque to its edges: one cover hides its section as two laid over each other do.
void drawCover(QPainter& p, QSize size) {
    p.fillRect(QRect(QPoint(0, 0), size), QColor(160, 160, 160));
    p.setPen(QPen(QColor(110, 110, 110), 1, Qt::DashLine));
    for (int x = -size.height(); x < size.width(); x += 14)
        p.drawLine(x, size.height(), x + size.height(), 0);
}

} // namespace corvane
