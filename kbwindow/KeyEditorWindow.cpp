#include "kbwindow/KeyEditorWindow.h"

#include "kbwindow/KeyEditor.h"
#include "kbwindow/KeyEditorActions.h"
#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlBinder.h"
#include "platform/controls/ControlWidget.h"
#include "platform/controls/WidgetEvents.h"
#include "platform/qt/ScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <map>

namespace corvane {

namespace {

// The window's size in pixels: wider and taller than the design (657 x 126), so that the
// captions fit in this desktop's fonts and no frame clips its controls.
constexpr int kWidth = 760;
constexpr int kHeight = 190;

enum class W { Frame, Label, Button, Check, Text, Multi, Combo };

// One widget: the control it shows (or a plain caption for a label without control), the frame
// it sits in ("" = the page), its page (0 keys, 1 general, -1 the window) and place in pixels.
struct Item {
    const char* name;
    int index;
    W kind;
    const char* frame;
    int page;
    int x, y, w, h;
    const char* caption = nullptr; // for captions that are no control
};

const Item kItems[] = {
    // Over the tab strip, at the right end of the top edge.
    {"B_SHOW_CVCFG", -1, W::Button, "", -1, kWidth - 24, 1, 20, 21},
    {"Command3", -1, W::Button, "", -1, kWidth - 194, 1, 166, 21},
    // Keys.
    {"LBL_KEYS", -1, W::Label, "", 0, 6, 2, 300, 16, "Button configuration"},
    {"FR_BUTTON", -1, W::Frame, "", 0, 4, 20, 64, 112, "   Button"},
    {"B_ADD", -1, W::Button, "FR_BUTTON", 0, 6, 26, 24, 24},
    {"B_DEL", -1, W::Button, "FR_BUTTON", 0, 34, 26, 24, 24},
    {"FR_POSITION", -1, W::Frame, "", 0, 72, 20, 160, 112, "   Button Position"},
    {"B_MOVE", 0, W::Button, "FR_POSITION", 0, 28, 22, 22, 20},
    {"B_MOVE", 1, W::Button, "FR_POSITION", 0, 28, 66, 22, 20},
    {"B_MOVE", 2, W::Button, "FR_POSITION", 0, 4, 44, 22, 20},
    {"B_MOVE", 3, W::Button, "FR_POSITION", 0, 52, 44, 22, 20},
    {"LBL_MOVE_HINT", -1, W::Label, "FR_POSITION", 0, 82, 20, 74, 86, "Right click with mouse to change position"},
    {"FR_SIZE", -1, W::Frame, "", 0, 236, 20, 180, 112, "   Button Size"},
    {"LBL_WIDTH", -1, W::Label, "FR_SIZE", 0, 6, 18, 56, 14, "Width"},
    {"INP_SIZE_X", -1, W::Text, "FR_SIZE", 0, 6, 32, 56, 22},
    {"B_SIZEX_M", -1, W::Button, "FR_SIZE", 0, 64, 30, 20, 13},
    {"B_SIZEX_P", -1, W::Button, "FR_SIZE", 0, 64, 43, 20, 13},
    {"LBL_HEIGHT", -1, W::Label, "FR_SIZE", 0, 92, 18, 56, 14, "Height"},
    {"INP_SIZE_Y", -1, W::Text, "FR_SIZE", 0, 92, 32, 56, 22},
    {"B_SIZEY_M", -1, W::Button, "FR_SIZE", 0, 150, 30, 20, 13},
    {"B_SIZEY_P", -1, W::Button, "FR_SIZE", 0, 150, 43, 20, 13},
    {"LBL_SIZE_HINT", -1, W::Label, "FR_SIZE", 0, 6, 60, 168, 46,
     "Hold Shift and right click with mouse to change the size"},
    {"FR_LOOK", -1, W::Frame, "", 0, 420, 20, 180, 112, "   Button Apparence"},
    {"LBL_TXT", -1, W::Label, "FR_LOOK", 0, 6, 16, 100, 14, "Button Text"},
    {"INP_TXT", -1, W::Text, "FR_LOOK", 0, 6, 30, 100, 22},
    {"B_COLOR", -1, W::Button, "FR_LOOK", 0, 112, 14, 62, 22},
    {"B_FONT", -1, W::Button, "FR_LOOK", 0, 112, 38, 62, 22},
    {"SW_BORDER_3D", -1, W::Check, "FR_LOOK", 0, 6, 56, 168, 17},
    {"SW_TRANSPARENT", -1, W::Check, "FR_LOOK", 0, 6, 73, 168, 17},
    {"SW_BUTTON_HIDDEN", -1, W::Check, "FR_LOOK", 0, 6, 90, 168, 17},
    {"FR_ACTIONS", -1, W::Frame, "", 0, 604, 20, 152, 112, "     Action(s)"},
    {"LBL_KEYS_CMD", -1, W::Label, "FR_ACTIONS", 0, 6, 16, 100, 14, "Command"},
    {"INP_KEYS", -1, W::Multi, "FR_ACTIONS", 0, 6, 30, 140, 76},
    // General.
    {"LBL_GENERAL", -1, W::Label, "", 1, 6, 2, 300, 16, "General Configuration"},
    {"FR_CONFIG", -1, W::Frame, "", 1, 4, 20, 320, 112, "      Configuration"},
    {"B_CONFIG_NEW", -1, W::Button, "FR_CONFIG", 1, 8, 22, 50, 24},
    {"Command2", -1, W::Button, "FR_CONFIG", 1, 62, 22, 26, 24},
    {"LST_IMPORT_CFG", -1, W::Combo, "FR_CONFIG", 1, 92, 22, 220, 24},
    {"B_CONFIG_DEFAULT", -1, W::Button, "FR_CONFIG", 1, 8, 52, 130, 24},
    {"B_SAVENOW_CFG", -1, W::Button, "FR_CONFIG", 1, 8, 80, 140, 24},
    {"B_SAVE_CFG_B", -1, W::Button, "FR_CONFIG", 1, 152, 80, 160, 24},
    {"FR_WINDOW", -1, W::Frame, "", 1, 328, 20, 300, 112, "      Window Apparence"},
    {"FR_PICTURE", -1, W::Frame, "FR_WINDOW", 1, 6, 16, 148, 90, "Background Picture"},
    {"B_MPIC_PASTE", -1, W::Button, "FR_PICTURE", 1, 8, 18, 130, 21},
    {"B_MPIC_CLR", -1, W::Button, "FR_PICTURE", 1, 8, 41, 130, 21},
    {"B_MPIC_LOAD", -1, W::Button, "FR_PICTURE", 1, 8, 64, 130, 21},
    {"SW_WIN_FIX", -1, W::Check, "FR_WINDOW", 1, 158, 24, 138, 18},
    {"B_WIN_FIX", -1, W::Button, "FR_WINDOW", 1, 176, 24, 27, 18},
    {"SW_WIN_TOP", -1, W::Check, "FR_WINDOW", 1, 158, 50, 138, 18},
    {"SW_FULL_SCREEN", -1, W::Check, "FR_WINDOW", 1, 158, 76, 138, 18},
    {"FR_BUTTONS", -1, W::Frame, "", 1, 632, 20, 124, 112, "    Buttons"},
    {"B_BACK_COLOR", -1, W::Button, "FR_BUTTONS", 1, 6, 24, 112, 44},
};

// Signs on the picture buttons, so none of them is blank.
const std::map<std::string, QString> kSigns = {
    {"B_ADD", QStringLiteral("+")},        {"B_DEL", QString(QChar(0x2212))},
    {"B_MOVE0", QString(QChar(0x25B2))},   {"B_MOVE1", QString(QChar(0x25BC))},
    {"B_MOVE2", QString(QChar(0x25C0))},   {"B_MOVE3", QString(QChar(0x25B6))},
    {"Command2", QString(QChar(0x21BB))},  {"B_SHOW_CVCFG", QString(QChar(0x2302))},
    {"B_WIN_FIX", QString(QChar(0x25CF))},
};

// The small picture at the top left of each of the editor's own frames, drawn over the blanks
// that start the frame's caption.
enum class Icon { Key, Arrows, Size, Look, Action, Layout, Window, Pressed };

const std::map<std::string, Icon> kFrameIcons = {
    {"FR_BUTTON", Icon::Key},    {"FR_POSITION", Icon::Arrows}, {"FR_SIZE", Icon::Size},
    {"FR_LOOK", Icon::Look},     {"FR_ACTIONS", Icon::Action},  {"FR_CONFIG", Icon::Layout},
    {"FR_WINDOW", Icon::Window}, {"FR_BUTTONS", Icon::Pressed},
};

// One icon in a square of side s pixels (s at least 8).
void paintIcon(QPainter& p, Icon icon, int s) {
    const QColor ink(0x00, 0x00, 0xC0);
    const qreal m = s / 2.0;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(ink, 1));
    switch (icon) {
    case Icon::Key: // a key with a plus: add or delete keys
        p.setBrush(QColor(0xFF, 0xFF, 0x00));
        p.drawRect(QRectF(0.5, 0.5, s - 1, s - 1));
        p.drawLine(QPointF(m, 2.5), QPointF(m, s - 2.5));
        p.drawLine(QPointF(2.5, m), QPointF(s - 2.5, m));
        break;
    case Icon::Arrows: { // a cross of four arrow heads: move
        p.setBrush(ink);
        const qreal a = s / 4.0;
        QPainterPath path;
        path.addPolygon(QPolygonF({{m, 0}, {m + a, a}, {m - a, a}}));
        path.addPolygon(QPolygonF({{m, qreal(s)}, {m + a, s - a}, {m - a, s - a}}));
        path.addPolygon(QPolygonF({{0, m}, {a, m - a}, {a, m + a}}));
        path.addPolygon(QPolygonF({{qreal(s), m}, {s - a, m - a}, {s - a, m + a}}));
        p.drawPath(path);
        p.drawLine(QPointF(m, a), QPointF(m, s - a));
        p.drawLine(QPointF(a, m), QPointF(s - a, m));
        break;
    }
    case Icon::Size: // a square with its corner pulled out: size
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, m, m));
        p.drawLine(QPointF(m, m), QPointF(s - 1, s - 1));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF(
            {{qreal(s - 1), qreal(s - 1)}, {s - 1 - m / 1.5, qreal(s - 1)}, {qreal(s - 1), s - 1 - m / 1.5}}));
        break;
    case Icon::Look: // three colour patches: colour, font and border
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x20, 0x20));
        p.drawEllipse(QRectF(0, 0, m + 1, m + 1));
        p.setBrush(QColor(0x20, 0xA0, 0x20));
        p.drawEllipse(QRectF(m - 1, 0, m + 1, m + 1));
        p.setBrush(QColor(0x20, 0x40, 0xE0));
        p.drawEllipse(QRectF(m / 2, m - 1, m + 1, m + 1));
        break;
    case Icon::Action: // a lightning stroke: the command the key runs
        p.setBrush(QColor(0xFF, 0xC0, 0x00));
        p.drawPolygon(
            QPolygonF({{m + 1, 0}, {1, m + 1}, {m, m + 1}, {m - 1, qreal(s)}, {qreal(s - 1), m - 1}, {m, m - 1}}));
        break;
    case Icon::Layout: // a sheet with lines: the layout files
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 0.5, s - 3, s - 1));
        for (qreal y = 3; y < s - 2; y += 2.5)
            p.drawLine(QPointF(3.5, y), QPointF(s - 3.5, y));
        break;
    case Icon::Window: // a window with its title bar: the keyboard window's look
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 1.5, s - 1, s - 3));
        p.setBrush(ink);
        p.drawRect(QRectF(0.5, 1.5, s - 1, 2.5));
        break;
    case Icon::Pressed: // a key drawn pressed in the pressed-key colour
        p.setBrush(QColor(0xFF, 0xFF, 0x00));
        p.drawRect(QRectF(1.5, 1.5, s - 2, s - 2));
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(0.5, 0.5), QPointF(s - 0.5, 0.5));
        p.drawLine(QPointF(0.5, 0.5), QPointF(0.5, s - 0.5));
        break;
    }
}

