/*
 * Draws every picture of the main window into a pixmap by its string id and hands out the static
 * tables behind them. drawMainPicture is the entry point: it looks in QPixmapCache by id and size
 * and, on a miss, paintMainPicture picks a drawing routine from the id, falling back to a plain
 * frame. The Regions table feeds both the diagram picture and diagramSection, and the Faces table
 * feeds both the configuration buttons' faces and configButtonFace, so each position or title
 * lives in one place. The font helpers here are shared with the sign routines declared in
 * MainPictureDrawing.h.
 */
#include "app/MainPictures.h"

#include "app/MainPictureDrawing.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPolygonF>

#include <algorithm>
#include <cstring>

namespace corvane {

// Changes only the size and weight of the painter's current font and keeps its family; a size of 0
// or a negative size from a very small picture still yields 6 pixels.
void setPixelFont(QPainter& p, int pixels, bool bold) {
    QFont f = p.font();
    f.setPixelSize(std::max(6, pixels));
    f.setBold(bold);
    p.setFont(f);
}

void setFittingFont(QPainter& p, const QString& text, int pixels, bool bold, qreal width) {
    // Steps down one pixel at a time and stops at the first size whose advance fits the width. For
    // 12 pixels and a text that never fits, it tries 12 down to 7 and then leaves 6 set, even
    // though 6 is still too wide.
    for (; pixels > 6; --pixels) {
        setPixelFont(p, pixels, bold);
        if (p.fontMetrics().horizontalAdvance(text) <= width)
            return;
    }
    // Reached when no size above 6 fits, or when pixels started at 6 or below; setPixelFont then
    // raises anything under 6 to 6.
    setPixelFont(p, pixels, bold);
}

namespace {

// Positions are kept in twips and turned into pixels at this fixed rate, so 2700 twips become 180
// pixels.
constexpr qreal TwipsPerPixel = 15.0;

// Divides all four values by the same rate, whatever the picture's size; for example twips(60,
// 450, 2700, 1830) gives (4, 30, 180, 122).
QRectF twips(qreal left, qreal top, qreal width, qreal height) {
    return {left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel, height / TwipsPerPixel};
}

// The sections of the diagram (twips inside FR_MAIN): where each one's controls lie, so that
// the configuration panels, which open over the middle, never cover a section's buttons.
struct Region {
    const char* title;
    qreal left, top, width, height;
    bool titleRight; // the title sits right of the section's Enable box
};
// The order here sets only the drawing order. Lookups go by title and take the first match, so
// titles must stay unique.
const Region Regions[] = {
    {"TOOLS", 60, 450, 2700, 1830, false},
    {"SERIAL PORT", 60, 2340, 2700, 2010, true},
    {"FILE", 60, 4395, 2700, 1665, true},
    {"PLUGIN LINK", 2790, 60, 2850, 1650, true},
    {"ON-SCREEN BUTTONS", 5700, 60, 2850, 1650, true},
    {"TCP/IP", 8610, 1695, 2820, 1710, true},
    {"KEYBOARD", 8610, 3465, 2820, 2565, true},
};
// Tiles run left to right with gaps between them. Each tile's to must stay below kBannerTwips, or
// the tile is drawn past the right edge.
const BannerTile kBannerTiles[] = {
    {100, 1000, "Serial scales", "Guide: scales on a serial port", "guide-serial-scales.pdf"},
    {1135, 2035, "USB scales", "Guide: USB scales", "guide-usb-scales.pdf"},
    {2185, 3085, "Barcode scanners", "Guide: barcode scanners", "guide-barcode-scanners.pdf"},
    {3220, 4120, "Digital calipers", "Guide: digital calipers", "guide-digital-calipers.pdf"},
    {4255, 5155, "Mobile terminals", "Guide: data from mobile terminals through the telnet server",
     "guide-mobile-terminals-telnet.pdf"},
    {5290, 6190, "Caller-ID modems", "Guide: caller-id modems", "guide-caller-id-modems.pdf"},
    {6325, 7210, "Caller-ID units", "Guide: caller-id products", "guide-caller-id-products.pdf"},
    {7360, 8245, "Box sizes", "Guide: package dimensioning systems", "guide-package-dimensioning.pdf"},
    {8395, 9295, "Serial port test", "Guide: testing a serial port", "guide-serial-port-test.pdf"},
    {9430, 10315, "Code 39 font", "Download: a Code 39 barcode font", "code39-barcode-font.zip"},
    {10465, 11350, "Other guides", "The documentation page", ""},
};
// The design width that maps the tiles onto any pixel width; changing it rescales every tile.
constexpr int kBannerTwips = 11490;

void drawBanner(QPainter& p, QSize size) {
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(20, 60, 130));
    g.setColorAt(1, QColor(40, 120, 200));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    // Scales only horizontally. At 766 pixels wide the factor is 766/11490, about 0.0667, so the
    // first tile spans x 6.7 to 66.7, while every tile keeps y 3 and the full height less 6.
    const qreal scale = static_cast<qreal>(size.width()) / kBannerTwips;
    for (const BannerTile& t : kBannerTiles) {
        const QRectF tile(t.from * scale, 3, (t.to - t.from) * scale, size.height() - 6);
        p.setPen(QPen(QColor(10, 40, 100), 1));
        p.setBrush(QColor(235, 242, 252));
        p.drawRoundedRect(tile, 5, 5);
        // A coloured strip on top, as a sign of the tile; the name under it, on up to two lines.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 120, 200));
        // An 8-pixel strip inset by 3; the name is drawn from 12 pixels below the tile's top, so
        // it starts under the strip.
        p.drawRoundedRect(QRectF(tile.left() + 3, tile.top() + 3, tile.width() - 6, 8), 3, 3);
        p.setPen(QColor(20, 40, 90));
        setPixelFont(p, 11, true);
        // Word wrap, centred in the rest of the tile, lets a longer name break onto a second line
        // at the fixed 11-pixel bold size.
        p.drawText(tile.adjusted(2, 12, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, QString::fromLatin1(t.name));
    }
}

} // namespace

// The span views the static table itself, so it stays valid for the program's whole run and holds
// the eleven entries.
std::span<const BannerTile> bannerTiles() {
    return kBannerTiles;
}

// Compares exactly and case-sensitively against Regions. The casts keep the whole-twip design
// values unchanged, and an unknown or empty title gets the zero rectangle.
DiagramArea diagramSection(std::string_view title) {
    for (const Region& r : Regions)
        if (title == r.title)
            return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width),
                    static_cast<int>(r.height)};
    return {0, 0, 0, 0};
}

