#include "buttons/ButtonWindow.h"

#include "buttons/ButtonEditPanel.h"
#include "buttons/ButtonFace.h"
#include "buttons/ButtonPress.h"
#include "buttons/ButtonSections.h"
#include "buttons/ButtonSet.h"
#include "buttons/ButtonValues.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/Drive.h"
#include "platform/Mouse.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlBinder.h"
#include "platform/controls/WidgetEvents.h"
#include "platform/qt/OwnWindows.h"
#include "platform/qt/PictureFile.h"
#include "platform/qt/ScreenBounds.h"
#include "platform/qt/ScreenFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane {

using namespace buttonvalues;

namespace {
using K = Control::Kind;
} // namespace

ButtonWindow::ButtonWindow(ButtonSet& set, const ButtonContext& context)
    : QWidget(nullptr), m_set(set), m_context(context) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    createControls();
    m_face = new ButtonFace(*this, m_controls.get("B_ACTION"));
    m_face->setObjectName(QStringLiteral("B_ACTION"));
    m_panel = new QWidget(this);
    m_panel->setAutoFillBackground(true);
    QPalette grey = m_panel->palette();
    grey.setColor(QPalette::Window, qColorFromBgr(0xD2D2D2));
    m_panel->setPalette(grey);
    bindWidget(m_controls.get("PIC_BOTTOM"), m_panel);
    m_editPanel = new ButtonEditPanel(*this, set, m_context, m_panel);
    auto* edit = new QCheckBox(this);
    edit->setGeometry(0, 0, 12, 13);
    bindWidget(m_controls.get("SW_EDIT"), edit);
    auto* numberFrame = new QFrame(this);
    numberFrame->setGeometry(13, 1, 18, 10);
    numberFrame->setAutoFillBackground(true);
    QPalette white = numberFrame->palette();
    white.setColor(QPalette::Window, Qt::white);
    numberFrame->setPalette(white);
    bindWidget(m_controls.get("FR_B_NO"), numberFrame);
    auto* numberLabel = new QLabel(numberFrame);
    numberLabel->setGeometry(0, 0, 18, 10);
    QFont bold = numberLabel->font();
    bold.setBold(true);
    bold.setPixelSize(9);
    numberLabel->setFont(bold);
    bindWidget(m_controls.get("AFF_B_NO"), numberLabel);
    onWidgetEvent(
        numberLabel, QEvent::MouseButtonRelease, [this] { AFF_B_NO_Click(); }, true);
    edit->raise();
    numberFrame->raise();
    wireHandlers();
    // Until its first layout a window is shown as in run mode: no frame, never taking the focus.
    setBorder(0, false);
    // A top-level widget never resized is 640x480: the window takes its face's size from the
    // start, so it is never mapped at that size (a window shown before its first layout).
    resize(faceSize());
    setTitle(m_title);
    placeChildren();
    if (m_context.own)
        m_context.own->track(this, "F_BUTTON");
}

ButtonWindow::~ButtonWindow() = default;

void ButtonWindow::createControls() {
    struct Design {
        const char* name;
        K kind;
        const char* text = "";
        int value = 0;
        const char* tip = "";
    };
    static const Design kDesign[] = {
        {"AFF_B_NO", K::Label, "9999"},
        {"FR_B_NO", K::Frame},
        {"B_ACTION", K::Button, "0001"},
        {"INP_STR2SEND", K::TextBox, "Hello !!!"},
        {"INP_B_TXT", K::TextBox, "------------------"},
        {"INP_B_POS_X", K::TextBox, "99999"},
        {"INP_B_POS_Y", K::TextBox, "99999"},
        {"INP_B_SIZE_X", K::TextBox, "99999"},
        {"INP_B_SIZE_Y", K::TextBox, "99999"},
        {"INP_WIN_PRE", K::TextBox},
        {"AFF_NB_TITLE", K::Label, "0"},
        {"SW_GAP", K::CheckBox, "Snap to Window"},
        {"B_TRANSPARENT", K::Button, "", 0, "Button transparency"},
        {"AFF_PIC_NAME", K::Label},
        {"AFF_EVENT_NUMBER", K::Label, "1"},
        {"ACTION_CODE", K::Label, "0"},
        {"SW_EDIT", K::CheckBox, "", 0, "Edit Button"},
        {"PIC_BOTTOM", K::Picture},
        {"FR_STR2SEND", K::Frame, "String to send if this button is push    "},
        {"TIM_MOVE_B", K::Timer},
        {"TIM_POS", K::Timer},
    };
    for (const Design& d : kDesign) {
        Control& c = m_controls.add(d.name, d.kind);
        c.setText(d.text);
        c.setValue(d.value);
        c.setToolTip(d.tip);
    }
    m_controls.get("B_ACTION").setGeometry(15, 0, 2250, 1095);
    m_controls.get("PIC_BOTTOM").setGeometry(0, 0, 0, 3465);
    m_controls.get("FR_STR2SEND").setGeometry(0, 0, 3285, 0);
    m_controls.get("TIM_MOVE_B").setInterval(250);
    m_controls.get("TIM_POS").setInterval(500);
}

