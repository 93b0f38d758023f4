/*
 * Builds a small tool window whose four value labels are bound to four label controls and
 * refreshed by a timer control. Each tick reads the cursor, turns its pixels into twips and writes
 * the screen position and the position relative to the target window into the controls; the bound
 * labels then show the new text. The destructor deletes the timer first, then the child widgets,
 * while the controls they are bound to still exist.
 */
#include "keys/MousePositionWindow.h"

#include "pipeline/ProgramState.h"
#include "platform/Mouse.h"
#include "platform/controls/ControlBinder.h"
#include "platform/controls/ControlTimer.h"
#include "platform/qt/OwnWindows.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace corvane {

namespace {

// Twips per pixel, as the values are shown: a cursor at pixel x = 100 is shown as 1500.
constexpr int kTwipsPerPixel = 15;

// One frame: "X" and "Y" in 12 pt bold, each followed by its framed value.
QGroupBox* positionFrame(const QString& caption, Control& x, Control& y, QWidget* parent) {
    auto* frame = new QGroupBox(caption, parent);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    QFont bold = frame->font();
    bold.setPointSize(12);
    bold.setBold(true);
    int column = 0;
    // Each pass fills two columns, a caption and its value, so X takes columns 0 and 1 and Y takes
    // columns 2 and 3.
    for (auto [name, control] : {std::pair{"X", &x}, std::pair{"Y", &y}}) {
        auto* label = new QLabel(QString::fromLatin1(name), frame);
        label->setFont(bold);
        auto* value = new QLabel(frame);
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setAlignment(Qt::AlignCenter);
        bindWidget(*control, value);
        grid->addWidget(label, 0, column++);
        grid->addWidget(value, 0, column++, 1, 1);
        // After the increment, column - 1 is the value's column, so only value columns 1 and 3
        // share the extra width and the captions stay narrow.
        grid->setColumnStretch(column - 1, 1);
    }
    return frame;
}

} // namespace

MousePositionWindow::MousePositionWindow(Mouse& mouse, const ProgramState& state, OwnWindows& own, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_mouse(mouse), m_state(state) {
    setObjectName(QStringLiteral("F_MOUSE_POS"));
    setWindowTitle(QStringLiteral("Mouse Position"));
    // X and Y share one control name and differ only by index, 0 for X and 1 for Y;
    // TIM_MOUSE_POS_Timer writes them with the same name and index pairs.
    Control& scrX = m_controls.add("AFF_POS_SCR", Control::Kind::Label, 0);
    Control& scrY = m_controls.add("AFF_POS_SCR", Control::Kind::Label, 1);
    Control& winX = m_controls.add("AFF_POS_WIN", Control::Kind::Label, 0);
    Control& winY = m_controls.add("AFF_POS_WIN", Control::Kind::Label, 1);
    Control& timer = m_controls.add("TIM_MOUSE_POS", Control::Kind::Timer);
    timer.setInterval(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(positionFrame(QStringLiteral("Position on the Screen"), scrX, scrY, this));
    layout->addWidget(positionFrame(QStringLiteral("Position on the Window"), winX, winY, this));
    // The design's size, grown where this system's fonts need more room.
    const QSize design(WIDTH_TWIPS / kTwipsPerPixel, HEIGHT_TWIPS / kTwipsPerPixel);
    // 2040 / 15 = 136 by 1095 / 15 = 73 pixels; expandedTo keeps the larger of this and sizeHint
    // in each dimension, so a wider font only makes the window larger.
    setFixedSize(design.expandedTo(sizeHint()));

    own.track(this, "F_MOUSE_POS");
    // The timer is made last, after every label is bound, so its first tick finds the labels in
    // place.
    m_timer = std::make_unique<ControlTimer>(timer, [this] { TIM_MOUSE_POS_Timer(); });
}

MousePositionWindow::~MousePositionWindow() {
    // The value labels are bound to controls of this window: they go first, while those live.
    m_timer.reset();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void MousePositionWindow::showOnTop() {
    // Calling raise after show brings the window to the top even when it was already visible.
    show();
    raise();
}

void MousePositionWindow::TIM_MOUSE_POS_Timer() {
    // While hidden, no cursor is read and the labels keep their last values.
    if (!isVisible())
        return;
    const CursorPoint p = m_mouse.GetCursorPos();
    const int x = p.x * kTwipsPerPixel;
    // Example: with the cursor at (100, 40) and TARGET_WIN_X = 600, the screen values are 1500 and
    // 600 and the window X is 900; a pointer left of or above the target gives negative values.
    const int y = p.y * kTwipsPerPixel;
    m_controls.setText("AFF_POS_SCR", std::to_string(x), 0);
    m_controls.setText("AFF_POS_SCR", std::to_string(y), 1);
    m_controls.setText("AFF_POS_WIN", std::to_string(x - m_state.TARGET_WIN_X), 0);
    m_controls.setText("AFF_POS_WIN", std::to_string(y - m_state.TARGET_WIN_Y), 1);
}

} // namespace corvane