namespace {

// Texts beside the keyboard section's two switches (twips inside FR_MAIN).
struct Note {
    const char* text;
    qreal left, top, width, height;
};
const Note Notes[] = {
    {"Typing", 10200, 4560, 1200, 240},
    {"Key capture:", 8700, 5040, 1600, 300},
};

// Lays out in fixed twips, so the picture's size only sets how much grey background is filled. The
// sections reach about 762 by 404 pixels, and anything smaller crops them.
void drawDiagram(QPainter& p, QSize size) {
    p.fillRect(QRect(QPoint(0, 0), size), QColor(0xD2, 0xD2, 0xD2));
    // The central box runs from (298, 220) to (458, 293.3) pixels; every connector starts at its
    // centre, (378, 256.7).
    const QRectF centre = twips(4470, 3300, 2400, 1100);
    p.setPen(QPen(QColor(120, 120, 130), 3));
    // Connectors are drawn first so the section boxes drawn after them cover their ends. Clamping
    // the centre into each box gives the box's point nearest to it, so a line reaches a box's near
    // edge, or its corner for a box off to the side.
    for (const Region& r : Regions) {
        const QRectF box = twips(r.left, r.top, r.width, r.height);
        QPointF to = box.center();
        to.setX(std::clamp(centre.center().x(), box.left(), box.right()));
        to.setY(std::clamp(centre.center().y(), box.top(), box.bottom()));
        p.drawLine(centre.center(), to);
    }
    for (const Region& r : Regions) {
        const QRectF box = twips(r.left, r.top, r.width, r.height);
        p.setPen(QPen(QColor(140, 140, 150), 1));
        p.setBrush(QColor(0xE4, 0xE4, 0xE8));
        p.drawRoundedRect(box, 6, 6);
        p.setPen(QColor(20, 60, 130));
        // With titleRight, the left 78 pixels of the box stay free for the Enable box and the
        // title is right-aligned in the rest. Otherwise the title is left-aligned with a 6-pixel
        // margin on each side. Both boxes are 18 pixels high and start 3 pixels below the box's
        // top.
        const QRectF title = r.titleRight ? QRectF(box.left() + 78, box.top() + 3, box.width() - 82, 18)
                                          : QRectF(box.left() + 6, box.top() + 3, box.width() - 12, 18);
        setFittingFont(p, QString::fromLatin1(r.title), 12, true, title.width());
        p.drawText(title, (r.titleRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QString::fromLatin1(r.title));
    }
    setPixelFont(p, 11, false);
    p.setPen(QColor(40, 40, 40));
    for (const Note& n : Notes)
        p.drawText(twips(n.left, n.top, n.width, n.height), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(n.text));
    // Under the transparent hot area B_PASSWORD_EDIT, top left.
    setPixelFont(p, 11, false);
    p.setPen(QColor(20, 60, 130));
    // The text lies in the box at (6, 2), sized 138 by 23 pixels.
    p.drawText(twips(90, 30, 2070, 345), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Change the passwords..."));
    p.setPen(QPen(QColor(10, 40, 100), 2));
    p.setBrush(QColor(20, 60, 130));
    // The central box is drawn last, so it lies above the connector lines that start at its
    // centre.
    p.drawRoundedRect(centre, 10, 10);
    p.setPen(Qt::white);
    setPixelFont(p, 14, true);
    p.drawText(centre, Qt::AlignCenter, QStringLiteral("Corvane Dozedezo"));
}

// A section's sign on a configuration button, drawn in the square r.
void drawSectionSign(QPainter& p, const std::string& id, const QRectF& r) {
    const QColor ink(20, 60, 130);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    const qreal w = r.width(), h = r.height();
    // Each branch draws inside r in proportions of its width w and height h, so a sign scales with
    // the button. An id that matches no branch leaves the square empty.
    if (id == "cfg_serial") {
        // A 9-pin connector.
        QPolygonF shell({QPointF(r.left(), r.top() + h * 0.2), QPointF(r.right(), r.top() + h * 0.2),
                         QPointF(r.right() - w * 0.15, r.bottom() - h * 0.2),
                         QPointF(r.left() + w * 0.15, r.bottom() - h * 0.2)});
        p.setBrush(QColor(200, 210, 230));
        p.drawPolygon(shell);
        p.setBrush(ink);
        // Five pins sit on the upper row and four on the lower. Each lower pin is offset half a
        // step, 0.075 of the width, so it falls between two upper pins.
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(r.left() + w * (0.2 + i * 0.15), r.top() + h * 0.38), 1.6, 1.6);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(r.left() + w * (0.275 + i * 0.15), r.top() + h * 0.6), 1.6, 1.6);
    } else if (id == "cfg_file") {
        QPainterPath page;
        page.moveTo(r.left() + w * 0.2, r.top());
        page.lineTo(r.left() + w * 0.6, r.top());
        page.lineTo(r.left() + w * 0.8, r.top() + h * 0.2);
        page.lineTo(r.left() + w * 0.8, r.bottom());
        page.lineTo(r.left() + w * 0.2, r.bottom());
        page.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(page);
        // Three text lines at 43, 61 and 79 percent of the height, running from 30 to 70 percent
        // of the width.
        for (int i = 1; i <= 3; ++i)
            p.drawLine(QPointF(r.left() + w * 0.3, r.top() + h * (0.25 + i * 0.18)),
                       QPointF(r.left() + w * 0.7, r.top() + h * (0.25 + i * 0.18)));
    } else if (id == "cfg_tcp") {
        const QPointF a(r.left() + w * 0.5, r.top() + h * 0.15), b(r.left() + w * 0.15, r.bottom() - h * 0.15),
            c(r.right() - w * 0.15, r.bottom() - h * 0.15);
        p.drawLine(a, b);
        p.drawLine(a, c);
        p.drawLine(b, c);
        p.setBrush(QColor(60, 150, 230));
        // The node radius follows the width alone: 13 percent of w.
        for (QPointF n : {a, b, c})
            p.drawEllipse(n, w * 0.13, w * 0.13);
    } else if (id == "cfg_kb") {
        const QRectF board(r.left(), r.top() + h * 0.25, w, h * 0.5);
        p.setBrush(QColor(200, 210, 230));
        p.drawRoundedRect(board, 2, 2);
        p.setBrush(ink);
        // Two rows of five keys, each a fifth of the width less 4 pixels of margin, with 2 pixels
        // between keys; a wide bar is drawn below the rows.
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 5; ++i)
                p.drawRect(QRectF(board.left() + 2 + i * (w - 4) / 5, board.top() + 2 + row * h * 0.14, (w - 4) / 5 - 2,
                                  h * 0.09));
        p.drawRect(QRectF(board.left() + w * 0.25, board.bottom() - h * 0.14, w * 0.5, h * 0.08));
    } else if (id == "cfg_debugger") {
        const QRectF screen(r.left(), r.top() + h * 0.08, w, h * 0.68);
        p.setBrush(QColor(30, 30, 40));
        p.drawRoundedRect(screen, 2, 2);
        p.setPen(QPen(QColor(120, 230, 120), 1.4));
        // The four text lines on the screen alternate between three quarters and half of the width
        // and sit 4 pixels apart.
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(screen.left() + 3, screen.top() + 4 + i * 4),
                       QPointF(screen.left() + 3 + (i % 2 ? w * 0.5 : w * 0.75), screen.top() + 4 + i * 4));
        // Puts back the ink pen after the green lines, so the stand is drawn in the sign's colour.
        p.setPen(QPen(ink, 1.6));
        p.drawLine(QPointF(r.center().x(), screen.bottom()), QPointF(r.center().x(), r.bottom() - 1));
        p.drawLine(QPointF(r.left() + w * 0.3, r.bottom() - 1), QPointF(r.right() - w * 0.3, r.bottom() - 1));
    } else if (id == "cfg_filtering") {
        QPolygonF funnel({QPointF(r.left(), r.top() + h * 0.1), QPointF(r.right(), r.top() + h * 0.1),
                          QPointF(r.left() + w * 0.6, r.top() + h * 0.55), QPointF(r.left() + w * 0.6, r.bottom()),
                          QPointF(r.left() + w * 0.4, r.bottom() - h * 0.1),
                          QPointF(r.left() + w * 0.4, r.top() + h * 0.55)});
        p.setBrush(QColor(230, 170, 40));
        p.drawPolygon(funnel);
    }
}

