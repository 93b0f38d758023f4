#include "kbwindow/KeyboardWidget.h"

#include "kbwindow/KeyEditor.h"
#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlTimer.h"
#include "platform/qt/ScreenBounds.h"
#include "platform/qt/ScreenFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane {

namespace {

constexpr double kTwipsPerPixel = 15;
// Within X's 16-bit coordinates: the model refuses larger places and sizes, so this never cuts
// a value it kept, and no value ever wraps to another size.
int px(double twips) {
    const double pixels = std::round(twips / kTwipsPerPixel);
    if (!std::isfinite(pixels))
        return 0;
    return static_cast<int>(std::clamp(pixels, -double(kMaxWindowPixels), double(kMaxWindowPixels)));
}

int buttonCode(Qt::MouseButton b) {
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

int buttonsCode(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int shiftCode(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

QFont tagFont() {
    QFont f;
    f.setPixelSize(10);
    return f;
}

} // namespace

KeyboardWidget::KeyboardWidget(std::unique_ptr<KeyboardWindow> model, WindowSystem* windows)
    : QWidget(nullptr), m_model(std::move(model)), m_windows(windows) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlags(modeFlags(true));
    setWindowTitle(ansiToQString(m_model->controls().text("AFF_CFG_NAME")));
    setAutoFillBackground(true);
    KeyboardWindow::Hooks& h = m_model->hooks();
    h.keysChanged = [this] { update(); };
    h.changed = [this] { update(); };
    h.repaintKey = [this](int n) { repaint(keyRect(n).adjusted(-2, -2, 2, 2)); };
    h.applyMode = [this] { applyMode(); };
    h.applyPlace = [this] { applyPlace(); };
    h.pictureChanged = [this] { update(); };
    h.setTopmost = [this](bool on) { showOnTop(on); };
    h.setCaption = [this](const std::string& caption) { setWindowTitle(ansiToQString(caption)); };
    h.windowId = [this] { return static_cast<WindowId>(internalWinId()); };
    m_timer1 = std::make_unique<ControlTimer>(m_model->controls().get("Timer1"), [this] { m_model->Timer1_Timer(); });
    m_marksTimer = std::make_unique<ControlTimer>(m_model->controls().get("TIM_CFG_BUTTON"),
                                                  [this] { m_model->TIM_CFG_BUTTON_Timer(); });
    applyPlace();
}

KeyboardWidget::~KeyboardWidget() {
    // The model outlives no view callback.
    m_model->hooks() = {};
}

void KeyboardWidget::prepareFrame() {
    // The frame's buttons are set before the window is mapped: the window manager reads them then.
    if (!m_windows)
        return;
    winId();
    m_windows->setFrameFunctions(static_cast<WindowId>(internalWinId()), frameSizable(), false);
}

bool KeyboardWidget::frameSizable() const {
    // The fixed frame of use mode still lets the window manager maximize it for "Full Screen".
    return m_configFrame || m_model->maximized();
}

void KeyboardWidget::showOnTop(bool topmost) {
    m_topmost = topmost;
    if (isVisible()) {
        setTopmost(topmost);
        return;
    }
    if (m_showHeld) {
        m_showWanted = true;
        return;
    }
    // The show event sets the stacking, before the window is mapped.
    prepareFrame();
    show();
}

void KeyboardWidget::releaseShow() {
    m_showHeld = false;
    if (std::exchange(m_showWanted, false))
        showOnTop(m_topmost);
}

void KeyboardWidget::setTopmost(bool on) {
    if (m_windows && internalWinId())
        m_windows->setAlwaysOnTop(static_cast<WindowId>(internalWinId()), on);
}

QRect KeyboardWidget::keyRect(int n) const {
    const KeyboardWindow::Key* k = m_model->key(n);
    if (!k)
        return {};
    const Control& t = k->touch;
    return QRect(px(t.left()), px(t.top()), px(t.width()), px(t.height()));
}

QRect KeyboardWidget::tagRect(int n) const {
    const KeyboardWindow::Key* k = m_model->key(n);
    if (!k)
        return {};
    const QFontMetrics metrics(tagFont());
    const QString text = ansiToQString(k->number.text());
    return QRect(px(k->number.left()), px(k->number.top()), metrics.horizontalAdvance(text) + 4, metrics.height() + 2);
}

KeyboardWidget::Hit KeyboardWidget::hitAt(QPoint p) const {
    for (int n = m_model->keyCount() - 1; n >= 0; --n)
        if (m_model->key(n)->number.visible() && tagRect(n).contains(p))
            return {Hit::Tag, n};
    for (int n = m_model->keyCount() - 1; n >= 0; --n)
        if (m_model->key(n)->touch.visible() && keyRect(n).contains(p))
            return {Hit::Key, n};
    return {};
}

void KeyboardWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QImage& picture = m_model->picture();
    if (!picture.isNull())
        p.drawImage(0, 0, picture);
    const ControlSet& c = m_model->controls();
    // The selection marks lie under the keys, so a key's text stays readable.
    if (const Control& v = c.get("GRID_V"); v.visible()) {
        p.setPen(QPen(qColorFromBgr(v.foreColor()), 1));
        p.drawLine(px(v.left()), 0, px(v.left()), height());
    }
    if (const Control& h = c.get("GRID_H"); h.visible()) {
        p.setPen(QPen(qColorFromBgr(h.foreColor()), 1));
        p.drawLine(0, px(h.top()), width(), px(h.top()));
    }
    if (const Control& f = c.get("SHP_ACTIVE"); f.visible()) {
        QPen pen(qColorFromBgr(f.foreColor()), 10);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(px(f.left()), px(f.top()), px(f.width()), px(f.height())));
    }
    for (int n = 0; n < m_model->keyCount(); ++n) {
        const KeyboardWindow::Key& k = *m_model->key(n);
        if (!k.touch.visible())
            continue;
        const QRect r = keyRect(n);
        if (r.isEmpty())
            continue;
        p.save();
        p.setClipRect(r);
        if (k.look.fillStyle == 1)
            p.fillRect(r, resolveColour(k.touch.backColor()));
        if (k.look.border == 1)
            qDrawShadePanel(&p, r, palette(), true, 1);
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(toQFont(k.look.font));
        p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   ansiToQString(k.touch.text()));
        p.restore();
    }
    p.setFont(tagFont());
    for (int n = 0; n < m_model->keyCount(); ++n) {
        const KeyboardWindow::Key& k = *m_model->key(n);
        if (!k.number.visible())
            continue;
        const QRect r = tagRect(n);
        p.fillRect(r, Qt::black);
        p.setPen(Qt::white);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r, Qt::AlignCenter, ansiToQString(k.number.text()));
    }
}

