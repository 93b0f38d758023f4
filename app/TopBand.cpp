#include "app/TopBand.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MainPictures.h"
#include "app/PanelWidgets.h"
#include "app/PasswordHint.h"
#include "platform/Ansi.h"
#include "platform/controls/WidgetEvents.h"
#include "platform/qt/ScreenFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>

namespace corvane {

namespace {

// Masks a password box with "*", whatever the desktop's style draws by default.
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// In the top band, right of the password box (twips in the window), above the named instance's
// label (AFF_INSTANCE, from 315 down); the password hint, when it shows, lies right of them.
const ControlPlace kPlaces[] = {
    {"PIC_READONLY", -1, "", 2160, 0, 300, 300},
    // The keyboard output's waiting mark, below the password box, on two lines: it ends above
    // the diagram (whose first control, the password-change link, starts at 660) and left of the
    // gear picture.
    {"AFF_KB_WAITING", -1, "", 30, 300, 2880, 345},
};

// The largest bold font (up to 12 pixels) in which the mark's text, wrapped, fits its place.
void fitMarkFont(QLabel& label) {
    QFont font = label.font();
    font.setBold(true);
    for (int pixels = 12; pixels >= 7; --pixels) {
        font.setPixelSize(pixels);
        const QRect need = QFontMetrics(font).boundingRect(QRect(0, 0, label.width(), 1000),
                                                           Qt::TextWordWrap | Qt::AlignLeft, label.text());
        if (need.width() <= label.width() && need.height() <= label.height())
            break;
    }
    label.setFont(font);
}

} // namespace

TopBand::TopBand(MainControls& controls, QObject* parent) : QObject(parent), m_controls(controls) {
    applyDesignPlaces(m_controls);
    Control& readOnly = m_controls.get("PIC_READONLY");
    if (readOnly.toolTip().empty())
        readOnly.setToolTip("Configuration not saved");
}

void TopBand::applyDesignPlaces(ControlSet& controls) {
    setDesignPlaces(controls, kPlaces);
}

void TopBand::attach(FMain& window) {
    m_window = &window;
    // What a window that has to lie over the band (a small screen) leaves free where it can: the
    // password box, the help button, "To tray" and Save.
    for (const auto& [name, index] :
         {std::pair<const char*, int>{"INP_PASS", -1}, {"B_HLP", 0}, {"B_MIN", -1}, {"B_SAVE", -1}})
        if (QWidget* w = window.widget(name, index))
            w->setProperty(kKeepFree, true);
    if (auto* box = qobject_cast<QLineEdit*>(window.widget("INP_PASS"))) {
        auto* style = new StarMaskStyle;
        style->setParent(box);
        box->setStyle(style);
        box->setEchoMode(QLineEdit::Password);
    }
    if (auto* readOnly = qobject_cast<QLabel*>(window.widget("PIC_READONLY"))) {
        const Control& c = m_controls.get("PIC_READONLY");
        readOnly->setGeometry(twipsToPixels(c.left(), c.top(), c.width(), c.height()));
        readOnly->setPixmap(drawMainPicture("readonly", readOnly->size()));
        readOnly->setAccessibleName(QStringLiteral("Configuration not saved"));
        m_controls.get("PIC_READONLY").addObserver([w = QPointer<QLabel>(readOnly)](Control::Property p) {
            if (p == Control::Property::Visible && w)
                w->raise();
        });
    }
    if (auto* keys = qobject_cast<QLabel*>(window.widget("AFF_KB_WAITING"))) {
        const Control& c = m_controls.get("AFF_KB_WAITING");
        keys->setGeometry(twipsToPixels(c.left(), c.top(), c.width(), c.height()));
        keys->setWordWrap(true);
        keys->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        keys->setStyleSheet(QStringLiteral("color: #FF0000;"));
        fitMarkFont(*keys);
        // A click on the mark tells that the user has seen what it says.
        onWidgetEvent(keys, QEvent::MouseButtonRelease,
                      [this] { m_controls.get("AFF_KB_WAITING").fire(Control::Event::Click); });
        // The text changes (waiting, how many lines were dropped): it stays whole in its place.
        m_controls.get("AFF_KB_WAITING").addObserver([w = QPointer<QLabel>(keys)](Control::Property p) {
            if (!w)
                return;
            if (p == Control::Property::Visible)
                w->raise();
            if (p == Control::Property::Text || p == Control::Property::Geometry)
                fitMarkFont(*w);
        });
    }
    // The hint is drawn when it shows, and again when the configuration password changes.
    m_controls.get("PIC_PASSWORD").addObserver([this](Control::Property p) {
        if (p == Control::Property::Visible || p == Control::Property::Geometry)
            drawHint();
    });
    m_controls.get("INP_PASS_CH").addObserver([this](Control::Property p) {
        if (p == Control::Property::Text)
            drawHint();
    });
    drawHint();
}

TopBand::~TopBand() {
    *m_alive = false;
}

void TopBand::drawHint() {
    if (!m_window)
        return;
    const Control& c = m_controls.get("PIC_PASSWORD");
    auto* picture = qobject_cast<QLabel*>(m_window->widget("PIC_PASSWORD"));
    if (!picture || !c.visible())
        return;
    // Drawn now from what is known (a word not known to be the default is not shown), and again
    // once the worker has learned what it lacks.
    learnDefaultWords(m_controls, m_alive, [this] { drawHint(); });
    const PasswordHint hint = passwordHint(m_controls);
    QStringList lines;
    for (const std::string& line : hint.lines)
        lines << ansiToQString(line);
    picture->setPixmap(drawPasswordHint(lines, hint.showsPassword, picture->size()));
    picture->setToolTip(lines.join(QLatin1Char('\n')));
    picture->setAccessibleName(lines.join(QLatin1Char(' ')));
    picture->raise();
    // The marks stand above the hint wherever a skin puts it: what they say is never hidden.
    for (const char* mark : {"AFF_INSTANCE", "AFF_KB_WAITING", "PIC_READONLY"})
        if (QWidget* w = m_window->widget(mark))
            w->raise();
}

} // namespace corvane