// A frame of the editor: blue bold caption, its icon in the room the caption's leading blanks
// leave.
class IconFrame : public QGroupBox {
public:
    IconFrame(const QString& caption, Icon icon, QWidget* parent) : QGroupBox(caption, parent), m_icon(icon) {}

    // Where the icon lies, in the frame's coordinates.
    QRect iconRect() const {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
        const QString caption = title();
        int blanks = 0;
        while (blanks < caption.size() && caption.at(blanks) == QLatin1Char(' '))
            ++blanks;
        const int room = fontMetrics().horizontalAdvance(caption.left(blanks));
        const int side = std::clamp(label.height() - 2, 8, 12);
        // Right-aligned in the blanks; where they are narrower it reaches over the frame's line.
        const int x = label.left() + room - side - 1;
        return QRect(x, label.top() + (label.height() - side) / 2, side, side);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QGroupBox::paintEvent(event);
        const QRect r = iconRect();
        QPainter p(this);
        p.fillRect(r.adjusted(-1, 0, 1, 0), palette().color(QPalette::Window));
        p.translate(r.topLeft());
        paintIcon(p, m_icon, r.width());
    }

private:
    Icon m_icon;
};

// The widget of one item of the editor, by its kind; a frame is noted among the frames by name.
QWidget* itemWidget(const Item& it, QWidget* parent, std::map<std::string, QWidget*>& frames) {
    QWidget* w = nullptr;
    switch (it.kind) {
    case W::Frame: {
        const auto icon = kFrameIcons.find(it.name);
        auto* g = icon == kFrameIcons.end() ? new QGroupBox(ansiToQString(it.caption), parent)
                                            : new IconFrame(ansiToQString(it.caption), icon->second, parent);
        // Every frame of the editor has a blue, bold caption.
        QFont bold = g->font();
        bold.setBold(true);
        g->setFont(bold);
        g->setStyleSheet(QStringLiteral("QGroupBox { color: #0000ff; }"));
        frames[it.name] = g;
        w = g;
        break;
    }
    case W::Label: {
        auto* l = new QLabel(it.caption ? ansiToQString(it.caption) : QString(), parent);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (std::string(it.name) == "LBL_KEYS" || std::string(it.name) == "LBL_GENERAL") {
            QFont bold = l->font();
            bold.setBold(true);
            l->setFont(bold);
            l->setStyleSheet(QStringLiteral("color: #c00000;"));
        }
        w = l;
        break;
    }
    case W::Button: {
        auto* b = new QPushButton(parent);
        const std::string key = std::string(it.name) + (it.index >= 0 ? std::to_string(it.index) : "");
        if (auto sign = kSigns.find(key); sign != kSigns.end())
            b->setText(sign->second);
        w = b;
        break;
    }
    case W::Check:
        w = new QCheckBox(parent);
        break;
    case W::Text:
        w = new QLineEdit(parent);
        break;
    case W::Multi:
        w = new QPlainTextEdit(parent);
        break;
    case W::Combo:
        w = makeComboBox(parent);
        break;
    }
    return w;
}

} // namespace