bool ButtonWindow::alive() const {
    return m_set.contains(this) || isTemplate();
}

double ButtonWindow::number() const {
    return readNumber(m_controls.text("AFF_B_NO"));
}

void ButtonWindow::setNumber(int n) {
    m_controls.setText("AFF_B_NO", std::to_string(n));
}

void ButtonWindow::setTitle(std::string title) {
    m_title = std::move(title);
    setWindowTitle(ansiToQString(m_title));
}

int ButtonWindow::leftTwips() const {
    return pos().x() * kTwips;
}
int ButtonWindow::topTwips() const {
    return pos().y() * kTwips;
}

void ButtonWindow::moveTwips(double left, double top) {
    m_place = QPoint(px(clampPosition(left)), px(clampPosition(top)));
    m_placeRetries = 0;
    m_autoPlace = false;
    move(m_place);
}

void ButtonWindow::adoptPlace(int attempts) {
    if (!m_autoPlace || !alive())
        return;
    // The window manager places a window when it frames it (and the program's place for it is
    // kept once the frame comes): until then the window's place is not its own yet (a few
    // attempts, then the place it has; without a window manager the window stays where X put it).
    if (attempts > 0 && (!isVisible() || frameGeometry() == geometry() || pendingFramePlace(*this))) {
        QTimer::singleShot(250, this, [this, attempts] { adoptPlace(attempts - 1); });
        return;
    }
    m_controls.setText("INP_B_POS_X", decimalText(leftTwips()));
    m_controls.setText("INP_B_POS_Y", decimalText(topTwips()));
    m_autoPlace = false;
}

void ButtonWindow::setFaceFont(const FaceFont& font) {
    m_font = font;
    updateFace();
}

void ButtonWindow::updateFace() {
    if (m_face)
        m_face->update();
    emit faceChanged();
}

void ButtonWindow::placeChildren() {
    const Control& face = m_controls.get("B_ACTION");
    m_face->setGeometry(0, 0, std::max(0, px(face.width())), std::max(0, px(face.height())));
    const int panelHeight = px(m_controls.get("PIC_BOTTOM").height());
    m_panel->setGeometry(0, height() - panelHeight, width(), panelHeight);
}

void ButtonWindow::refreshWhenFree() {
    if (m_set.channelIdle())
        TIM_B_CHK_Timer();
}

void ButtonWindow::P_ACTION_BCLICK(std::string text, std::function<void()> done) {
    QPointer<ButtonWindow> self(this);
    PressRun run;
    // A button unloaded before its turn (a reload, a deletion) runs nothing more.
    run.wanted = [self] { return self && self->alive(); };
    run.done = [self, done = std::move(done)] {
        if (done && self && self->alive()) // not when unloaded during its own press
            done();
    };
    corvane::P_ACTION_BCLICK(m_context, std::move(text), &m_controls.get("B_ACTION"), std::move(run));
}

void ButtonWindow::B_ACTION_Click() {
    if (configurationMode(m_context.main)) {
        Control& edit = m_controls.get("SW_EDIT");
        edit.setValue(edit.value() != 0 ? 0 : 1);
        return;
    }
    const ClickAction a = clickAction(m_controls.text("INP_STR2SEND"), readNumber(m_controls.text("AFF_EVENT_NUMBER")));
    // The next click's section is decided now, click by click, whenever each one's run comes.
    if (!a.nextEventNumber.empty())
        m_controls.setText("AFF_EVENT_NUMBER", a.nextEventNumber);
    if (a.run)
        P_ACTION_BCLICK(*a.run);
}

