#include "app/FirstRun.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MakerAddresses.h"
#include "app/PanelWidgets.h"
#include "platform/controls/ControlBinder.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

namespace corvane {

namespace {

constexpr uint32_t kGrey = 0x00C0C0C0;
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kWhite = 0x00FFFFFF;

// Inside FR_STEP (5040 x 5025 twips).
const ControlPlace kPlaces[] = {
    {"Command3", -1, "", 120, 480, 4800, 600},    {"AFF_STEP_NO", -1, "", 0, 1170, 5040, 405},
    {"Text1", -1, "", 120, 1650, 4800, 2040},     {"Text2", -1, "", 120, 3720, 4800, 780},
    {"B_STEP_CLOSE", -1, "", 4740, 45, 255, 255}, {"B_STEP_CLOSE2", -1, "", 3900, 4560, 1020, 405},
};

// The design's point size, or a smaller one where our font is wider than the design's and the
// text would not fit the label's width.
void fitFont(QLabel* label, double pointSize, bool bold) {
    QFont f = label->font();
    f.setBold(bold);
    for (f.setPointSizeF(pointSize); f.pointSizeF() > 6; f.setPointSizeF(f.pointSizeF() - 0.5))
        if (QFontMetrics(f).horizontalAdvance(label->text()) <= label->width())
            break;
    label->setFont(f);
}

} // namespace

FirstRun::FirstRun(MainControls& controls, std::function<void()> openManual, QObject* parent)
    : QObject(parent), m_controls(controls), m_openManual(std::move(openManual)) {
    applyDesignPlaces(m_controls);
    m_controls.get("Text2").setText(std::string("Short of time? The configuration and the integration with your "
                                                "programs can be done for you: write to ") +
                                    MakerAddresses::SupportMail);
}

void FirstRun::applyDesignPlaces(MainControls& controls) {
    Control& panel = controls.get("FR_STEP");
    panel.setGeometry(3195, 1100, 5040, 5025);
    panel.setBackColor(kGrey);
    setDesignPlaces(controls, kPlaces);
    Control& banner = controls.get("AFF_STEP_NO");
    banner.setBackColor(kRed);
    banner.setForeColor(kWhite);
}

void FirstRun::attach(FMain& window) {
    QWidget* panel = window.widget("FR_STEP");
    if (!panel)
        return;
    placeInPanel(window, m_controls, kPlaces, panel);

    // The title stops short of the close mark at the top right.
    if (QLabel* title = addCaption(panel, QStringLiteral("Welcome to configuration !"), 120, 60, 4560, 360))
        fitFont(title, 12, true);
    if (QWidget* close = window.widget("B_STEP_CLOSE"))
        close->raise();
    if (auto* banner = qobject_cast<QLabel*>(window.widget("AFF_STEP_NO"))) {
        fitFont(banner, 13.5, true);
        banner->setAlignment(Qt::AlignCenter);
    }
    // The button's caption is two lines long.
    showWrappedCaption(window.widget("Command3"), m_controls.get("Command3"));
    onButtonClick(window.widget("Command3"), this, [this] { Command3_Click(); });

    // The step texts are several lines: multi-line boxes bound to the same controls, read-only
    // (keys typed into the steps are discarded).
    for (const char* name : {"Text1", "Text2"}) {
        Control& c = m_controls.get(name);
        auto* text = new QPlainTextEdit(panel);
        bindWidget(c, text);
        text->setReadOnly(true);
        text->setGeometry(twipsToPixels(c.left(), c.top(), c.width(), c.height()));
        if (QWidget* single = window.widget(name))
            single->hide();
    }
    if (QLabel* back = addCaption(panel, QStringLiteral("To return to this help Window click on the button: ?"), 120,
                                  4530, 3720, 420))
        back->setWordWrap(true);

    showSign(window.widget("B_STEP_CLOSE"), QString::fromUtf8("\u2716"));
    showSign(window.widget("B_STEP_CLOSE2"), QStringLiteral("Close"));
    if (auto* close = qobject_cast<QLabel*>(window.widget("B_STEP_CLOSE2"))) {
        close->setFrameShape(QFrame::Panel);
        close->setFrameShadow(QFrame::Raised);
    }
    onWidgetEvent(window.widget("B_STEP_CLOSE"), QEvent::MouseButtonRelease, [this] { B_STEP_CLOSE_Click(); });
    onWidgetEvent(window.widget("B_STEP_CLOSE2"), QEvent::MouseButtonRelease, [this] { B_STEP_CLOSE2_Click(); });

    // The panel comes over the diagram whenever it shows, and only with the diagram: the locked
    // window ends a little below the panel's top, where its edge would show as a grey strip. It
    // stays visible as a control and shows again at the next unlock.
    auto follow = [this, panel = QPointer<QWidget>(panel)] {
        if (!panel)
            return;
        panel->setVisible(m_controls.get("FR_STEP").visible() && m_controls.get("FR_MAIN").visible());
        panel->raise();
    };
    follow();
    for (const char* name : {"FR_STEP", "FR_MAIN"})
        m_controls.get(name).addObserver([follow](Control::Property p) {
            if (p == Control::Property::Visible)
                follow();
        });
}

void FirstRun::B_STEP_CLOSE_Click() {
    m_controls.get("FR_STEP").setVisible(false);
}

void FirstRun::Command3_Click() {
    if (m_openManual)
        m_openManual();
}

} // namespace corvane
