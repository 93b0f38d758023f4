#include "app/FirstRun.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MakerAddresses.h"
#include "app/PanelWidgets.h"
#include "platform/ControlBinder.h"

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
    {"Text1", -1, "", 120, 1650, 4800, 2190},     {"Text2", -1, "", 120, 3900, 4800, 570},
    {"B_STEP_CLOSE", -1, "", 4740, 45, 255, 255}, {"B_STEP_CLOSE2", -1, "", 3900, 4560, 1020, 405},
};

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

    auto* title = new QLabel(QStringLiteral("Welcome to configuration !"), panel);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(12);
    title->setFont(bold);
    title->setGeometry(twipsToPixels(120, 60, 4800, 360));
    if (auto* banner = qobject_cast<QLabel*>(window.widget("AFF_STEP_NO"))) {
        QFont f = banner->font();
        f.setBold(true);
        f.setPointSizeF(13.5);
        banner->setFont(f);
        banner->setAlignment(Qt::AlignCenter);
    }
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
    addCaption(panel, QStringLiteral("To return to this help Window click on the button: ?"), 120, 4560, 3720, 285);

    showSign(window.widget("B_STEP_CLOSE"), QString::fromUtf8("\u2716"));
    showSign(window.widget("B_STEP_CLOSE2"), QStringLiteral("Close"));
    if (auto* close = qobject_cast<QLabel*>(window.widget("B_STEP_CLOSE2"))) {
        close->setFrameShape(QFrame::Panel);
        close->setFrameShadow(QFrame::Raised);
    }
    onWidgetEvent(window.widget("B_STEP_CLOSE"), QEvent::MouseButtonRelease, [this] { B_STEP_CLOSE_Click(); });
    onWidgetEvent(window.widget("B_STEP_CLOSE2"), QEvent::MouseButtonRelease, [this] { B_STEP_CLOSE2_Click(); });

    // The panel comes over the diagram whenever it shows.
    m_controls.get("FR_STEP").addObserver([panel = QPointer<QWidget>(panel)](Control::Property p) {
        if (p == Control::Property::Visible && panel)
            panel->raise();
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