// The order here is the index that FaceOfButton uses, so inserting or moving an entry needs the
// indices there moved with it.
const ConfigButtonFace Faces[] = {
    {"cfg_serial", "SERIAL PORT", "Serial Port Configuration"},
    {"cfg_file", "FILE", "File Configuration"},
    {"cfg_tcp", "TCP/IP", "TCP/IP Configuration"},
    {"cfg_kb", "KEYBOARD", "Keyboard Configuration"},
    {"cfg_debugger", "DEBUGGER", "Debugger"},
    {"cfg_filtering", "DATA FILTERING", "Data Filtering: Search and Replace"},
};
// Maps widget names to indices into Faces; configButtonFace finds no face for a name that is
// absent here.
const std::pair<const char*, int> FaceOfButton[] = {
    {"B_CFG_SERIAL", 0}, {"B_CFG_FILE", 1},     {"B_CFG_TCPIP", 2},
    {"B_CFG_KB", 3},     {"B_CFG_DEBUGGER", 4}, {"B_CFG_DATA_FILTERING", 5},
};

void drawConfigButton(QPainter& p, const std::string& id, QSize size) {
    // Without a break, the last matching entry wins; the ids shown are unique, so it is the only
    // one. A cfg_ id with no entry keeps face null and gets no title.
    const ConfigButtonFace* face = nullptr;
    for (const ConfigButtonFace& f : Faces)
        if (id == f.id)
            face = &f;
    // The half-pixel inset puts the 1-pixel border on whole pixels under antialiasing.
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(250, 250, 252));
    g.setColorAt(1, QColor(205, 212, 225));
    p.setBrush(g);
    p.setPen(QPen(QColor(20, 60, 130), 1));
    p.drawRoundedRect(r, 5, 5);
    // The sign square is the smaller of 42 percent of the height and half the width, centred
    // across and 4 pixels from the top. At 90 by 60 pixels it is 25.2, the title box starts at
    // 30.2, and CONFIGURATION fills 43.2 to 54.2.
    const qreal sign = std::min<qreal>(size.height() * 0.42, size.width() * 0.5);
    drawSectionSign(p, id, QRectF((size.width() - sign) / 2, 4, sign, sign));
    p.setPen(QColor(20, 20, 30));
    const QRectF titleBox(2, 5 + sign, size.width() - 4, 13);
    if (face) {
        setFittingFont(p, QString::fromLatin1(face->title), 10, true, titleBox.width());
        p.drawText(titleBox, Qt::AlignCenter, QString::fromLatin1(face->title));
    }
    // The tools open their panels directly; the channels' buttons say CONFIGURATION.
    if (id != "cfg_debugger" && id != "cfg_filtering") {
        // This also writes CONFIGURATION on a cfg_ id that has no face.
        p.setPen(QColor(180, 30, 30));
        setPixelFont(p, 8, true);
        p.drawText(QRectF(2, titleBox.bottom(), size.width() - 4, 11), Qt::AlignCenter,
                   QStringLiteral("CONFIGURATION"));
    }
}