void KeyboardWidget::mousePressEvent(QMouseEvent* event) {
    const int button = buttonCode(event->button());
    if (m_downButton != 0 || button == 0) {
        // A second button while one is held goes where the first one went down: the surface
        // hears of its press (a right press there still moves or resizes once).
        if (m_pressed.kind == Hit::Surface && m_downButton != 0 && button != 0) {
            const QPoint at = event->position().toPoint();
            m_model->Form_MouseDown(button, shiftCode(event->modifiers()), at.x() * kTwipsPerPixel,
                                    at.y() * kTwipsPerPixel);
        }
        return;
    }
    const QPoint at = event->position().toPoint();
    m_pressed = hitAt(at);
    m_downButton = button;
    switch (m_pressed.kind) {
    case Hit::Key:
        if (const KeyboardWindow::Key* k = m_model->key(m_pressed.index); k && k->touch.enabled())
            m_model->B_TOUCH_MouseDown(m_pressed.index, button);
        break;
    case Hit::Tag:
        break;
    case Hit::Surface:
        m_model->Form_MouseDown(button, shiftCode(event->modifiers()), at.x() * kTwipsPerPixel,
                                at.y() * kTwipsPerPixel);
        break;
    }
}

void KeyboardWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_downButton == 0 || m_pressed.kind != Hit::Surface)
        return;
    const QPoint at = event->position().toPoint();
    m_model->Form_MouseMove(buttonsCode(event->buttons()), shiftCode(event->modifiers()), at.x() * kTwipsPerPixel,
                            at.y() * kTwipsPerPixel);
}

void KeyboardWidget::mouseReleaseEvent(QMouseEvent* event) {
    const int button = buttonCode(event->button());
    if (button != m_downButton) {
        // The other button of a pair let go over the surface: its release too brings up the editor.
        if (button != 0 && m_downButton != 0 && m_pressed.kind == Hit::Surface) {
            const QPoint at = event->position().toPoint();
            m_model->Form_MouseUp(button, shiftCode(event->modifiers()), at.x() * kTwipsPerPixel,
                                  at.y() * kTwipsPerPixel);
        }
        return;
    }
    const Hit pressed = m_pressed;
    m_pressed = {};
    m_downButton = 0;
    const QPoint at = event->position().toPoint();
    QPointer<KeyboardWidget> self(this);
    switch (pressed.kind) {
    case Hit::Key: {
        const KeyboardWindow::Key* k = m_model->key(pressed.index);
        if (!k || !k->touch.enabled())
            break;
        m_model->B_TOUCH_MouseUp(pressed.index, button);
        // A click: the left button let go over the key it went down on.
        if (self && button == 1 && keyRect(pressed.index).contains(at) && m_model->key(pressed.index))
            m_model->B_TOUCH_Click(pressed.index);
        break;
    }
    case Hit::Tag:
        if (button == 1 && tagRect(pressed.index).contains(at))
            m_model->AFF_B_NO_Click(pressed.index);
        break;
    case Hit::Surface:
        m_model->Form_MouseUp(button, shiftCode(event->modifiers()), at.x() * kTwipsPerPixel, at.y() * kTwipsPerPixel);
        break;
    }
}