KeyEditorWindow::KeyEditorWindow(KeyEditor& editor, WindowSystem* windows)
    : QWidget(nullptr), m_editor(editor), m_windows(windows) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Virtual Keyboard in a window Configuration"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, qColorFromBgr(0xD2D2D2));
    setPalette(grey);
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
    build();
}

void KeyEditorWindow::build() {
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("SWTAB_CFG"));
    tabs->setGeometry(0, 4, kWidth, kHeight - 4);
    QWidget* pages[2] = {new QWidget, new QWidget};
    tabs->addTab(pages[0], QStringLiteral("Virtual Keyboard Buttons Editor"));
    tabs->addTab(pages[1], QStringLiteral("General Configuration"));
    tabs->setCurrentIndex(1);
    // A click on the tabs (the tab control taking the focus) brings the editor above the others.
    connect(tabs->tabBar(), &QTabBar::tabBarClicked, this, [this] { showOnTop(); });
    std::map<std::string, QWidget*> frames;
    for (const Item& it : kItems) {
        QWidget* parent = it.page < 0 ? this : pages[it.page];
        if (*it.frame)
            parent = frames.at(it.frame);
        Control* control = m_editor.controls().find(it.name, it.index);
        QWidget* w = itemWidget(it, parent, frames);
        w->setGeometry(it.x, it.y, it.w, it.h);
        if (control) {
            const QString sign = qobject_cast<QPushButton*>(w) ? static_cast<QPushButton*>(w)->text() : QString();
            bindWidget(*control, w);
            // A picture button shows its sign (its caption stays empty).
            if (!sign.isEmpty())
                static_cast<QPushButton*>(w)->setText(sign);
        }
        // Named after the binding, which names a widget after its control alone: the elements of
        // B_MOVE are found by their index.
        w->setObjectName(QString::fromLatin1(it.name) + (it.index >= 0 ? QString::number(it.index) : QString()));
    }
    // Command3 and the pressed-key colour button are bold; the two buttons over the tabs are white.
    for (const char* name : {"Command3", "B_BACK_COLOR"})
        if (QWidget* w = widget(name)) {
            QFont bold = w->font();
            bold.setBold(true);
            w->setFont(bold);
        }
    for (const char* name : {"Command3", "B_SHOW_CVCFG"})
        m_editor.controls().get(name).setBackColor(0x00FFFFFF);
    wireLayoutCommands();
}

