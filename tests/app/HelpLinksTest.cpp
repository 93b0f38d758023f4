/*
 * Checks the help links by wiring HelpLinks as the window uses it. Each fixture builds the
 * controls, the program state, a RecordingShell that records every document it is asked to open,
 * and scripted dialogs. HelpLinks gets hooks that record their calls in `calls`, its default links
 * are set, and it and FirstRun are attached to the FMain window. Tests either call a handler
 * directly or send mouse events to the window's widgets. They then compare the shell's documents,
 * the controls' state and the dialog calls.
 */
#include "app/HelpLinks.h"
#include "app/FMain.h"
#include "app/FirstRun.h"
#include "app/MainControls.h"
#include "app/URLLink.h"
#include "pipeline/ProgramState.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace corvane {
namespace {

using test::RecordingShell;
using test::ScriptedDialogs;
using Docs = std::vector<std::string>;

// The banner's documents are file names appended to kManual, which is kSite followed by
// "documentation/".
const std::string kSite = "https://www.corvane-dozedezo.example/";
const std::string kManual = "https://www.corvane-dozedezo.example/documentation/";

// Builds a synthetic mouse event at `at`, used as both the local and the scene position. A press
// carries `button` in the held-buttons state, while a release carries Qt::NoButton because nothing
// is held after it. The ASSERT only leaves this helper, not the calling test.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPointF at = {2, 2}) {
    ASSERT_NE(w, nullptr);
    QMouseEvent e(type, at, at, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

class HelpLinksTest : public ::testing::Test {
protected:
    // HelpLinks is created here, after every member is built, so FirstRun's callback only
    // dereferences `help` later, when it runs.
    HelpLinksTest() {
        HelpLinksHooks hooks;
        hooks.configUnlocked = [this] { return unlocked; };
        hooks.unloadHelp = [this] { calls.push_back("unloadHelp"); };
        hooks.showHelpModal = [this] { calls.push_back("showHelpModal"); };
        help = std::make_unique<HelpLinks>(controls, state, &shell, dialogs, hooks);
        help->SET_DEFAULT_LINKS();
        help->attach(window);
        firstRun.attach(window);
    }

    MainControls controls;
    ProgramState state;
    RecordingShell shell;
    ScriptedDialogs dialogs;
    FMain window{controls};
    std::unique_ptr<HelpLinks> help;
    // FirstRun opens the manual through HelpLinks, so it shares the shell and the manual's target
    // with the links.
    FirstRun firstRun{controls, [this] { help->openManual(); }};
    bool unlocked = false;
    std::vector<std::string> calls;
};

// The support link's target set by hand is kept exactly, trailing spaces included.
TEST_F(HelpLinksTest, DefaultLinksNameTheMakersPages) {
    EXPECT_EQ(help->link("URLLink1").Text(), "www.corvane-dozedezo.example");
    EXPECT_EQ(controls.text("URLLink1"), "www.corvane-dozedezo.example");
    EXPECT_EQ(help->link("URLLink1").URL(), kSite);
    EXPECT_EQ(help->link("URLLink2").URL(), kSite);
    EXPECT_EQ(help->link("URLLink3").URL(), kSite);
    EXPECT_EQ(help->link("LNK_MANUAL").Text(), "Manual ...");
    EXPECT_EQ(help->link("LNK_MANUAL").URL(), kManual);
    EXPECT_EQ(help->link("URL_SUPPORT").Text(), "help@corvane-dozedezo.example");
    EXPECT_EQ(help->link("URL_VORNAK").URL(), "");
    help->setSupportLinkTarget("mailto:x?subject=Request Support :C&body=Your Question:    ");
    EXPECT_EQ(help->link("URL_SUPPORT").URL(), "mailto:x?subject=Request Support :C&body=Your Question:    ");
}

// A MainControls with no HelpLinks attached already carries the support address as its text.
TEST(HelpLinksDesign, SupportLinkShowsItsAddressBeforeTheDefaultLinksAreSet) {
    // The start-up makes the support link's target from its text before SET_DEFAULT_LINKS runs.
    const MainControls fresh;
    EXPECT_EQ(fresh.text("URL_SUPPORT"), "help@corvane-dozedezo.example");
}

TEST_F(HelpLinksTest, OnlyTheLeftButtonOpensAndAHandlerMayCancel) {
    URLLink& link = help->link("URLLink1");
    // The first argument is a button mask. The test expects 2 to open nothing and 3, which its
    // comment calls left and right together, to open once. With the left press before it, that
    // makes two documents.
    link.lblURL_MouseDown(2, 0, 0, 0);
    mouse(window.widget("URLLink1"), QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_TRUE(shell.documents.empty());
    mouse(window.widget("URLLink1"), QEvent::MouseButtonPress, Qt::LeftButton);
    link.lblURL_MouseDown(3, 0, 0, 0); // left and right together
    EXPECT_EQ(shell.documents, (Docs{kSite, kSite}));

    std::string asked;
    // The handler sees the target and sets cancel. The shell still holds only two documents, so
    // the handler runs before the shell and cancel stops the open.
    link.GoToURL = [&](const std::string& url, bool& cancel) {
        asked = url;
        cancel = true;
    };
    link.open();
    EXPECT_EQ(asked, kSite);
    EXPECT_EQ(shell.documents.size(), 2u);
}

TEST_F(HelpLinksTest, AFailedOpenShowsNothing) {
    shell.succeeds = false;
    // The shell records an empty target even when opening fails. The test expects no dialog after
    // that failure.
    help->B_HELP_VSP_Click(); // no target set
    EXPECT_EQ(shell.documents, Docs{""});
    EXPECT_TRUE(dialogs.calls().empty());
}

TEST_F(HelpLinksTest, WithoutAShellALinkOpensNothing) {
    Control label("L", -1, Control::Kind::Label);
    // A link built with no shell still runs its GoToURL handler. Only that call is checked here.
    URLLink link(label, nullptr);
    link.setURL(kSite);
    bool asked = false;
    link.GoToURL = [&](const std::string&, bool&) { asked = true; };
    link.open();
    EXPECT_TRUE(asked);
}

// Until ShowToolTip is on, the tool tip stays "Technical Support". Once it is on, the tool tip
// follows each new target, and the window's widget gets the same text.
TEST_F(HelpLinksTest, ToolTipShowsTheTargetOnlyWhenAsked) {
    URLLink& support = help->link("URL_SUPPORT");
    support.setURL("mailto:a@b");
    EXPECT_EQ(controls.get("URL_SUPPORT").toolTip(), "Technical Support");
    support.setShowToolTip(true);
    EXPECT_EQ(controls.get("URL_SUPPORT").toolTip(), "mailto:a@b");
    support.setURL("mailto:c@d");
    EXPECT_EQ(controls.get("URL_SUPPORT").toolTip(), "mailto:c@d");
    EXPECT_EQ(window.widget("URL_SUPPORT")->toolTip(), QStringLiteral("mailto:c@d"));
    support.setShowToolTip(false);
    EXPECT_EQ(controls.get("URL_SUPPORT").toolTip(), "Technical Support");
}

TEST_F(HelpLinksTest, PropertiesFallBackToTheirInitialValues) {
    URLLink& link = help->link("URLLink2");
    // A null bag resets every property to its initial value. WriteProperties then gives an empty
    // bag, so values still at their initial state are not written.
    link.ReadProperties(nullptr);
    EXPECT_EQ(link.Text(), "");
    EXPECT_EQ(link.URL(), "");
    EXPECT_FALSE(link.ShowToolTip());
    EXPECT_TRUE(link.WriteProperties().empty());

    const URLLink::PropertyBag noUrl{{"Text", "Shop"}, {"ShowToolTip", "True"}};
    // A bag without "URL" leaves the target empty. After setURL, all three entries are expected in
    // the written bag.
    link.ReadProperties(&noUrl);
    EXPECT_EQ(link.Text(), "Shop");
    EXPECT_EQ(link.URL(), "");
    EXPECT_TRUE(link.ShowToolTip());
    link.setURL("https://x.example/");
    EXPECT_EQ(link.WriteProperties(),
              (URLLink::PropertyBag{{"Text", "Shop"}, {"URL", "https://x.example/"}, {"ShowToolTip", "True"}}));
}

// The mouse move stores x, and the click opens the tile under it. Both 100 and 1000 fall in the
// serial-scales tile. The values 99, 1050, 11350 and 11351 lie outside every tile and open the
// manual. Opening a tile never changes LNK_MANUAL's target.
TEST_F(HelpLinksTest, BannerOpensTheTilesDocumentAndKeepsTheManualTarget) {
    struct Case {
        int x;
        std::string document;
    };
    const std::string docs = kManual;
    const Case cases[] = {
        {100, docs + "guide-serial-scales.pdf"},
        {1000, docs + "guide-serial-scales.pdf"},
        {1050, kManual},
        {99, kManual},
        {1135, docs + "guide-usb-scales.pdf"},
        {7210, docs + "guide-caller-id-products.pdf"},
        {9430, docs + "code39-barcode-font.zip"},
        {11350, kManual},
        {11351, kManual},
        {5155, docs + "guide-mobile-terminals-telnet.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        shell.documents.clear();
        help->PIC_BAR_PROD_MouseMove(c.x);
        help->PIC_BAR_PROD_Click();
        EXPECT_EQ(shell.documents, Docs{c.document});
        EXPECT_EQ(help->link("LNK_MANUAL").URL(), kManual);
    }
}

TEST_F(HelpLinksTest, BannerClickBeforeAnyMoveOpensTheManualAndTheMouseSetsTheTag) {
    // No move has stored a position yet, so the click falls back to the manual.
    help->PIC_BAR_PROD_Click();
    EXPECT_EQ(shell.documents, Docs{kManual});
    QWidget* banner = window.widget("PIC_BAR_PROD");
    // The move at x = 20 is stored in the banner's tag as 300. That lies inside the first tile,
    // 100 to 1000 in the test above, so the release opens the serial-scales guide.
    mouse(banner, QEvent::MouseMove, Qt::NoButton, {20, 5}); // 300 twips: the first tile
    EXPECT_EQ(controls.get("PIC_BAR_PROD").tag(), "300");
    mouse(banner, QEvent::MouseButtonRelease, Qt::LeftButton, {20, 5});
    EXPECT_EQ(shell.documents, (Docs{kManual, kManual + "guide-serial-scales.pdf"}));
}

TEST_F(HelpLinksTest, HelpButtonShowsTheStepsAndWhileLockedTheHelpWindow) {
    // HLP_MODE starts at 3 so the test can show that pressing "?" resets it to 0.
    state.HLP_MODE = 3;
    unlocked = true;
    mouse(window.widget("B_HLP", 0), QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_TRUE(controls.get("FR_STEP").visible());
    EXPECT_FALSE(controls.get("PIC_PASSWORD").visible());
    // While unlocked, only unloadHelp is called and the password picture stays hidden.
    EXPECT_EQ(calls, std::vector<std::string>{"unloadHelp"});
    EXPECT_EQ(state.HLP_MODE, 0);

    calls.clear();
    controls.get("FR_STEP").setVisible(false);
    unlocked = false;
    // While locked, the password picture shows as well, and showHelpModal follows unloadHelp in
    // that order.
    help->B_HLP_Click();
    EXPECT_TRUE(controls.get("FR_STEP").visible());
    EXPECT_TRUE(controls.get("PIC_PASSWORD").visible());
    EXPECT_EQ(calls, (std::vector<std::string>{"unloadHelp", "showHelpModal"}));
}

// "?" brings the steps back over the diagram, where an open configuration panel would lie under
// them: the panels are hidden first.
TEST_F(HelpLinksTest, HelpButtonHidesTheConfigurationPanelsUnderTheSteps) {
    unlocked = true;
    std::vector<std::string> seen;
    // This HelpLinks has its own hooks and is not attached to the window. HIDE_CFG_PANELS records
    // whether FR_STEP was already visible when it ran. "panels hidden" proves the panels are
    // hidden before the steps are shown.
    HelpLinksHooks h;
    h.configUnlocked = [this] { return unlocked; };
    h.HIDE_CFG_PANELS = [&] { seen.push_back(controls.get("FR_STEP").visible() ? "steps shown" : "panels hidden"); };
    HelpLinks links(controls, state, &shell, dialogs, h);
    links.B_HLP_Click();
    EXPECT_EQ(seen, std::vector<std::string>{"panels hidden"});
    EXPECT_TRUE(controls.get("FR_STEP").visible());
}

TEST_F(HelpLinksTest, StepsCloseOnlyByTheirClosersAndOpenTheManual) {
    controls.get("FR_STEP").setVisible(true);
    // Command3 opens the manual but leaves the steps open. Only B_STEP_CLOSE and B_STEP_CLOSE2
    // hide them.
    qobject_cast<QPushButton*>(window.widget("Command3"))->click();
    EXPECT_EQ(shell.documents, Docs{kManual});
    EXPECT_TRUE(controls.get("FR_STEP").visible());
    mouse(window.widget("B_STEP_CLOSE"), QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(controls.get("FR_STEP").visible());
    controls.get("FR_STEP").setVisible(true);
    mouse(window.widget("B_STEP_CLOSE2"), QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(controls.get("FR_STEP").visible());

    auto* steps = window.widget("FR_STEP")->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(steps->isReadOnly());
    EXPECT_TRUE(steps->toPlainText().contains(QStringLiteral("5. Click on the button: Save Configuration.")));
}

// The locked window ends just below the steps panel's top: the panel shows with the diagram only
// (no grey strip at the bottom of the locked band) and is back at the next unlock.
TEST_F(HelpLinksTest, TheStepsShowOnlyWithTheDiagram) {
    // Qt reports isVisible only for widgets in a shown window, so the window is shown first.
    window.show();
    QWidget* steps = window.widget("FR_STEP");
    ASSERT_NE(steps, nullptr);
    controls.get("FR_MAIN").setVisible(false); // locked
    controls.get("FR_STEP").setVisible(true);
    // The control's own flag stays true while the widget is hidden by its parent FR_MAIN. The
    // steps therefore reappear at the next unlock without being set again.
    EXPECT_FALSE(steps->isVisible());
    controls.get("FR_MAIN").setVisible(true); // unlocked
    EXPECT_TRUE(steps->isVisible());
    EXPECT_TRUE(controls.get("FR_STEP").visible());
    controls.get("FR_MAIN").setVisible(false);
    EXPECT_FALSE(steps->isVisible());
    EXPECT_TRUE(controls.get("FR_STEP").visible());
}

TEST_F(HelpLinksTest, PicturesOpenTheirLinks) {
    for (const char* name : {"PIC_MANUAL", "PIC_MAN"})
        mouse(window.widget(name), QEvent::MouseButtonRelease, Qt::LeftButton);
    help->link("URLLink3").setURL("https://www.corvane-dozedezo.example/updates");
    // B_UPDATE opens whatever target URLLink3 holds at the time of the click.
    mouse(window.widget("B_UPDATE"), QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(shell.documents, (Docs{kManual, kManual, "https://www.corvane-dozedezo.example/updates"}));
}

// The manual's entry on the diagram is one book and one word side by side, not two help signs.
TEST_F(HelpLinksTest, TheManualsEntryIsItsBookAndItsWord) {
    auto* book = qobject_cast<QLabel*>(window.widget("PIC_MAN"));
    auto* word = qobject_cast<QLabel*>(window.widget("PIC_MANUAL"));
    ASSERT_NE(book, nullptr);
    ASSERT_NE(word, nullptr);
    for (QLabel* l : {book, word}) {
        EXPECT_FALSE(l->pixmap().isNull()) << l->objectName().toStdString();
        EXPECT_TRUE(l->text().isEmpty()) << l->objectName().toStdString();
    }
    EXPECT_EQ(book->parentWidget(), window.widget("FR_MAIN"));
    EXPECT_EQ(word->parentWidget(), book->parentWidget());
    // QRect::right() is left + width - 1, so the book may touch its word but not overlap it. A gap
    // of 10 pixels or more fails.
    EXPECT_FALSE(book->geometry().intersects(word->geometry()));
    EXPECT_LE(book->geometry().right(), word->geometry().left());
    EXPECT_LT(word->geometry().left() - book->geometry().right(), 10) << "the book stands right before its word";
}

TEST_F(HelpLinksTest, VornakPopupShowsOnHoverAndAClickHidesItAndOpensItsLink) {
    help->link("URL_VORNAK").setURL("https://v.example/");
    // Hovering the icon shows the popup, and moving over FR_MAIN hides it again.
    mouse(window.widget("PIC_VORNAK_ICO"), QEvent::MouseMove, Qt::NoButton);
    EXPECT_TRUE(controls.get("PIC_VORNAK").visible());
    mouse(window.widget("FR_MAIN"), QEvent::MouseMove, Qt::NoButton);
    EXPECT_FALSE(controls.get("PIC_VORNAK").visible());
    help->showVornakPopup();
    // The click both hides the popup and opens URL_VORNAK's current target.
    mouse(window.widget("PIC_VORNAK"), QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(controls.get("PIC_VORNAK").visible());
    EXPECT_EQ(shell.documents, Docs{"https://v.example/"});
}

TEST_F(HelpLinksTest, AboutBoxEndsWithTheWebSite) {
    // The about box is a single Information dialog whose text ends with the site's host name.
    help->B_ABOUT_ME_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_TRUE(dialogs.calls()[0].text.ends_with("www.corvane-dozedezo.example"));
    EXPECT_EQ(dialogs.calls()[0].style, MsgBox::Information);
}

} // namespace
} // namespace corvane
