/*
 * Runs a modal text prompt whose inputs and result pass through an InputBoxModule shared by
 * SHOW_INPUT_BOX and the window. SHOW_INPUT_BOX fills the module's texts and placement, calls the
 * injected showModal (runWindow for the real window), then takes INPUTBOX_RESULT with its line
 * breaks removed and empties the texts. The window copies the module in Form_Load and mirrors
 * every edit of INP_TXT into INPUTBOX_RESULT. It ends through unload, which emits unloadRequested
 * to stop runWindow's event loop. Cancel, Escape and a close from the window manager empty the
 * entry before unloading.
 */
#include "tools/InputBoxCorvane.h"

#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

using K = Control::Kind;

const ToolControl kControls[] = {
    {"AFF_TXT", -1, K::Label, "Prompt", 50, 50, 5970, 435},
    {.name = "INP_TXT",
     .index = -1,
     .kind = K::TextBox,
     .text = "",
     .left = 50,
     .top = 1020,
     .width = 5415,
     .height = 735,
     .multiLine = true},
    {"B_OK", -1, K::Button, "OK", 6060, 50, 765, 345},
    {"B_CANCEL", -1, K::Button, "Cancel", 6060, 445, 765, 345},
    {"B_MAX_WIDTH", -1, K::Button, "", 5465, 1020, 405, 390, "Full screen width"},
};

// The text form of a single-precision number, as the window's Tag keeps it.
std::string singleText(double v) {
    // Rounds to float first, so the text matches what a single-precision value holds. For example,
    // 1500 gives "1500" with no decimal point, and 1234.5 gives "1234.5" through %g, which keeps
    // up to six significant digits.
    const float f = static_cast<float>(v);
    if (f == std::floor(f))
        return std::to_string(static_cast<long long>(f));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

} // namespace

F_InputBoxCorvane::F_InputBoxCorvane(InputBoxModule& module, std::function<int()> screenWidthTwips, QWidget* parent)
    : ToolWindow("F_InputBoxCorvane", Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint, parent),
      m_module(module), m_screenWidth(std::move(screenWidthTwips)) {
    setWindowTitle(QStringLiteral("Input Box"));
    build(kControls);
    ControlSet& c = controls();
    // Each change to the entry updates INPUTBOX_RESULT, so the result is current at whatever
    // moment the window unloads.
    c.get("INP_TXT").setHandler([this] { INP_TXT_Change(); });
    c.get("INP_TXT").setKeyPressHandler([this](int key) { return INP_TXT_KeyPress(key); });
    if (auto* ok = qobject_cast<QPushButton*>(widget("B_OK")))
        connect(ok, &QPushButton::clicked, this, [this] { B_OK_Click(); });
    if (auto* cancel = qobject_cast<QPushButton*>(widget("B_CANCEL")))
        connect(cancel, &QPushButton::clicked, this, [this] { B_CANCEL_Click(); });
    if (auto* wide = qobject_cast<QPushButton*>(widget("B_MAX_WIDTH"))) {
        wide->setText(QString::fromUtf8("\u2194")); // the picture: a double arrow
        connect(wide, &QPushButton::clicked, this, [this] { B_MAX_WIDTH_Click(); });
    }
    for (const char* name : {"AFF_TXT", "INP_TXT", "B_OK", "B_CANCEL", "B_MAX_WIDTH"})
        if (QWidget* w = widget(name))
            w->show();
}

// The placement and size come from the module in twips; the casts drop any fraction a computed
// default kept.
void F_InputBoxCorvane::Form_Load() {
    setTopmost(true);
    ControlSet& c = controls();
    c.setText("AFF_TXT", m_module.INPUTBOX_PROMPT);
    setWindowTitle(ansiToQString(m_module.INPUTBOX_TITLE));
    c.setText("INP_TXT", m_module.INPUTBOX_DEFAULT);
    moveTwips(static_cast<int>(m_module.INPUTBOX_LEFT), static_cast<int>(m_module.INPUTBOX_TOP));
    setSizeTwips(static_cast<int>(m_module.INPUTBOX_WIDTH), static_cast<int>(m_module.INPUTBOX_HEIGHT));
    // A default comes up wholly selected, so typing replaces it.
    if (!m_module.INPUTBOX_RESULT.empty())
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget("INP_TXT")))
            edit->selectAll();
}