void KeyEditorWindow::wireLayoutCommands() {
    auto click = [this](const char* name, auto fn) {
        if (auto* b = qobject_cast<QPushButton*>(widget(name)))
            connect(b, &QPushButton::clicked, this, fn);
    };
    click("B_SAVENOW_CFG", [this] { m_editor.B_SAVENOW_CFG_Click(); });
    click("B_SAVE_CFG_B", [this] { m_editor.B_SAVE_CFG_B_Click(); });
    click("B_CONFIG_DEFAULT", [this] { m_editor.B_CONFIG_DEFAULT_Click(); });
    click("Command2", [this] { m_editor.LST_IMPORT_CFG_Click(); });
    m_editor.controls().get("LST_IMPORT_CFG").setEventHandler(Control::Event::DropDown, [this] {
        m_editor.LST_IMPORT_CFG_DropDown();
    });
    if (auto* combo = qobject_cast<QComboBox*>(widget("LST_IMPORT_CFG")))
        connect(combo, &QComboBox::activated, this, [this, combo](int i) {
            m_editor.controls().setText("LST_IMPORT_CFG", qStringToAnsi(combo->itemText(i)));
            m_editor.LST_IMPORT_CFG_Click();
        });
}

void KeyEditorWindow::wireActions(KeyEditorActions& actions) {
    KeyEditorActions* a = &actions;
    auto click = [this](const char* name, int index, std::function<void()> fn) {
        if (auto* b = qobject_cast<QPushButton*>(widget(name, index)))
            connect(b, &QPushButton::clicked, this, std::move(fn));
    };
    click("B_ADD", -1, [a] { a->B_ADD_Click(); });
    click("B_DEL", -1, [a] { a->B_DEL_Click(); });
    for (int i = 0; i < 4; ++i)
        click("B_MOVE", i, [a, i] { a->B_MOVE_Click(i); });
    click("B_SIZEX_M", -1, [a] { a->B_SIZEX_M_Click(); });
    click("B_SIZEX_P", -1, [a] { a->B_SIZEX_P_Click(); });
    click("B_SIZEY_M", -1, [a] { a->B_SIZEY_M_Click(); });
    click("B_SIZEY_P", -1, [a] { a->B_SIZEY_P_Click(); });
    click("B_COLOR", -1, [a] { a->B_COLOR_Click(); });
    click("B_FONT", -1, [a] { a->B_FONT_Click(); });
    click("B_BACK_COLOR", -1, [a] { a->B_BACK_COLOR_Click(); });
    click("B_WIN_FIX", -1, [a] { a->B_WIN_FIX_Click(); });
    click("Command3", -1, [a] { a->Command3_Click(); });
    click("B_SHOW_CVCFG", -1, [a] { a->B_SHOW_CVCFG_Click(); });
    click("B_CONFIG_NEW", -1, [a] { a->B_CONFIG_NEW_Click(); });
    click("B_MPIC_LOAD", -1, [a] { a->B_MPIC_LOAD_Click(); });
    click("B_MPIC_PASTE", -1, [a] { a->B_MPIC_PASTE_Click(); });
    click("B_MPIC_CLR", -1, [a] { a->B_MPIC_CLR_Click(); });
    // "Fixed position": any mouse button going down records the place before a click changes it.
    onWidgetEvent(widget("SW_WIN_FIX"), QEvent::MouseButtonPress, [a] { a->SW_WIN_FIX_MouseDown(); });
}