void ButtonWindow::B_ACTION_MouseDown(int button) {
    if (button != 1) {
        if (!configurationMode(m_context.main) && m_set.editor().value("SW_BUTTONS_MOVE") == 1)
            m_set.dragDown(button);
        return;
    }
    if (configurationMode(m_context.main) || m_pressing)
        return;
    const auto section = pairedSection(m_controls.text("INP_STR2SEND"), kPressMarker);
    if (!section)
        return;
    // Presses run in the order asked, so the release section (letting go of a held key, for
    // instance) always runs after this one, however early the release comes.
    m_pressing = true;
    P_ACTION_BCLICK(*section, [this] { m_pressing = false; });
}

void ButtonWindow::B_ACTION_MouseUp(int button) {
    if (button != 1) {
        m_set.dragUp(button);
        return;
    }
    if (configurationMode(m_context.main))
        return;
    if (const auto section = pairedSection(m_controls.text("INP_STR2SEND"), kReleaseMarker))
        P_ACTION_BCLICK(*section);
}

int ButtonWindow::B_ACTION_KeyPress(int keyAscii) {
    if (!configurationMode(m_context.main))
        return keyAscii;
    switch (keyAscii) {
    case '4':
        B_POS_X_M_Click();
        return 0;
    case '6':
        B_POS_X_P_Click();
        return 0;
    case '8':
        B_POS_Y_M_Click();
        return 0;
    case '2':
        B_POS_Y_P_Click();
        return 0;
    default:
        return keyAscii;
    }
}

void ButtonWindow::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    if (t.size() == 1 && B_ACTION_KeyPress(unicodeToAnsi(t.at(0).unicode())) == 0)
        return;
    QWidget::keyPressEvent(e);
}

void ButtonWindow::AFF_B_NO_Click() {
    Control& edit = m_controls.get("SW_EDIT");
    edit.setValue(edit.value() == 1 ? 0 : 1);
}

void ButtonWindow::TIM_MOVE_B_Timer() {
    const ButtonSet::Drag& d = m_set.drag();
    const double x = readNumber(m_controls.text("INP_B_POS_X"));
    const double y = readNumber(m_controls.text("INP_B_POS_Y"));
    if (d.on) {
        if (!m_context.mouse)
            return;
        const CursorPoint at = m_context.mouse->GetCursorPos();
        moveTwips(at.x * kTwips + x - d.startX, at.y * kTwips + y - d.startY);
        m_dragTag = "0";
    } else if (m_dragTag == "0") {
        moveTwips(d.endX + x - d.startX, d.endY + y - d.startY);
        m_controls.setText("INP_B_POS_X", decimalText(leftTwips()));
        m_controls.setText("INP_B_POS_Y", decimalText(topTwips()));
        m_dragTag = "1";
    }
}

void ButtonWindow::TIM_POS_Timer() {
    Control& timer = m_controls.get("TIM_POS");
    if (!configurationMode(m_context.main)) {
        timer.setInterval(0);
        return;
    }
    if (static_cast<float>(readNumber(m_controls.text("INP_B_POS_X"))) != static_cast<float>(leftTwips()))
        m_controls.setText("INP_B_POS_X", decimalText(leftTwips()));
    if (static_cast<float>(readNumber(m_controls.text("INP_B_POS_Y"))) != static_cast<float>(topTwips()))
        m_controls.setText("INP_B_POS_Y", decimalText(topTwips()));
}

void ButtonWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window the program never placed goes where the window manager puts it.
    if (m_autoPlace) {
        m_place = pos();
        return;
    }
    // In run mode, and just after a frame change, only the program places a button: a window
    // manager that puts a newly mapped window at a place of its own choice is overruled.
    auto programPlaces = [this] { return !configurationMode(m_context.main) || m_reframes > 0; };
    if (programPlaces() && pos() != m_place && m_placeRetries < 3) {
        ++m_placeRetries; // a window manager that keeps refusing the place is left alone
        QTimer::singleShot(0, this, [this, programPlaces] {
            if (programPlaces() && pos() != m_place)
                move(m_place);
        });
        return;
    }
    // The position keeper runs when something else than the program moves the window (a drag
    // by its title bar), not on a clock.
    if (m_controls.get("TIM_POS").interval() > 0 && isVisible() && pos() != m_place)
        TIM_POS_Timer();
}