// The knob's diameter is the height less 4, and the label takes the side opposite the knob: ON on
// the left with the knob on the right, OFF on the right with the knob on the left. For a 40 by 16
// rectangle, d is 12, the font is max(7, 8) = 8 pixels and the label box is 22 wide.
void drawSwitch(QPainter& p, const QRectF& r, bool on) {
    p.setBrush(on ? QColor(60, 170, 60) : QColor(150, 150, 150));
    p.setPen(Qt::darkGray);
    // A radius of half the height rounds the ends fully into a pill.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const qreal d = r.height() - 4;
    p.setPen(Qt::white);
    setPixelFont(p, std::max(7, static_cast<int>(r.height() * 0.55)), true);
    const QRectF label = on ? QRectF(r.left() + 3, r.top(), r.width() - d - 6, r.height())
                            : QRectF(r.left() + d + 3, r.top(), r.width() - d - 6, r.height());
    p.drawText(label, Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    p.setBrush(Qt::white);
    p.setPen(Qt::darkGray);
    p.drawEllipse(QRectF(on ? r.right() - d - 2 : r.left() + 2, r.top() + 2, d, d));
}

// The triangle fills a square at the left whose side is the height less 2. At 20 pixels high, h is
// 18, the exclamation mark gets 10 pixels and the text 9.
void drawWarning(QPainter& p, QSize size) {
    const qreal h = size.height() - 2;
    QPolygonF triangle({QPointF(1 + h / 2, 1), QPointF(1 + h, 1 + h), QPointF(1, 1 + h)});
    p.setBrush(QColor(255, 128, 128));
    p.setPen(QPen(QColor(170, 0, 0), 1.5));
    p.drawPolygon(triangle);
    p.setPen(QColor(120, 0, 0));
    setPixelFont(p, static_cast<int>(h * 0.6), true);
    p.drawText(QRectF(1, h * 0.25, h, h * 0.8), Qt::AlignCenter, QStringLiteral("!"));
    // The text appears only when the picture is more than twice as wide as it is high; it starts 5
    // pixels right of the triangle.
    if (size.width() > size.height() * 2) {
        setPixelFont(p, std::min(12, static_cast<int>(h * 0.5)), true);
        p.drawText(QRectF(h + 5, 0, size.width() - h - 6, size.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Port error"));
    }
}

// Centres a square whose side is the smaller dimension less 2, draws a narrow page inset 20
// percent across and 5 percent down, then a red circle and one diagonal over it.
void drawReadOnly(QPainter& p, QSize size) {
    const qreal s = std::min(size.width(), size.height()) - 2;
    const QRectF r((size.width() - s) / 2, (size.height() - s) / 2, s, s);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawRect(r.adjusted(s * 0.2, s * 0.05, -s * 0.2, -s * 0.05));
    p.setPen(QPen(QColor(200, 0, 0), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
    p.drawLine(QPointF(r.left() + s * 0.2, r.top() + s * 0.2), QPointF(r.right() - s * 0.2, r.bottom() - s * 0.2));
}

void drawSave(QPainter& p, QSize size) {
    const qreal s = std::min(size.width(), size.height()) - 2;
    // Anchored at the top left rather than centred, so a wide picture leaves its right side empty.
    const QRectF r(1, 1, s, s);
    p.setBrush(QColor(20, 60, 130));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + s * 0.2, r.top() + s * 0.08, s * 0.6, s * 0.35));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(r.left() + s * 0.25, r.top() + s * 0.58, s * 0.5, s * 0.36));
}

void drawTypingWindow(QPainter& p, QSize size) {
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(20, 60, 130), 1));
    p.drawRect(r);
    // The top quarter is a title bar; the text sits in the lower three quarters, with a font of 45
    // percent of the height.
    p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.25), QColor(20, 60, 130));
    p.setPen(QColor(20, 20, 20));
    setPixelFont(p, static_cast<int>(r.height() * 0.45), true);
    p.drawText(QRectF(r.left(), r.top() + r.height() * 0.25, r.width(), r.height() * 0.75), Qt::AlignCenter,
               QStringLiteral("Ab|"));
}

} // namespace