QWidget* KeyEditorWindow::widget(const char* name, int index) const {
    return findChild<QWidget*>(QString::fromLatin1(name) + (index >= 0 ? QString::number(index) : QString()));
}

void KeyEditorWindow::showOnTop(const QWidget* openedFrom) {
    // Its first place covers neither the main window (its Save and "To tray") nor the window it
    // was opened from (the keyboard window).
    if (!isVisible())
        placeFirstOpening(*this, {programMainWindow(), openedFrom ? openedFrom : QApplication::activeWindow()});
    // It is shown while the configuration is unlocked, and may have to lie over the main window.
    stackAboveMainWindow(*this, true);
    if (!isVisible() && m_windows) {
        winId();
        m_windows->setFrameFunctions(static_cast<WindowId>(internalWinId()), false, true);
    }
    show();
    raise();
    if (m_windows && internalWinId()) {
        m_windows->setFrameFunctions(static_cast<WindowId>(internalWinId()), false, true);
        m_windows->setAlwaysOnTop(static_cast<WindowId>(internalWinId()), true);
    }
}

void KeyEditorWindow::showKeyTab() {
    if (auto* tabs = findChild<QTabWidget*>(QStringLiteral("SWTAB_CFG")))
        tabs->setCurrentIndex(0);
}

void KeyEditorWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the editor: it keeps its fields.
    event->ignore();
    m_editor.hide();
}

} // namespace corvane
