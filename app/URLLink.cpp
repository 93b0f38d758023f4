/*
 * A link control: it keeps a target URL beside a label Control, shows either that target or the
 * control's own tip as the label's tooltip, and opens the target through the Shell on a
 * left-button press. Presses on the Qt label reach lblURL_MouseDown through an event filter that
 * turns Qt buttons and modifiers into bit values and scales the press position by 15. Before
 * anything opens, GoToURL may cancel it, and the busy pointer covers only the shell call.
 * Properties go to and from a string map, and only values that differ from the initial ones are
 * written.
 */
#include "app/URLLink.h"

#include "app/PanelWidgets.h"
#include "platform/Shell.h"
#include "platform/controls/Control.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>

namespace corvane {

namespace {

// The busy pointer for the time the shell takes, put back however the open ends.
class BusyPointer {
public:
    // The override cursor is set only when a GUI application exists; m_active then makes the
    // destructor restore only a cursor this object set.
    BusyPointer() : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_active)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyPointer() {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    // Copying is deleted so that each set of the cursor is paired with exactly one restore.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool m_active;
};

// The label's mouse presses reach lblURL_MouseDown with the runtime's button bits.
class PressFilter : public QObject {
public:
    // The filter is parented to the label, so it dies with the label; it keeps a reference to the
    // link, so the URLLink must live at least as long as the label.
    PressFilter(QLabel* label, URLLink& link) : QObject(label), m_link(link) { label->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress)
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        // Left gives 1, right gives 2, and any other button gives 4; a middle press therefore
        // gives 4, which lblURL_MouseDown ignores because bit 1 is clear.
        const int button = m->button() == Qt::LeftButton ? 1 : m->button() == Qt::RightButton ? 2 : 4;
        const int shift = (m->modifiers() & Qt::ShiftModifier ? 1 : 0) |
                          (m->modifiers() & Qt::ControlModifier ? 2 : 0) | (m->modifiers() & Qt::AltModifier ? 4 : 0);
        m_link.lblURL_MouseDown(button, shift, static_cast<float>(m->position().x() * 15),
                                static_cast<float>(m->position().y() * 15));
        // Returning false lets the label still receive the press after the link has handled it.
        return false;
    }

private:
    URLLink& m_link;
};

} // namespace

// The control's tooltip is captured once here, so it can be put back whenever ShowToolTip is
// turned off.
URLLink::URLLink(Control& label, Shell* shell) : m_label(label), m_shell(shell), m_controlTip(label.toolTip()) {}

const std::string& URLLink::Text() const {
    return m_label.text();
}

void URLLink::setText(std::string text) {
    m_label.setText(std::move(text));
}

void URLLink::setURL(std::string url) {
    m_url = std::move(url);
    UpdateToolTip();
}

void URLLink::setShowToolTip(bool show) {
    m_showToolTip = show;
    UpdateToolTip();
}

void URLLink::UpdateToolTip() {
    m_label.setToolTip(m_showToolTip ? m_url : m_controlTip);
}

void URLLink::lblURL_MouseDown(int button, int, float, float) {
    if ((button & 1) == 0)
        return;
    // The target is copied before GoToURL runs, so a handler that calls setURL does not change
    // what this click opens.
    const std::string url = m_url;
    bool cancel = false;
    if (GoToURL)
        GoToURL(url, cancel);
    if (cancel)
        return;
    if (!m_shell)
        return;
    const BusyPointer busy;
    m_shell->openDocument(url);
}

void URLLink::ReadProperties(const PropertyBag* bag) {
    auto read = [bag](const char* key) -> std::string {
        if (!bag)
            return {};
        auto it = bag->find(key);
        return it == bag->end() ? std::string() : it->second;
    };
    setText(read("Text"));
    // The field is set directly, and the tooltip is refreshed once at the end instead.
    m_url = read("URL");
    const std::string show = read("ShowToolTip");
    // Only "True" or "-1" turn the tip on; "False", any other text or a missing key leave it off.
    m_showToolTip = show == "True" || show == "-1";
    UpdateToolTip();
}

URLLink::PropertyBag URLLink::WriteProperties() const {
    PropertyBag bag;
    if (!Text().empty())
        bag["Text"] = Text();
    if (!m_url.empty())
        bag["URL"] = m_url;
    if (m_showToolTip)
        bag["ShowToolTip"] = "True";
    return bag;
}

void URLLink::attach(QLabel* label) {
    if (!label)
        return;
    QFont font = label->font();
    font.setPointSizeF(kDesignPointSize);
    font.setUnderline(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Highlight));
    label->setPalette(pal);
    label->setCursor(Qt::PointingHandCursor);
    new PressFilter(label, *this);
}

} // namespace corvane