// Returns a pointer into the static Faces table, valid for the whole run, or nullptr for any name
// not in FaceOfButton; names are compared exactly.
const ConfigButtonFace* configButtonFace(const std::string& buttonName) {
    for (const auto& [name, face] : FaceOfButton)
        if (buttonName == name)
            return &Faces[face];
    return nullptr;
}

namespace {

// An unknown id: a plain frame.
void drawFrame(QPainter& p, const QRectF& r) {
    p.setPen(QColor(90, 90, 90));
    p.drawRect(r);
}

// Starts from a transparent pixmap, so anything a routine leaves unpainted shows what lies behind
// it. r is the picture inset by 1 pixel; some routines take r, others take the full size and lay
// themselves out.
QPixmap paintMainPicture(const std::string& id, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    // Exact ids are tested before the prefix tests, and the switch and plugin pairs share one
    // face, on for an id ending in _on. The gear's frame is the value of the id's last character
    // as a digit, so gear3 turns 30 degrees. Logo and prog ids take the lighter blue when they end
    // in 2, and only logo ids get the name written.
    if (id == "switch_on" || id == "switch_off" || id == "plugin_on" || id == "plugin_off")
        drawSwitch(p, r, id.ends_with("_on"));
    else if (id.starts_with("cfg_"))
        drawConfigButton(p, id, size);
    else if (id == "warning")
        drawWarning(p, size);
    else if (id == "readonly")
        drawReadOnly(p, size);
    else if (id == "save")
        drawSave(p, size);
    else if (id == "typing")
        drawTypingWindow(p, size);
    else if (id == "diagram")
        drawDiagram(p, size);
    else if (id == "kbwindow")
        drawKeyboardWindowSign(p, r);
    else if (id == "add_button" || id == "edit_buttons")
        drawButtonEntry(p, r, id == "add_button");
    else if (id == "file_in")
        drawFileIn(p, r);
    else if (id == "manual")
        drawManual(p, r);
    else if (id == "manual_word")
        drawManualWord(p, r);
    else if (id == "link")
        drawLink(p, r);
    else if (id == "arrows")
        drawArrows(p, r);
    else if (id.starts_with("gear"))
        drawGear(p, r, id.back() - '0');
    else if (id.starts_with("logo") || id.starts_with("prog"))
        drawLogo(p, r, size, id.back() == '2', id.starts_with("logo"));
    else if (id == "cover")
        drawCover(p, size);
    else if (id == "bar")
        drawBanner(p, size);
    else
        drawFrame(p, r);
    return pm;
}

} // namespace

