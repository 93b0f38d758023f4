/*
 * Draws one button face and turns its mouse and key events into calls on the owning ButtonWindow.
 * The look comes from the model control (back colour, text, enabled) and from the window (picture,
 * pressed picture, font). A change to any of the model's properties repaints the face through the
 * observer added in the constructor. m_held, set by a left press and cleared by a left release,
 * chooses the pressed picture and the sunken edge.
 */
#include "buttons/ButtonFace.h"

#include "buttons/ButtonWindow.h"
#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/controls/Control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace corvane {

ButtonFace::ButtonFace(ButtonWindow& window, Control& model) : QWidget(&window), m_window(window), m_model(model) {
    setFocusPolicy(Qt::StrongFocus);
    m_model.addObserver([this](Control::Property) { update(); });
}

void ButtonFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, resolveColour(m_model.backColor()));
    // While held, the pressed picture is used when there is one and the normal picture otherwise.
    const QPixmap& pic = m_held && !m_window.pressedPicture().isNull() ? m_window.pressedPicture() : m_window.picture();
    if (!pic.isNull())
        p.drawPixmap((r.width() - pic.width()) / 2, (r.height() - pic.height()) / 2, pic);
    // A raised edge, sunken while held down.
    p.setPen(m_held ? Qt::darkGray : Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(m_held ? Qt::white : Qt::darkGray);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setFont(toQFont(m_window.faceFont()));
    p.setPen(m_model.enabled() ? resolveColour(m_model.foreColor()) : QColor(Qt::gray));
    p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, ansiToQString(m_model.text()));
}

void ButtonFace::mousePressEvent(QMouseEvent* e) {
    const int button = buttonCode(e->button());
    // A left press on a disabled face is neither held nor reported; other buttons are always
    // reported.
    if (button == 1) {
        if (!m_model.enabled())
            return;
        m_held = true;
        update();
    }
    QPointer<ButtonFace> self(this);
    m_window.B_ACTION_MouseDown(button);
    (void)self;
}

void ButtonFace::mouseReleaseEvent(QMouseEvent* e) {
    const int button = buttonCode(e->button());
    // A click needs a left release of a held press, with the pointer still inside the face.
    const bool click = button == 1 && m_held && rect().contains(e->position().toPoint());
    if (button == 1) {
        m_held = false;
        update();
    }
    // B_ACTION_MouseUp may destroy the window, so a click is sent only when the QPointer shows it
    // still exists.
    QPointer<ButtonWindow> window(&m_window);
    m_window.B_ACTION_MouseUp(button);
    if (click && window && m_model.enabled())
        window->B_ACTION_Click();
}

void ButtonFace::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    // A single typed character goes to the window first; a result of 0 consumes the key, and any
    // other result passes it on to QWidget.
    if (t.size() == 1 && m_window.B_ACTION_KeyPress(unicodeToAnsi(t.at(0).unicode())) == 0)
        return;
    QWidget::keyPressEvent(e);
}

int ButtonFace::buttonCode(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

} // namespace corvane