Qt::WindowFlags KeyboardWidget::modeFlags(bool configuration) {
    Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // In use mode a click must leave the focus with the target window.
    if (!configuration)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

void KeyboardWidget::applyMode() {
    const bool config = m_model->configurationMode();
    m_configFrame = config;
    const Qt::WindowFlags flags = modeFlags(config);
    // A window on the screen takes new flags only while hidden: it is hidden and shown again
    // only when they really change.
    const bool reframe = flags != windowFlags();
    const bool shown = isVisible();
    if (reframe && shown)
        hide();
    if (reframe)
        setWindowFlags(flags);
    setWindowTitle(ansiToQString(m_model->controls().text("AFF_CFG_NAME")));
    applyPlace();
    if (shown && !reframe) {
        prepareFrame(); // sizable or not may change with the maximized state
        update();
        return;
    }
    // Shown (again) once the mode is applied.
    showOnTop(m_topmost);
}

void KeyboardWidget::applyPlace() {
    m_applying = true;
    if (m_model->maximized()) {
        // A window manager maximizes only a window whose frame may be sized.
        if (internalWinId())
            prepareFrame();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowState(Qt::WindowMaximized);
    } else {
        setWindowState(Qt::WindowNoState);
        const KeyboardWindow::Place& place = m_model->place();
        const QSize size(std::max(1, px(place.width)), std::max(1, px(place.height)));
        if (m_configFrame) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            resize(size);
        } else {
            setFixedSize(size); // the fixed single frame of use mode
        }
        // The place is the frame's, in either mode; a layout never saved has the place its
        // window took at its first showing, and keeps it when its frame changes with the mode.
        // A window hidden to change its frame gets it back there once it is framed anew.
        if (m_model->placeSet() || m_placedOnce) {
            const QMargins margins = frameMargins(*this, programMainWindow());
            QRect frame(QPoint(px(place.left), px(place.top)), size.grownBy(margins));
            // A place kept from a larger screen (or past this one's edge) is brought whole onto
            // the screen: a window off the screen could not be reached, nor dragged back.
            const QScreen* on = QGuiApplication::screenAt(frame.center());
            if (!on)
                on = screen() ? screen() : QGuiApplication::primaryScreen();
            if (on)
                frame.moveTopLeft(fittedPosition(frame, on->availableGeometry()));
            m_programPlace = frame.topLeft();
            placeFrame(*this, *m_programPlace, margins);
        }
    }
    m_applying = false;
}

void KeyboardWidget::reportPlace() {
    // While a place the program gave waits for the window manager's frame, a move is the window
    // manager's; afterwards it is the user's (or the program's own, with the same place).
    if (m_applying || pendingFramePlace(*this) || isMaximized() || !isVisible())
        return;
    const QPoint at = pos();
    if (m_programPlace && at != *m_programPlace)
        m_movedByUser = true;
    m_model->placeChanged(
        {at.x() * kTwipsPerPixel, at.y() * kTwipsPerPixel, width() * kTwipsPerPixel, height() * kTwipsPerPixel});
}

void KeyboardWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    reportPlace();
}

void KeyboardWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportPlace();
}

void KeyboardWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // While the configuration is unlocked the window may lie over the main window (a small
    // screen has no room beside it): it stays above it. In use mode it is stacked as its
    // "Always on the top" says.
    stackAboveMainWindow(*this, m_model->configurationMode());
    if (m_windows && internalWinId()) {
        const auto id = static_cast<WindowId>(internalWinId());
        // Never closed, minimized or maximized by the user; sizable in configuration mode only.
        m_windows->setFrameFunctions(id, frameSizable(), false);
        m_windows->setSkipTaskbar(id, true);
        m_windows->setAlwaysOnTop(id, m_topmost);
    }
    // A layout never saved has no place: its window goes clear of the main window and of the
    // window in front, else (a small screen) clear of the main window's top band and over as few
    // of its diagram's buttons as may be. It is placed so at its first showing, and again each
    // time the configuration opens (the main window, hidden or locked before, may lie elsewhere
    // now) until the user moves it: then that place is its own.
    if (!m_model->placeSet() && !m_model->maximized() &&
        (!m_placedOnce || (m_model->configurationMode() && !m_movedByUser))) {
        placeOpening(*this, {programMainWindow(), QApplication::activeWindow()});
        // The frame's place: waiting for the window manager's frame, or taken at once.
        const QPoint at = pendingFramePlace(*this).value_or(frameGeometry().topLeft());
        m_programPlace = at;
        m_model->placeChanged(
            {at.x() * kTwipsPerPixel, at.y() * kTwipsPerPixel, width() * kTwipsPerPixel, height() * kTwipsPerPixel});
    }
    m_placedOnce = true;
}

void KeyboardWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The frame's buttons may restore or minimize a maximized window behind the program's back.
    if (event->type() == QEvent::WindowStateChange && !m_applying && m_model->maximized() && !isMaximized())
        m_model->maximizeEnded();
}

void KeyboardWidget::closeEvent(QCloseEvent* event) {
    // The keyboard window is closed only by the main window's switch.
    event->ignore();
}

} // namespace corvane