void ButtonWindow::setFrameFunctions() {
    // The edit layout's frame is a fixed tool window: a title bar that moves it, no border
    // handles, no close, minimize or maximize button. Set before the window is mapped, as the
    // window manager reads it then, and again once shown.
    if (m_borderStyle == 4 && m_context.windows)
        m_context.windows->setFrameFunctions(static_cast<WindowId>(winId()), false, false);
}

void ButtonWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFrameFunctions();
    if (m_context.windows && internalWinId()) {
        m_context.windows->setSkipTaskbar(static_cast<WindowId>(internalWinId()), true);
        m_context.windows->setAlwaysOnTop(static_cast<WindowId>(internalWinId()), true);
    }
}

void ButtonWindow::closeEvent(QCloseEvent* event) {
    // A button window is closed only by its set (Alt+F4 leaves it).
    event->ignore();
}

void ButtonWindow::setBorder(int style, bool takesFocus) {
    if (style == m_borderStyle && takesFocus == m_takesFocus)
        return;
    m_borderStyle = style;
    m_takesFocus = takesFocus;
    Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint;
    if (style == 0)
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // In run mode a click must leave the focus with the target window.
    if (!takesFocus)
        flags |= Qt::WindowDoesNotAcceptFocus;
    const bool wasVisible = isVisible();
    const QPoint at = pos();
    setWindowFlags(flags);
    if (!m_autoPlace)
        move(at);
    setFrameFunctions();
    // The re-created window is placed by the window manager before its frame is known (a title
    // bar pushed above the screen's edge): for a moment that placement is overruled, as in run
    // mode, instead of being taken for a move by the user.
    m_placeRetries = 0;
    ++m_reframes;
    // A frame that comes or goes may leave the window's frame off the program's place with no
    // move reported (the window manager keeps the client where it was): the place is checked
    // again once the new frame is drawn.
    auto recheck = [this] {
        if (!m_autoPlace && isVisible() && pos() != m_place)
            move(m_place);
    };
    QTimer::singleShot(250, this, recheck);
    QTimer::singleShot(1000, this, [this, recheck] {
        --m_reframes;
        recheck();
    });
    if (wasVisible)
        show();
}

QSize ButtonWindow::faceSize() const {
    const Control& face = m_controls.get("B_ACTION");
    return {std::max(1, px(face.width())), std::max(1, px(face.height()))};
}

void ButtonWindow::applyTransparency(double percent) {
    percent = std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, 100.0);
    const int p = static_cast<int>(percent);
    m_alpha = p == 99 ? 2 : static_cast<int>(roundHalfEven((100 - p) * 2.55));
    setWindowOpacity(m_alpha / 255.0);
}
void ButtonWindow::runLayout() {
    // The size is set before the frame: a frame change re-creates and re-shows a shown window,
    // and a window mapped at the old size and resized after is left at a size of the window
    // manager's choice when the two requests cross.
    resize(faceSize());
    setBorder(0, false);
    setTitle("RUN");
    m_controls.get("PIC_BOTTOM").setVisible(false);
    m_controls.get("SW_EDIT").setVisible(false);
    m_controls.get("FR_B_NO").setVisible(false);
    placeChildren();
    show();
    raise();
    applyTransparency(roundHalfEven(readNumber(m_controls.get("B_TRANSPARENT").tag())));
}

void ButtonWindow::configurationLayout() {
    Control& posKeeper = m_controls.get("TIM_POS");
    if (posKeeper.interval() == 0)
        moveTwips(readNumber(m_controls.text("INP_B_POS_X")), readNumber(m_controls.text("INP_B_POS_Y")));
    m_controls.get("FR_B_NO").setVisible(true);
    m_controls.get("SW_EDIT").setVisible(true);
    m_controls.get("PIC_BOTTOM").setVisible(true);
    applyTransparency(0);
    const Control& face = m_controls.get("B_ACTION");
    // As in the run layout, the size comes before the frame change.
    if (m_controls.value("SW_EDIT") == 1) {
        const int frame = m_controls.get("FR_STR2SEND").width();
        const int width = std::max(face.width(), frame) + 300;
        const int height = face.height() + m_controls.get("PIC_BOTTOM").height() + 400;
        resize(std::max(1, px(width)), std::max(1, px(height)));
        setBorder(4, true);
    } else {
        resize(faceSize());
        setBorder(0, true);
        m_controls.get("PIC_BOTTOM").setVisible(false);
    }
    placeChildren();
    setTitle("EDIT THIS BUTTON");
}

} // namespace corvane
