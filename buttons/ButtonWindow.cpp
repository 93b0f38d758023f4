#include "buttons/ButtonWindow.h"

#include "buttons/ButtonEditPanel.h"
#include "buttons/ButtonPress.h"
#include "buttons/ButtonSections.h"
#include "buttons/ButtonSet.h"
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

namespace {

constexpr int kTwips = 15; // twips per pixel
using K = Control::Kind;

int px(double twips) {
    return static_cast<int>(std::floor(twips / kTwips));
}

double clampPosition(double twips) {
    if (!std::isfinite(twips))
        return 0;
    return std::clamp(twips, -static_cast<double>(ButtonWindow::kMaxPositionTwips),
                      static_cast<double>(ButtonWindow::kMaxPositionTwips));
}

// A number written into a box: its shortest decimal text.
std::string decimalText(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

// "TRUE" exactly or "VRAI" in any case, as the switches of the channel read their argument.
bool channelTrue(const std::string& a) {
    return a == "TRUE" || upperCaseAnsi(trimBlanks(a)) == "VRAI";
}

// A Boolean as the runtime converts a text: "True"/"False" in any case, or a number (not 0).
std::optional<bool> booleanOf(const std::string& text) {
    const std::string t = upperCaseAnsi(trimBlanks(text));
    if (t == "TRUE")
        return true;
    if (t == "FALSE")
        return false;
    if (t.empty() || (!std::isdigit(static_cast<unsigned char>(t[0])) && t[0] != '-' && t[0] != '+' && t[0] != '.'))
        return std::nullopt;
    return readNumber(t) != 0;
}

// A colour number of a command or a file: a whole number within 32 bits, else nothing.
std::optional<uint32_t> colourValue(const std::string& text) {
    if (trimBlanks(text).empty())
        return std::nullopt;
    const double v = std::round(readNumber(text));
    if (!std::isfinite(v) || v < -2147483648.0 || v > 4294967295.0)
        return std::nullopt;
    return static_cast<uint32_t>(static_cast<int64_t>(v));
}

} // namespace

// The face: paints the back colour, the picture (the pressed picture while held down) and the
// caption, and reports presses, releases and clicks. A disabled face (its text is running)
// refuses new presses but still reports the release of a press it took.
class ButtonFace : public QWidget {
public:
    ButtonFace(ButtonWindow& window, Control& model) : QWidget(&window), m_window(window), m_model(model) {
        setFocusPolicy(Qt::StrongFocus);
        m_model.addObserver([this](Control::Property) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, resolveColour(m_model.backColor()));
        const QPixmap& pic =
            m_held && !m_window.pressedPicture().isNull() ? m_window.pressedPicture() : m_window.picture();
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
    void mousePressEvent(QMouseEvent* e) override {
        const int button = buttonCode(e->button());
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
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int button = buttonCode(e->button());
        const bool click = button == 1 && m_held && rect().contains(e->position().toPoint());
        if (button == 1) {
            m_held = false;
            update();
        }
        QPointer<ButtonWindow> window(&m_window);
        m_window.B_ACTION_MouseUp(button);
        if (click && window && m_model.enabled())
            window->B_ACTION_Click();
    }
    void keyPressEvent(QKeyEvent* e) override {
        const QString t = e->text();
        if (t.size() == 1 && m_window.B_ACTION_KeyPress(unicodeToAnsi(t.at(0).unicode())) == 0)
            return;
        QWidget::keyPressEvent(e);
    }

private:
    static int buttonCode(Qt::MouseButton b) {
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
    ButtonWindow& m_window;
    Control& m_model;
    bool m_held = false;
};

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

void ButtonWindow::wireHandlers() {
    ControlSet& c = m_controls;
    // Position boxes: move the window; the next refresh lays it out again.
    // A position typed beyond what X can place is written back clamped; one that is no finite
    // number leaves the window where it is, and the box says so.
    auto clampBox = [this](const char* box) {
        const double v = readNumber(m_controls.text(box));
        if (!std::isfinite(v)) {
            const bool x = std::string_view(box) == "INP_B_POS_X";
            m_controls.setText(box, decimalText(x ? leftTwips() : topTwips()));
            return true;
        }
        if (std::fabs(v) > kMaxPositionTwips) {
            m_controls.setText(box, decimalText(clampPosition(v)));
            return true;
        }
        return false;
    };
    c.get("INP_B_POS_X").setHandler([this, clampBox] {
        if (clampBox("INP_B_POS_X"))
            return;
        moveTwips(readNumber(m_controls.text("INP_B_POS_X")), topTwips());
        setTitle("POSITION");
        refreshWhenFree();
    });
    c.get("INP_B_POS_Y").setHandler([this, clampBox] {
        if (clampBox("INP_B_POS_Y"))
            return;
        moveTwips(leftTwips(), readNumber(m_controls.text("INP_B_POS_Y")));
        setTitle("POSITION");
        refreshWhenFree();
    });
    // Size boxes: size the face (a negative size leaves it). A size the screen cannot show (or
    // no number at all) leaves it too, and the box is written back with the face's size, so the
    // next save stores a size that fits.
    auto sizeBox = [this](const char* box, bool width) {
        const double v = readNumber(m_controls.text(box));
        Control& face = m_controls.get("B_ACTION");
        if (!(width ? fitsScreenWidth(v) : fitsScreenHeight(v))) {
            m_controls.setText(box, decimalText(width ? face.width() : face.height()));
            return;
        }
        if (v >= 0) {
            const int twips = static_cast<int>(v);
            if (width)
                face.setGeometry(face.left(), face.top(), twips, face.height());
            else
                face.setGeometry(face.left(), face.top(), face.width(), twips);
            // A hidden window follows its face at once: whoever shows it before the next
            // layout (the loader) maps it at its size, not at a size the layout corrects later.
            if (!isVisible())
                resize(faceSize());
            placeChildren();
        }
        setTitle("RESIZE");
        m_editPanel->followSizeBox(width, v);
        refreshWhenFree();
    };
    c.get("INP_B_SIZE_X").setHandler([sizeBox] { sizeBox("INP_B_SIZE_X", true); });
    c.get("INP_B_SIZE_Y").setHandler([sizeBox] { sizeBox("INP_B_SIZE_Y", false); });
    // Button text: the face's caption and the list entry's second field.
    c.get("INP_B_TXT").setHandler([this] {
        if (isTemplate())
            return;
        const std::string caption = m_controls.text("INP_B_TXT");
        m_controls.setText("B_ACTION", caption);
        Control& list = m_set.list();
        const int n = toWhole(number());
        if (n >= 0 && n < list.listCount()) {
            std::string entry = STR_FIELD(list.item(n), ",", 2, caption);
            list.setItem(n, entry.empty() ? " " : entry);
        }
    });
    // Title condition: the number of its parts.
    c.get("INP_WIN_PRE").setHandler([this] {
        const std::string& t = m_controls.text("INP_WIN_PRE");
        const int parts = trimBlanks(t).empty() ? 0 : 1 + static_cast<int>(std::count(t.begin(), t.end(), ','));
        m_controls.setText("AFF_NB_TITLE", std::to_string(parts));
    });
    c.get("SW_EDIT").setHandler([this] {
        setTitle("RESIZE");
        refreshWhenFree();
    });
    // The byte 251 separates the fields of the set file: the text boxes refuse it, and a comma
    // would split the caption's list entry.
    auto refuse251 = [this](const char* box, bool comma) {
        Control& control = m_controls.get(box);
        control.setKeyPressHandler([&control, comma](int key) {
            if (key == 251) {
                control.setToolTip(
                    "The character \xFB separates the fields of the button file and cannot be used here");
                return 0;
            }
            return comma && key == ',' ? 0 : key;
        });
    };
    refuse251("INP_B_TXT", true);
    refuse251("INP_WIN_PRE", false);
    refuse251("INP_B_POS_X", false);
    refuse251("INP_B_POS_Y", false);
    refuse251("INP_B_SIZE_X", false);
    refuse251("INP_B_SIZE_Y", false);
    c.get("SW_EDIT").setKeyPressHandler([this](int key) { return B_ACTION_KeyPress(key); });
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

void ButtonWindow::nudge(const char* box, bool forward) {
    refreshWhenFree();
    const double step = m_set.nudgeStep();
    Control& b = m_controls.get(box);
    const std::string& text = b.text();
    const double tail =
        readNumber(text.size() > 2 ? std::string_view(text).substr(text.size() - 2) : std::string_view(text));
    const double value = std::floor(readNumber(text)) + (forward ? step : -step) - tail;
    b.setText(decimalText(clampPosition(value)));
    if (!forward && readNumber(b.text()) < 1)
        b.setText("0");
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

void ButtonWindow::titleWalk() {
    const std::string target = upperCaseAnsi(trimBlanks(m_context.main.get("TIM_LST_WIN").tag()));
    const std::string list = upperCaseAnsi(trimBlanks(m_controls.text("INP_WIN_PRE")));
    const int parts = toWhole(readNumber(m_controls.text("AFF_NB_TITLE")));
    for (int k = 1; k <= parts; ++k) {
        const std::string part = STR_FIELD(list, ",", k);
        if (part.empty())
            return;
        if (trimBlanks(part) == "START_HIDE")
            continue;
        if (target.find(part) != std::string::npos) {
            if (m_controls.value("SW_GAP") == 1 && isVisible())
                moveTwips(readNumber(m_controls.text("INP_B_POS_X")) + m_context.state.TARGET_WIN_X,
                          readNumber(m_controls.text("INP_B_POS_Y")) + m_context.state.TARGET_WIN_Y);
            show();
            return;
        }
        hide();
    }
}

bool ButtonWindow::applyRunCommand() {
    Control& code = m_controls.get("ACTION_CODE");
    if (code.text() == m_set.channelCount())
        return false;
    code.setText(m_set.channelCount());
    const std::string& command = m_set.channelCommand();
    if (STR_FIELD(command, ",", 1) == "SAVE_ALL")
        m_set.SAVE_BUTTON_LINE(command.substr(std::string_view("SAVE_ALL,").size()), record());
    return true;
}

bool ButtonWindow::deleteCommand(const std::string& numbers) {
    const double n = number();
    int shift = 0;
    for (int k = 1;; ++k) {
        const std::string part = STR_FIELD(numbers, "-", k);
        if (part.empty())
            break;
        const double v = readNumber(part);
        if (n > v)
            ++shift;
        else if (n == v) {
            const std::string picture = m_controls.text("AFF_PIC_NAME");
            if (ButtonSet::isPictureName(picture) && !m_set.pictureInUse(picture, this))
                QFile::remove(m_set.instanceFile(picture));
            m_set.unloadButton(this);
            return false;
        }
    }
    const int renumbered = toWhole(n) - shift;
    setNumber(renumbered);
    Control& list = m_set.list();
    if (renumbered >= 0 && renumbered < list.listCount())
        list.setItem(renumbered, STR_FIELD(list.item(renumbered), ",", 1, trimBlanks(std::to_string(renumbered))));
    return true;
}

void ButtonWindow::applyShownCommand(const std::string& command) {
    const std::string name = STR_FIELD(command, ",", 1);
    const std::string a = STR_FIELD(command, ",", 2);
    const std::string b = STR_FIELD(command, ",", 3);
    if (name == "POS_XY") {
        const double l = leftTwips() - readNumber(a), t = topTwips() - readNumber(b);
        moveTwips(l, t);
    } else if (name == "PX") {
        a == "+" ? B_POS_X_P_Click() : B_POS_X_M_Click();
    } else if (name == "PY") {
        a == "+" ? B_POS_Y_P_Click() : B_POS_Y_M_Click();
    } else if (name == "VIEWCFG") {
        m_controls.setValue("SW_EDIT", channelTrue(a) ? 1 : 0);
    } else if (name == "VISIBLE_IF_WIN" || name == "VISIBLE_IF_WIN_SNAP") {
        m_controls.setText("INP_WIN_PRE", STR_FIELD(command, std::string(1, static_cast<char>(254)), 2));
        if (name == "VISIBLE_IF_WIN_SNAP")
            m_controls.setValue("SW_GAP", 1);
    } else if (name == "COLOR") {
        if (const auto colour = colourValue(a))
            m_controls.get("B_ACTION").setBackColor(*colour);
    } else if (name == "FONT") {
        const std::string sep(1, static_cast<char>(254));
        FaceFont f = m_font;
        f.name = STR_FIELD(a, sep, 1);
        f.bold = IS_TRUE(STR_FIELD(a, sep, 2));
        if (const auto v = booleanOf(STR_FIELD(a, sep, 3)))
            f.italic = *v;
        const std::string size = STR_FIELD(a, sep, 4);
        if (!trimBlanks(size).empty() && readFontSize(size) > 0)
            f.size = readFontSize(size);
        if (const auto v = booleanOf(STR_FIELD(a, sep, 5)))
            f.strikethrough = *v;
        if (const auto v = booleanOf(STR_FIELD(a, sep, 6)))
            f.underline = *v;
        setFaceFont(f);
    } else if (name == "TRANSPARENT") {
        setTransparencyTag(a);
    }
}

bool ButtonWindow::applyConfigurationCommand() {
    Control& code = m_controls.get("ACTION_CODE");
    if (code.text() == m_set.channelCount())
        return true;
    code.setText(m_set.channelCount());
    const std::string command = m_set.channelCommand();
    const std::string name = STR_FIELD(command, ",", 1);
    if (name == "DEL")
        return deleteCommand(STR_FIELD(command, ",", 2));
    if (name == "SAVE_ALL")
        m_set.SAVE_BUTTON_LINE(command.substr(std::string_view("SAVE_ALL,").size()), record());
    else if (name == "VIEW_NO")
        m_controls.get("FR_B_NO").setVisible(channelTrue(STR_FIELD(command, ",", 2)));
    else if (isVisible())
        applyShownCommand(command);
    return true;
}

void ButtonWindow::TIM_B_CHK_Timer() {
    if (m_context.state.BUTTONS_LOADING)
        return;
    if (isTemplate()) {
        if (isVisible())
            hide();
        return;
    }
    if (!alive())
        return;
    if (!configurationMode(m_context.main)) {
        applyRunCommand();
        if (m_title != "RUN")
            runLayout();
        titleWalk();
        return;
    }
    if (m_title != "EDIT THIS BUTTON")
        configurationLayout();
    if (!applyConfigurationCommand())
        return; // deleted itself
    const bool shown = m_set.entryChecked(toWhole(number()));
    if (shown != isVisible())
        setVisible(shown);
    m_controls.get("TIM_POS").setInterval(1);
}

ButtonRecord ButtonWindow::record() const {
    const ControlSet& c = m_controls;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", toWhole(number()));
    ButtonRecord r;
    r[0] = digits;
    r[1] = c.text("INP_B_TXT");
    r[2] = c.text("INP_STR2SEND");
    r[3] = c.text("INP_B_POS_X");
    r[4] = c.text("INP_B_POS_Y");
    r[5] = c.text("INP_B_SIZE_X");
    r[6] = c.text("INP_B_SIZE_Y");
    r[7] = c.text("INP_WIN_PRE");
    r[8] = std::to_string(static_cast<int32_t>(c.get("B_ACTION").backColor()));
    r[9] = m_font.name;
    r[10] = flagText(m_font.bold);
    r[11] = flagText(m_font.italic);
    r[12] = m_font.name;
    r[13] = fontSizeText(m_font.size);
    r[14] = flagText(m_font.strikethrough);
    r[15] = flagText(m_font.underline);
    r[16] = c.text("AFF_PIC_NAME");
    r[17] = c.value("SW_GAP") == 1 ? "1" : "0";
    r[18] = c.get("B_TRANSPARENT").tag();
    return r;
}

void ButtonWindow::applyRecordTexts(const ButtonRecord& r) {
    ControlSet& c = m_controls;
    c.setText("INP_B_TXT", r[1]);
    c.setText("INP_STR2SEND", r[2]);
    c.setText("INP_WIN_PRE", r[7]);
    if (const auto colour = colourValue(r[8]))
        c.get("B_ACTION").setBackColor(*colour);
    FaceFont f = m_font;
    if (!r[9].empty())
        f.name = r[9];
    f.bold = IS_TRUE(r[10]);
    f.italic = IS_TRUE(r[11]);
    if (!r[12].empty())
        f.name = r[12];
    if (const float size = readFontSize(r[13]); size > 0)
        f.size = size;
    f.strikethrough = IS_TRUE(r[14]);
    f.underline = IS_TRUE(r[15]);
    setFaceFont(f);
    c.setText("AFF_PIC_NAME", r[16]);
    c.setValue("SW_GAP", toWhole(readNumber(r[17])) == 1 ? 1 : 0);
    setTransparencyTag(r[18]);
}

// The transparency is a number; one that is not finite leaves the tag as it was.
void ButtonWindow::setTransparencyTag(const std::string& text) {
    const double v = readNumber(text);
    if (std::isfinite(v))
        m_controls.get("B_TRANSPARENT").setTag(decimalText(v));
}

void ButtonWindow::applyRecordPlace(const ButtonRecord& r) {
    for (int i : {3, 4, 5, 6}) {
        static const char* const kBoxes[] = {"INP_B_POS_X", "INP_B_POS_Y", "INP_B_SIZE_X", "INP_B_SIZE_Y"};
        Control& box = m_controls.get(kBoxes[i - 3]);
        if (box.text() == r[static_cast<size_t>(i)])
            box.setText(r[static_cast<size_t>(i)] + " "); // the handler must run once
        box.setText(r[static_cast<size_t>(i)]);
    }
}

void ButtonWindow::loadPictureByName() {
    const std::string name = m_controls.text("AFF_PIC_NAME");
    QPixmap picture;
    // Read through the bounded reader: a FIFO at the name is never waited for.
    if (ButtonSet::isPictureName(name))
        picture = QPixmap::fromImage(loadPictureFile(m_set.instanceFile(name)));
    setPicture(picture);
}

} // namespace corvane
