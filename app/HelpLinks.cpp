/*
 * Builds one URLLink for each name in LinkNames at construction and keeps them in a map for the
 * object's life. attach() then places the help controls, draws the manual's pictures, puts a "?"
 * on bare labels and wires clicks and mouse moves to the handlers below. The product banner is
 * handled in two steps. A filter converts the pointer's pixel position to twips, and each move
 * stores it in the banner's tag. A later click reads the tag back to pick the document, then opens
 * it through LNK_MANUAL.
 */
#include "app/HelpLinks.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MainPictures.h"
#include "app/MakerAddresses.h"
#include "app/PanelWidgets.h"
#include "app/URLLink.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/controls/ControlSet.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>

namespace corvane {

namespace {

// Design coordinates are in twips. For example, pointer pixel 100 on the banner becomes 1500
// twips.
constexpr int kTwipsPerPixel = 15;

// Places of the links and help pictures (twips); parent "FR_MAIN": inside the diagram.
const ControlPlace kPlaces[] = {
    {"URLLink1", -1, "", 4650, 60, 2625, 255},
    {"URL_SUPPORT", -1, "", 4650, 330, 2625, 255},
    {"B_HLP", 0, "", 9840, 150, 375, 375},
    {"URL_VORNAK", -1, "", 30, 7620, 1650, 225},
    {"LNK_MANUAL", -1, "PIC_VORNAK", 120, 120, 1500, 255},
    // The manual's entry under the program: its book (PIC_MAN, which blinks) and its word.
    {"PIC_MAN", -1, "FR_MAIN", 4300, 5505, 390, 390},
    {"PIC_MANUAL", -1, "FR_MAIN", 4740, 5475, 1050, 450},
    {"B_UPDATE", -1, "FR_MAIN", 10950, 60, 450, 330},
    {"PIC_VORNAK_ICO", -1, "FR_MAIN", 3500, 1250, 300, 300},
};

// The captions in front of the two links of the top bar.
struct Caption {
    const char* text;
    int left, top;
};
const Caption kCaptions[] = {{"Website:", 3990, 60}, {"Request:", 3990, 330}};

} // namespace

HelpLinks::HelpLinks(MainControls& controls, ProgramState& state, Shell* shell, Dialogs& dialogs, HelpLinksHooks hooks,
                     QObject* parent)
    : QObject(parent), m_controls(controls), m_state(state), m_dialogs(dialogs), m_hooks(std::move(hooks)) {
    // Each link is bound to the control of the same name, so every name in LinkNames needs a
    // control in m_controls.
    for (const char* name : LinkNames)
        m_links[name] = std::make_unique<URLLink>(m_controls.get(name), shell);
}

HelpLinks::~HelpLinks() = default;

URLLink& HelpLinks::link(const std::string& name) const {
    // map::at throws std::out_of_range for any name not in LinkNames.
    return *m_links.at(name);
}

// URLLink2 and URLLink3 get only a target, and their text is left as it was. URL_SUPPORT gets only
// its text here; its target comes from setSupportLinkTarget.
void HelpLinks::SET_DEFAULT_LINKS() {
    link("URLLink1").setText(MakerAddresses::WebSite);
    link("URLLink1").setURL(MakerAddresses::WebSiteUrl);
    link("URLLink2").setURL(MakerAddresses::WebSiteUrl);
    link("LNK_MANUAL").setText("Manual ...");
    link("LNK_MANUAL").setURL(MakerAddresses::Documentation);
    link("URLLink3").setURL(MakerAddresses::WebSiteUrl);
    link("URL_SUPPORT").setText(MakerAddresses::SupportMail);
}

void HelpLinks::setSupportLinkTarget(const std::string& url) {
    link("URL_SUPPORT").setURL(url);
}

// The tile ranges are inclusive, and the first tile that contains X wins. A tile with no file name
// opens the general documentation address instead of a file.
std::string HelpLinks::bannerDocument(int xTwips) {
    for (const BannerTile& t : bannerTiles())
        if (xTwips >= t.from && xTwips <= t.to)
            return *t.file ? MakerAddresses::documentationFile(t.file) : std::string(MakerAddresses::Documentation);
    // This is empty outside every tile, and PIC_BAR_PROD_Click then keeps the manual's own target.
    return {};
}

std::string HelpLinks::bannerToolTip(int xTwips) {
    for (const BannerTile& t : bannerTiles())
        if (xTwips >= t.from && xTwips <= t.to)
            return t.toolTip;
    return {};
}

void HelpLinks::attach(FMain& window) {
    setDesignPlaces(m_controls, kPlaces);
    placeInPanel(window, m_controls, kPlaces, &window);
    for (const Caption& c : kCaptions)
        if (QLabel* caption = addCaption(&window, QString::fromLatin1(c.text), c.left, c.top, 660, 255)) {
            QFont small = caption->font();
            small.setPointSizeF(kDesignPointSize);
            caption->setFont(small);
        }
    // A popup with no width gets 1740 x 495 twips, which is 116 x 33 pixels.
    if (Control* popup = m_controls.find("PIC_VORNAK"); popup && popup->width() <= 0)
        popup->setGeometry(popup->left(), popup->top(), 1740, 495);
    for (const char* name : LinkNames)
        link(name).attach(qobject_cast<QLabel*>(window.widget(name)));
    // The manual's pictures are drawn: a help sign on each would show two "?" side by side.
    for (const auto& [name, picture] : {std::pair{"PIC_MAN", "manual"}, std::pair{"PIC_MANUAL", "manual_word"}})
        if (auto* l = qobject_cast<QLabel*>(window.widget(name)); l && l->pixmap().isNull())
            l->setPixmap(drawMainPicture(picture, l->size()));
    // A widget that is not found gets no handler. The "?" sign goes only on a label that has
    // neither text nor a picture.
    auto onClick = [&](const char* name, int index, std::function<void()> fn) {
        if (QWidget* w = window.widget(name, index)) {
            if (auto* l = qobject_cast<QLabel*>(w); l && l->text().isEmpty() && l->pixmap().isNull())
                showSign(l, QStringLiteral("?"));
            onWidgetEvent(w, QEvent::MouseButtonRelease, std::move(fn));
        }
    };
    onClick("B_HLP", 0, [this] { B_HLP_Click(); });
    onClick("PIC_MANUAL", -1, [this] { openManual(); });
    onClick("PIC_MAN", -1, [this] { openManual(); });
    onClick("B_UPDATE", -1, [this] { B_UPDATE_Click(); });
    onClick("B_ABOUT_ME", -1, [this] { B_ABOUT_ME_Click(); });
    for (const char* name : {"B_HELP_VORNAK", "PIC_VORNAK", "PIC_VORNAK_ICO"})
        onWidgetEvent(window.widget(name), QEvent::MouseButtonRelease, [this] { vornakClick(); });
    for (const char* name : {"B_HELP_VORNAK", "PIC_VORNAK_ICO"})
        if (QWidget* w = window.widget(name)) {
            w->setMouseTracking(true);
            onWidgetEvent(
                w, QEvent::MouseMove, [this] { showVornakPopup(); }, true);
        }
    // Moving over the diagram or Frame2 closes the popup that hovering the help button or the icon
    // opened.
    for (const char* name : {"FR_MAIN", "Frame2"})
        if (QWidget* w = window.widget(name)) {
            w->setMouseTracking(true);
            onWidgetEvent(w, QEvent::MouseMove, [this] { hideVornakPopup(); });
        }
    if (QWidget* banner = window.widget("PIC_BAR_PROD")) {
        banner->setMouseTracking(true);
        // The tiles' ranges are in the banner's design width: scale the pointer's position to it.
        class BannerMoves : public QObject {
        public:
            // The filter is a child of the banner, so it is deleted with it.
            BannerMoves(QWidget* w, HelpLinks& links) : QObject(w), m_links(links) { w->installEventFilter(this); }
            bool eventFilter(QObject* watched, QEvent* e) override {
                // Each tile says what a click on it opens.
                if (e->type() == QEvent::ToolTip) {
                    auto* help = static_cast<QHelpEvent*>(e);
                    // For example, a tooltip at pixel 200 asks for the tile at 3000 twips.
                    const std::string tip = bannerToolTip(help->pos().x() * kTwipsPerPixel);
                    if (tip.empty())
                        QToolTip::hideText();
                    else
                        QToolTip::showText(help->globalPos(), ansiToQString(tip), static_cast<QWidget*>(watched));
                    // The tooltip event is consumed, so only the tile's text shows, or none at all
                    // between tiles.
                    return true;
                }
                if (e->type() == QEvent::MouseMove)
                    m_links.PIC_BAR_PROD_MouseMove(
                        static_cast<int>(static_cast<QMouseEvent*>(e)->position().x() * kTwipsPerPixel));
                else if (e->type() == QEvent::MouseButtonRelease)
                    m_links.PIC_BAR_PROD_Click();
                // Moves and releases still reach the banner after being noted.
                return false;
            }

        private:
            HelpLinks& m_links;
        };
        new BannerMoves(banner, *this);
    }
}

// Every hook is optional, and an empty one skips only its own step.
void HelpLinks::B_HLP_Click() {
    m_state.HLP_MODE = 0;
    if (m_hooks.unloadHelp)
        m_hooks.unloadHelp();
    // The steps and a configuration panel share the diagram's middle: one at a time.
    if (m_hooks.HIDE_CFG_PANELS)
        m_hooks.HIDE_CFG_PANELS();
    m_controls.get("FR_STEP").setVisible(true);
    // An empty configUnlocked counts as locked, so the password picture and the help window are
    // shown.
    if (m_hooks.configUnlocked && m_hooks.configUnlocked())
        return;
    m_controls.get("PIC_PASSWORD").setVisible(true);
    if (m_hooks.showHelpModal)
        m_hooks.showHelpModal();
}

void HelpLinks::openManual() {
    link("LNK_MANUAL").open();
}

void HelpLinks::B_UPDATE_Click() {
    link("URLLink3").open();
}

void HelpLinks::B_HELP_VSP_Click() {
    link("URL_VSP").open();
}

void HelpLinks::showVornakPopup() {
    m_controls.get("PIC_VORNAK").setVisible(true);
}

void HelpLinks::hideVornakPopup() {
    m_controls.get("PIC_VORNAK").setVisible(false);
}

void HelpLinks::vornakClick() {
    hideVornakPopup();
    link("URL_VORNAK").open();
}

void HelpLinks::PIC_BAR_PROD_MouseMove(int xTwips) {
    // The position is kept as text in the tag because PIC_BAR_PROD_Click gets no position of its
    // own.
    m_controls.get("PIC_BAR_PROD").setTag(std::to_string(xTwips));
}

void HelpLinks::PIC_BAR_PROD_Click() {
    URLLink& manual = link("LNK_MANUAL");
    const std::string remembered = manual.URL();
    // This uses the last position stored by PIC_BAR_PROD_MouseMove.
    const std::string document = bannerDocument(toWhole(readNumber(m_controls.get("PIC_BAR_PROD").tag())));
    // With no tile under the pointer, the manual's own target opens.
    if (!document.empty())
        manual.setURL(document);
    manual.open();
    // The target is restored, so LNK_MANUAL and openManual still open the manual after a banner
    // click.
    manual.setURL(remembered);
}

void HelpLinks::B_ABOUT_ME_Click() {
    // URLLink1's text is the web site set by SET_DEFAULT_LINKS.
    m_dialogs.messageBox("Corvane Dozedezo also writes software made to measure: drivers for your devices, links "
                         "between your programs and your data, on request.\r\n\r\n" +
                             link("URLLink1").Text(),
                         MsgBox::Information, "Corvane Dozedezo - Programmer");
}

} // namespace corvane