// Each picture is drawn once per id and size: the gear animation shows the same few frames over
// and over, ten times a second, while the window is visible.
QPixmap drawMainPicture(const std::string& id, QSize size) {
    // An empty size falls back to 40 by 20 pixels before the key is built, so it is cached under
    // that size.
    if (size.isEmpty())
        size = QSize(40, 20);
    // The key joins the id and the size, so one id at two sizes makes two entries; for example
    // gear3 at 24 by 24 becomes corvane-picture:gear3:24x24.
    const QString key =
        QStringLiteral("corvane-picture:%1:%2x%3").arg(QString::fromStdString(id)).arg(size.width()).arg(size.height());
    QPixmap pm;
    // QPixmapCache may evict entries at any time; a miss simply paints again, so the result is the
    // same either way.
    if (!QPixmapCache::find(key, &pm)) {
        pm = paintMainPicture(id, size);
        QPixmapCache::insert(key, pm);
    }
    return pm;
}

// Draws afresh on each call, without the cache. The close mark takes 12 by 12 pixels at the top
// right, which is why the lines get the width less 24.
QPixmap drawPasswordHint(const QStringList& lines, bool lastLarge, QSize size) {
    if (size.isEmpty())
        size = QSize(340, 47);
    QPixmap pm(size);
    pm.fill(QColor(255, 255, 225));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 130), 1));
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    // The close mark, top right.
    const QRectF close(size.width() - 15, 2, 12, 12);
    p.setPen(QPen(QColor(150, 0, 0), 2));
    p.drawLine(close.topLeft() + QPointF(2, 2), close.bottomRight() - QPointF(2, 2));
    p.drawLine(close.topRight() + QPointF(-2, 2), close.bottomLeft() + QPointF(2, -2));
    const int count = static_cast<int>(lines.size());
    // The last line gets 45 percent of the height only when there are at least two lines; the
    // others share what remains, less 4 pixels. For 47 pixels and three lines, the last is 21.15
    // high with a 16-pixel bold font, and the other two are 10.925 each with a 7-pixel regular
    // font. A single line always gets the small style at the full 43 pixels, and with no lines
    // only the frame and the mark are drawn.
    const qreal large = lastLarge && count > 1 ? size.height() * 0.45 : 0;
    const qreal small =
        count - (large > 0 ? 1 : 0) > 0 ? (size.height() - large - 4) / (count - (large > 0 ? 1 : 0)) : 0;
    qreal y = 2;
    p.setPen(QColor(20, 20, 30));
    for (int i = 0; i < count; ++i) {
        const bool big = large > 0 && i == count - 1;
        const qreal h = big ? large : small;
        setFittingFont(p, lines[i], static_cast<int>(h * (big ? 0.8 : 0.72)), big, size.width() - 24);
        // Switches the pen to blue only for the large line; since it comes last, no later line
        // inherits the colour.
        if (big)
            p.setPen(QColor(20, 60, 130));
        p.drawText(QRectF(6, y, size.width() - 24, h), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        // Lines stack from y = 2 with no gap between them.
        y += h;
    }
    return pm;
}

} // namespace corvane