// Example at the default 11655 x 2355 size: the entry's top is 2355 - 735 - 600 = 1020 and its
// width is 11655 - 300 - 405 = 10950. OK sits at 11655 - 765 - 300 = 10590, and Cancel's top is
// 345 + 100 = 445, which matches the design table.
void F_InputBoxCorvane::Form_Resize() {
    ControlSet& c = controls();
    const int w = widthTwips();
    const int h = heightTwips();
    Control& entry = c.get("INP_TXT");
    Control& wide = c.get("B_MAX_WIDTH");
    Control& prompt = c.get("AFF_TXT");
    Control& ok = c.get("B_OK");
    Control& cancel = c.get("B_CANCEL");
    // Each statement by itself: one that would give a negative size is skipped.
    const int entryTop = h - entry.height() - 600;
    const int entryWidth = w - 300 - wide.width();
    entry.setGeometry(50, entryTop, entryWidth >= 0 ? entryWidth : entry.width(), entry.height());
    // The widen button is placed from the entry's width and top as read back after the call above,
    // so it follows the old width whenever the new one was skipped.
    wide.setGeometry(entry.width() + 50, entry.top(), wide.width(), wide.height());
    const int promptWidth = w - 200 - ok.width() - 100;
    const int promptHeight = h - entry.height() - 650;
    prompt.setGeometry(50, 50, promptWidth >= 0 ? promptWidth : prompt.width(),
                       promptHeight >= 0 ? promptHeight : prompt.height());
    ok.setGeometry(w - ok.width() - 300, 50, ok.width(), ok.height());
    cancel.setGeometry(w - cancel.width() - 300, ok.height() + 100, cancel.width(), cancel.height());
    // Focus returns to the entry after every resize, including the one a widen click causes.
    if (QWidget* e = widget("INP_TXT"))
        e->setFocus();
}

// Acts as a toggle. Widening stores the left edge in the window's tag and the width in B_OK's tag
// as single-precision texts, then fills the screen's width starting from left 1. For example, a
// box at left 3000 and 11655 wide stores "3000" and "11655", and the next click at full width puts
// it back there.
void F_InputBoxCorvane::B_MAX_WIDTH_Click() {
    const int screen = m_screenWidth ? m_screenWidth() : 0;
    Control& ok = controls().get("B_OK");
    if (widthTwips() != screen) {
        m_tag = singleText(leftTwips());
        ok.setTag(singleText(widthTwips()));
        setSizeTwips(screen, heightTwips());
        moveTwips(1, topTwips());
        return;
    }
    // Nothing remembered (the box opened as wide as the screen): the box stays as it is.
    if (m_tag.empty() || ok.tag().empty())
        return;
    // The remembered texts are read back as numbers and turned into whole twips by toWhole.
    moveTwips(toWhole(readNumber(m_tag)), topTwips());
    setSizeTwips(toWhole(readNumber(ok.tag())), heightTwips());
}

void F_InputBoxCorvane::B_OK_Click() {
    unload();
}

void F_InputBoxCorvane::B_CANCEL_Click() {
    // Emptying the entry before unloading is what sets Cancel apart from OK, which leaves the
    // typed text in place.
    controls().setText("INP_TXT", "");
    unload();
}

// 13 and 27 are the ASCII codes for Enter and Escape. Returning 0 drops the key, so neither key
// reaches the multi-line entry.
int F_InputBoxCorvane::INP_TXT_KeyPress(int keyAscii) {
    if (keyAscii == 13) {
        B_OK_Click();
        return 0; // Enter closes the box; it adds no line break
    }
    if (keyAscii == 27) {
        B_CANCEL_Click();
        return 0;
    }
    return keyAscii;
}

