/*
 * Builds a window's controls from a design table into a ControlSet, binds a widget to each, and
 * keeps the widgets in a map by name and index. It also keeps the window's size and place in twips
 * alongside Qt's pixels. setSizeTwips and resizeEvent share one guard around Form_Resize. The
 * toggle methods keep the on-top state in the toggle's Tag, and closeEvent turns the close box
 * into the closed signal.
 */
#include "tools/ToolWindow.h"

#include "pipeline/Numbers.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlBinder.h"
#include "platform/controls/ControlWidget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace corvane {

namespace {

// An array member gets a key such as "SW_FROM(0)" and index -1 gets the plain "SW_FROM", so the
// two never collide.
std::string key(const std::string& name, int index) {
    return index < 0 ? name : name + "(" + std::to_string(index) + ")";
}

} // namespace

ToolWindow::ToolWindow(const std::string& formName, Qt::WindowFlags flags, QWidget* parent) : QWidget(parent, flags) {
    setObjectName(QString::fromStdString(formName));
}

ToolWindow::~ToolWindow() {
    // The window's own handlers are gone with it: a box that loses the focus as it is destroyed
    // runs nothing.
    for (Control* c : m_controls.all())
        c->clearHandlers();
    // The widgets are bound to the control models: they go first.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ToolWindow::build(std::span<const ToolControl> table) {
    for (const ToolControl& d : table) {
        Control& c = m_controls.add(d.name, d.kind, d.index);
        c.setText(d.text);
        c.setToolTip(d.toolTip);
        c.setGeometry(d.left, d.top, d.width, d.height);
        // A parent is looked up among the widgets already built, so a frame must come before its
        // children in the table. An unknown parent falls back to the window.
        QWidget* parent = *d.parent ? widget(d.parent) : this;
        const ControlWidgetLook look{.multiLine = d.multiLine, .wrapCaptions = true, .centrePictures = true};
        QWidget* w = makeControlWidget(d.kind, parent ? parent : this, look);
        // A kind with no widget keeps its model control but gets no map entry, so widget() returns
        // null for it.
        if (!w)
            continue;
        bindWidget(c, w);
        m_widgets[key(d.name, d.index)] = w;
        // The faces of an on-top toggle are pictures of their own.
        if (auto* l = qobject_cast<QLabel*>(w);
            l && (d.name == std::string("PIC_TOP") || d.name == std::string("PIC_BACK")))
            l->setPixmap(drawToggleFace(d.name == std::string("PIC_TOP")));
    }
}

QWidget* ToolWindow::widget(const std::string& name, int index) const {
    auto it = m_widgets.find(key(name, index));
    return it == m_widgets.end() ? nullptr : it->second;
}

void ToolWindow::setTopmost(bool on, bool show) {
    m_topmost = on;
    // Showing first creates the native window, so the window-system branch below can apply the
    // state at once.
    if (show && !isVisible())
        QWidget::show();
    if (m_windows && testAttribute(Qt::WA_WState_Created))
        m_windows->setAlwaysOnTop(static_cast<WindowId>(winId()), on);
    else if (!isVisible())
        setWindowFlag(Qt::WindowStaysOnTopHint, on); // taken at the first showing
}

void ToolWindow::topmostToggleClick(const std::string& toggle) {
    Control& button = m_controls.get(toggle);
    // Tag 1 means not on top: the press puts the window on top and stores "0". Any other tag takes
    // it off top and stores "1".
    if (toWhole(readNumber(button.tag())) == 1) {
        setTopmost(true, true);
        button.setTag("0");
    } else {
        setTopmost(false);
        button.setTag("1");
    }
    showToggleFace(toggle);
}

// The two faces, drawn: a pin standing in the window (on top), a pin lying (not on top).
QPixmap ToolWindow::drawToggleFace(bool onTop) {
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    p.setBrush(onTop ? QColor(0xD0, 0x20, 0x20) : QColor(0xA0, 0xA0, 0xA0));
    if (onTop) {
        p.drawEllipse(QRectF(5, 1, 10, 8));
        p.drawLine(QPointF(10, 9), QPointF(10, 19));
    } else {
        p.drawEllipse(QRectF(1, 5, 8, 10));
        p.drawLine(QPointF(9, 10), QPointF(19, 10));
    }
    return pix;
}

void ToolWindow::showToggleFace(const std::string& toggle) {
    Control& button = m_controls.get(toggle);
    // The face follows the new tag. After a press from tag 1 the tag is "0", so PIC_TOP is shown.
    const bool onTop = toWhole(readNumber(button.tag())) != 1;
    const char* face = onTop ? "PIC_TOP" : "PIC_BACK";
    if (auto* b = qobject_cast<QAbstractButton*>(widget(toggle))) {
        const auto* picture = qobject_cast<QLabel*>(widget(face));
        // The window's own label picture is used when it has one; otherwise the same face is drawn
        // here.
        b->setIcon(QIcon(picture ? picture->pixmap() : drawToggleFace(onTop)));
        b->setProperty("face", QString::fromLatin1(face));
    }
}

std::string ToolWindow::toggleFace(const std::string& toggle) const {
    const QWidget* b = widget(toggle);
    return b ? b->property("face").toString().toStdString() : std::string();
}

void ToolWindow::showSign(const std::string& name, int index, const QString& sign) {
    if (auto* l = qobject_cast<QLabel*>(widget(name, index))) {
        l->setText(sign);
        l->setAlignment(Qt::AlignCenter);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget(name, index))) {
        b->setText(sign);
    }
}

void ToolWindow::useDesignFont() {
    QFont f = font();
    f.setPointSizeF(7.5);
    setFont(f);
}

void ToolWindow::setSizeTwips(int width, int height) {
    m_widthTwips = width;
    m_heightTwips = height;
    // Pixels are whole twips divided by 15, so 6725 twips gives 448 pixels, while the exact twips
    // stay in the fields.
    resize(width / kTwipsPerPixel, height / kTwipsPerPixel);
    // Offscreen and before the first showing no resize event may come: lay out now.
    if (!m_resizing) {
        m_resizing = true;
        Form_Resize();
        m_resizing = false;
    }
}

void ToolWindow::moveTwips(int left, int top) {
    m_leftTwips = left;
    m_topTwips = top;
    move(left / kTwipsPerPixel, top / kTwipsPerPixel);
}

void ToolWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A size of our own in twips stays exact; a size the user dragged is read from the pixels.
    if (width() != m_widthTwips / kTwipsPerPixel || height() != m_heightTwips / kTwipsPerPixel) {
        m_widthTwips = width() * kTwipsPerPixel;
        m_heightTwips = height() * kTwipsPerPixel;
    }
    if (m_resizing)
        return;
    m_resizing = true;
    Form_Resize();
    m_resizing = false;
}

void ToolWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Same rule as for the size: a move made by the program keeps its exact twips.
    if (x() != m_leftTwips / kTwipsPerPixel || y() != m_topTwips / kTwipsPerPixel) {
        m_leftTwips = x() * kTwipsPerPixel;
        m_topTwips = y() * kTwipsPerPixel;
    }
}

void ToolWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Emitted after the base handling. ToolWindows answers it by unloading the window.
    emit closed();
}

} // namespace corvane