void F_InputBoxCorvane::INP_TXT_Change() {
    m_module.INPUTBOX_RESULT = controls().text("INP_TXT");
}

// OK, Cancel and a later close can all reach this method; only the first call hides the window and
// emits, so the event loop is quit only once.
void F_InputBoxCorvane::unload() {
    if (m_unloaded)
        return;
    m_unloaded = true;
    hide();
    emit unloadRequested();
}

// The box has no close button; a close from the window manager counts as Cancel.
void F_InputBoxCorvane::closeEvent(QCloseEvent* event) {
    // After OK the window is already unloaded, so a later close does not go through Cancel and
    // empty the entry.
    event->accept();
    if (!m_unloaded)
        B_CANCEL_Click();
}

InputBoxCorvane::InputBoxCorvane(std::function<QSize()> screenTwips, std::function<void(InputBoxModule&)> showModal)
    : m_screen(std::move(screenTwips)), m_showModal(std::move(showModal)) {}

// A title passed as empty stays empty, because the previous call emptied it. Example: on a 19200 x
// 14400 screen, left 0 gives 9600 - 5827.5 = 3772.5 and top 0 gives 7200 - 1177.5 = 6022.5,
// fractions kept. A width of 0 keeps the previous call's width, while a height below 1 always
// becomes kDefaultHeight.
std::string InputBoxCorvane::SHOW_INPUT_BOX(const std::string& prompt, const std::string& title,
                                            const std::string& defaultText, int left, int top, int height, int width) {
    InputBoxModule& m = m_module;
    const QSize screen = m_screen ? m_screen() : QSize();
    m.INPUTBOX_PROMPT = prompt;
    if (!title.empty())
        m.INPUTBOX_TITLE = title;
    if (!defaultText.empty()) {
        m.INPUTBOX_DEFAULT = defaultText;
        m.INPUTBOX_RESULT = defaultText;
    } else {
        m.INPUTBOX_RESULT.clear();
    }
    m.INPUTBOX_LEFT = left < 1 ? screen.width() / 2.0 - kDefaultWidth / 2.0 : left;
    m.INPUTBOX_TOP = top < 1 ? screen.height() / 2.0 - kDefaultHeight / 2.0 : top;
    m.INPUTBOX_HEIGHT = height < 1 ? kDefaultHeight : height;
    if (width > 0)
        m.INPUTBOX_WIDTH = width;
    else if (m.INPUTBOX_WIDTH <= 0)
        m.INPUTBOX_WIDTH = kDefaultWidth; // the width the default left is centred for
    if (m_showModal)
        m_showModal(m);
    // The entry is multi-line, so line breaks are removed: "a\r\nb" is returned as "ab".
    std::string result = m.INPUTBOX_RESULT;
    std::erase(result, '\r');
    std::erase(result, '\n');
    // Only the texts are emptied; the placement and size stay in the module for the next call.
    m.INPUTBOX_RESULT.clear();
    m.INPUTBOX_PROMPT.clear();
    m.INPUTBOX_TITLE.clear();
    m.INPUTBOX_DEFAULT.clear();
    return result;
}

// The box lives on the stack until the loop ends. unloaded() is checked before exec because a quit
// emitted before exec starts would not end the loop.
void InputBoxCorvane::runWindow(InputBoxModule& module, std::function<int()> screenWidthTwips) {
    F_InputBoxCorvane box(module, std::move(screenWidthTwips));
    box.setWindowModality(Qt::ApplicationModal);
    box.Form_Load();
    QEventLoop loop;
    QObject::connect(&box, &F_InputBoxCorvane::unloadRequested, &loop, &QEventLoop::quit);
    box.show();
    box.raise();
    box.activateWindow();
    if (!box.unloaded())
        loop.exec();
}

} // namespace corvane
