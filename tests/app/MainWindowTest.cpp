// The main window as a user meets it, with its real panels: each section button opens its panel
// with every control placed inside, visible, inside the window and labelled; an open panel never
// covers another section button; locking hides every panel; the password box masks what is
// typed; the hint shows the default password only while it is still the default.
#include "app/ChannelPanels.h"
#include "app/ConfigLock.h"
#include "app/DebuggerPanel.h"
#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/PasswordHint.h"
#include "app/PasswordWorker.h"
#include "app/SearchReplacePanel.h"
#include "app/Sections.h"
#include "app/TopBand.h"
#include "pipeline/ProgramState.h"
#include "platform/Colour.h"
#include "platform/PasswordHash.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using Named = std::pair<const char*, int>;

// One section: the button a user clicks, the panel that click shows, and the controls that must
// show inside it. An index of -1 names a single control, any other one element of a control array,
// as name() spells it.
struct PanelCase {
    const char* button;
    const char* panel;
    std::vector<Named> inside; // the controls the panel shows
};

// Each panel has its own B_OK_DIALOG element, indices 0 to 5. The loops below walk this order, and
// the pairing test tries every ordered pair of entries.
const PanelCase kPanels[] = {
    {"B_CFG_SERIAL",
     "FR_CFG_SERIAL",
     {{"INP_COMMPORT", -1},
      {"INP_COM_CFG_LST", 0},
      {"INP_COM_CFG_LST", 1},
      {"INP_COM_CFG_LST", 2},
      {"INP_COM_CFG_LST", 3},
      {"INP_COM_CFG_TIMEOUT", -1},
      {"INP_COM_CFG_ETX", -1},
      {"LST_HANDSHAKING", -1},
      {"B_OK_DIALOG", 0}}},
    {"B_CFG_TCPIP",
     "FR_CFG_TCPIP",
     {{"SW_IP_CL_SE", 0},
      {"SW_IP_CL_SE", 1},
      {"INP_IP_TCP", -1},
      {"INP_IP_PORT", -1},
      {"INP_TCP_ETX", -1},
      {"B_OK_DIALOG", 1}}},
    {"B_CFG_DEBUGGER", "FR_CFG_DEBUGGER", {{"LST_DEBUG", -1}, {"INP_TST_CMD", -1}, {"B_OK_DIALOG", 2}}},
    {"B_CFG_FILE", "FR_CFG_FILE", {{"INP_FILE_DIR", -1}, {"B_OK_DIALOG", 3}}},
    {"B_CFG_KB",
     "FR_CFG_KB",
     {{"SW_API_KB", -1},
      {"IMG_WIN", -1},
      {"SW_UPPER", -1},
      {"SW_KB_TYPE", 0},
      {"SW_KB_TYPE", 1},
      {"INP_CHAR_DELAY", -1},
      {"B_OK_DIALOG", 4}}},
    {"B_CFG_DATA_FILTERING", "FR_CFG_FILTERING", {{"LST_TOUCHES", 0}, {"LST_TOUCHES", 1}, {"B_OK_DIALOG", 5}}},
};

// Every panel object attaches to the one window. Members are built in declaration order, so
// controls and window exist before the panels that take them.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        sections.attach(window);
        channelPanels.attach(window);
        debugger.attach(window);
        searchReplace.attach(window);
        topBand.attach(window);
        // Unlocked, as the lock lays it out.
        controls.get("FR_MAIN").setVisible(true);
        // A green password box is the unlocked state. LockingHidesEveryPanel shows that the system
        // window colour locks and hides every panel.
        controls.get("INP_PASS").setBackColor(Colours::UnlockedGreen);
        // 8135 twips, the height TheWindowHasAFixedSize... checks as 8135 / 15 = 542 pixels.
        window.setHeightTwips(8135);
        // isVisible and childAt only report widgets of a shown window, so the tests need it on
        // screen.
        window.show();
    }

    // {"INP_COM_CFG_LST", 2} gives "INP_COM_CFG_LST(2)"; {"INP_COMMPORT", -1} gives
    // "INP_COMMPORT".
    std::string name(const Named& n) const {
        return n.first + (n.second < 0 ? "" : "(" + std::to_string(n.second) + ")");
    }

    // The widget a user's click at the centre of w reaches: w itself or one of its children.
    bool reachable(QWidget* w) const {
        // childAt returns the deepest child under the point. Walking its parents finds w only when
        // the hit is w or inside it; a sibling laid over w yields a chain without w.
        const QPoint centre = w->mapTo(&window, w->rect().center());
        for (QWidget* hit = window.childAt(centre); hit; hit = hit->parentWidget())
            if (hit == w)
                return true;
        return false;
    }

    // Whether no part of w is covered: a click anywhere on it (a grid of points) reaches it.
    bool wholeInSight(QWidget* w) const {
        // A 5 by 5 grid of 25 points. Each coordinate is clamped to the last pixel, so a widget
        // 100 wide is probed at x 0, 25, 50, 75 and 99, never just outside.
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                const QPoint at = w->mapTo(&window, QPoint(std::min(w->width() - 1, w->width() * i / 4),
                                                           std::min(w->height() - 1, w->height() * j / 4)));
                bool hit = false;
                for (QWidget* h = window.childAt(at); h && !hit; h = h->parentWidget())
                    hit = h == w;
                if (!hit)
                    return false;
            }
        return true;
    }

    // Press then release, both sent straight to w. sendEvent is synchronous, so a button's click
    // handler has run when this returns.
    static void click(QWidget* w) {
        const QPointF p(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // After the release no button is held, so the held-buttons argument is NoButton, while the
        // press reports LeftButton held.
        QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }

    MainControls controls;
    ProgramState state;
    test::ScriptedDialogs dialogs;
    test::FakeConfigServices config;
    test::RecordingLineReceiver receiver;
    FMain window{controls};
    Sections sections{controls, state, dialogs, &config, SectionsHooks{}};
    ChannelPanels channelPanels{controls};
    DebuggerPanel debugger{controls, state, receiver, nullptr, DebuggerPanelHooks{}};
    SearchReplacePanel searchReplace{controls, state, dialogs, &config};
    TopBand topBand{controls};
};

TEST_F(MainWindowTest, EachSectionButtonOpensItsPanelWithEveryControlShownInsideAndLabelled) {
    // The window's own rectangle in its own coordinates. Panel and control places are mapped to
    // window coordinates before they are compared with it.
    const QRect inside = window.rect();
    for (const PanelCase& c : kPanels) {
        SCOPED_TRACE(c.panel);
        QWidget* button = window.widget(c.button);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_FALSE(button->accessibleName().isEmpty());
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(button)->icon().isNull()) << "the button shows its picture";
        // The button must be reachable before the click, or the synthetic click would reach a
        // widget a user could not.
        ASSERT_TRUE(reachable(button));
        click(button);
        QWidget* panel = window.widget(c.panel);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_TRUE(inside.contains(QRect(panel->mapTo(&window, QPoint(0, 0)), panel->size())));
        for (const Named& n : c.inside) {
            SCOPED_TRACE(name(n));
            QWidget* w = window.widget(n.first, n.second);
            ASSERT_TRUE(w);
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(reachable(w)) << "covered by another widget";
            const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(QRect(panel->mapTo(&window, QPoint(0, 0)), panel->size()).contains(place));
            EXPECT_TRUE(inside.contains(place));
            const auto* b = qobject_cast<QAbstractButton*>(w);
            const auto* l = qobject_cast<QLabel*>(w);
            // A control counts as labelled by a tooltip, by a button's text or icon, or by a
            // label's picture.
            const bool labelled = !w->toolTip().isEmpty() || (b && (!b->text().isEmpty() || !b->icon().isNull())) ||
                                  (l && !l->pixmap().isNull());
            EXPECT_TRUE(labelled);
        }
    }
}

// For each open panel, clicking any other section button shows that panel and hides the open one.
// Clicking the first button again reopens it, so every inner pass starts from the same state.
TEST_F(MainWindowTest, WithAnyPanelOpenEveryOtherSectionButtonStillWorks) {
    for (const PanelCase& open : kPanels) {
        click(window.widget(open.button));
        for (const PanelCase& other : kPanels) {
            if (&other == &open)
                continue;
            SCOPED_TRACE(std::string(open.panel) + " open, then " + other.button);
            QWidget* button = window.widget(other.button);
            EXPECT_TRUE(reachable(button));
            click(button);
            EXPECT_TRUE(controls.get(other.panel).visible());
            EXPECT_FALSE(controls.get(open.panel).visible());
            click(window.widget(open.button));
            EXPECT_TRUE(controls.get(open.panel).visible());
        }
    }
}

// geometry() is relative to the parent, so each part is checked to be a direct child of FR_MAIN
// and compared with FR_MAIN's rect.
TEST_F(MainWindowTest, EveryClickablePartOfTheDiagramSaysWhatItDoes) {
    const Named clickable[] = {
        {"B_CFG_SERIAL", -1}, {"B_CFG_TCPIP", -1},          {"B_CFG_DEBUGGER", -1},  {"B_CFG_FILE", -1},
        {"B_CFG_KB", -1},     {"B_CFG_DATA_FILTERING", -1}, {"SW_OUTPUT_PIC", 0},    {"SW_OUTPUT_PIC", 1},
        {"SW_OUTPUT_PIC", 2}, {"SW_OUTPUT_PIC", 3},         {"SW_OUTPUT_PICKB", -1}, {"VSP_IN_STATUS", -1},
        {"B_SAVE", -1},       {"B_PASSWORD_EDIT", -1},      {"IMG_ADD_BUTTON", -1},  {"IMG_EDIT_BUTTON", -1}};
    for (const Named& n : clickable) {
        SCOPED_TRACE(name(n));
        QWidget* w = window.widget(n.first, n.second);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->parentWidget(), window.widget("FR_MAIN"));
        EXPECT_FALSE(w->toolTip().isEmpty());
        EXPECT_FALSE(w->accessibleName().isEmpty());
        EXPECT_TRUE(window.widget("FR_MAIN")->rect().contains(w->geometry()));
    }
}

// The system window colour on the password box is the locked state. Green is put back after each
// pass so the next button's click can open its panel.
TEST_F(MainWindowTest, LockingHidesEveryPanel) {
    for (const PanelCase& c : kPanels) {
        click(window.widget(c.button));
        controls.get("INP_PASS").setBackColor(Colours::SystemWindow);
        for (const PanelCase& any : kPanels)
            EXPECT_FALSE(window.widget(any.panel)->isVisible()) << c.panel << " then " << any.panel;
        controls.get("INP_PASS").setBackColor(Colours::UnlockedGreen);
    }
}

TEST_F(MainWindowTest, TheWindowHasAFixedSizeWithoutMaximiseAndThePasswordBoxShowsStars) {
    // Equal minimum and maximum sizes fix the size. 11655 / 15 = 777 pixels wide and 8135 / 15 =
    // 542 high, by integer division.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.width(), 11655 / 15);
    EXPECT_EQ(window.height(), 8135 / 15);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    auto* box = qobject_cast<QLineEdit*>(window.widget("INP_PASS"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), '*');
}

TEST_F(MainWindowTest, MarksAreVisiblePictures) {
    // The serial fault mark inside the open serial panel.
    click(window.widget("B_CFG_SERIAL"));
    controls.get("FLECHE_SERIAL").setVisible(true);
    auto* mark = qobject_cast<QLabel*>(window.widget("FLECHE_SERIAL"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_FALSE(mark->pixmap().isNull());
    EXPECT_EQ(mark->toolTip(), "Serial Port ERROR !");
    // The read-only mark after a failed save, with its reason.
    controls.get("PIC_READONLY").setToolTip("Configuration not saved: GENERAL.CFG: Permission denied");
    controls.get("PIC_READONLY").setVisible(true);
    auto* readOnly = qobject_cast<QLabel*>(window.widget("PIC_READONLY"));
    EXPECT_TRUE(readOnly->isVisible());
    EXPECT_FALSE(readOnly->pixmap().isNull());
    EXPECT_TRUE(window.rect().contains(readOnly->geometry()));
    EXPECT_EQ(readOnly->toolTip(), "Configuration not saved: GENERAL.CFG: Permission denied");
    // The key-capture switch face sits on the diagram and follows the switch.
    QWidget* face = window.widget("SW_OUTPUT_PICKB");
    EXPECT_EQ(face->parentWidget(), window.widget("FR_MAIN"));
    EXPECT_TRUE(face->isVisible());
    EXPECT_TRUE(reachable(face));
}

// The keyboard output's mark says what waits or was dropped whole, in the top band: above the
// diagram (and its password-change link) and left of the band's pictures.
TEST_F(MainWindowTest, TheKeyboardMarkShowsItsWholeTextAboveTheDiagram) {
    auto* mark = qobject_cast<QLabel*>(window.widget("AFF_KB_WAITING"));
    ASSERT_TRUE(mark);
    const QWidget* diagram = window.widget("FR_MAIN");
    // The longest counts (999 lines, 99999 characters) and the two-part texts are the widest the
    // mark must hold. Each "\xA0" is expected to reach the label as a no-break space.
    for (const char* text :
         {"Keys waiting: click the target window", "Keys dropped: 1 line waited over 30\xA0s",
          "Keys dropped: 999 lines waited over 30\xA0s", "Keys waiting: the target window does not answer",
          "Keys waiting: click the target window; 999 lines dropped",
          "Keys waiting: the target window does not answer; 999 lines dropped",
          "Keys dropped: 1 line cut after 99999 characters", "Keys dropped: 999 lines (999 cut)"}) {
        controls.get("AFF_KB_WAITING").setText(text);
        controls.get("AFF_KB_WAITING").setVisible(true);
        // The text is measured wrapped at the label's width with room for 1000 pixels of height,
        // so the height it needs shows whether every wrapped line fits.
        const QRect need =
            QFontMetrics(mark->font()).boundingRect(QRect(0, 0, mark->width(), 1000), Qt::TextWordWrap, mark->text());
        EXPECT_LE(need.height(), mark->height()) << text;
        EXPECT_LE(need.width(), mark->width()) << text;
        // Keeps the fit from coming from an unreadably small font. pixelSize gives -1 for a font
        // sized in points, so the mark's font must be sized in pixels.
        EXPECT_GE(mark->font().pixelSize(), 9) << text;
        EXPECT_TRUE(mark->isVisible()) << text;
        EXPECT_LE(mark->geometry().bottom(), diagram->geometry().top()) << text;
    }
    // "30 s" stays on one line.
    controls.get("AFF_KB_WAITING").setText("Keys dropped: 999 lines waited over 30\xA0s");
    EXPECT_TRUE(mark->text().contains(QStringLiteral("30\u00A0s")));
    // A click on the mark tells the keyboard queue that the user has seen it.
    bool clicked = false;
    controls.get("AFF_KB_WAITING").setEventHandler(Control::Event::Click, [&] { clicked = true; });
    // Only a release is sent, so the Click handler fires on the release alone.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), mark->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mark, &release);
    EXPECT_TRUE(clicked);
}

TEST_F(MainWindowTest, TheButtonEntriesArePicturesOfTheirSectionThatItsCoverHides) {
    // The add and edit entries are drawn by the refresh, so it runs before their pictures are
    // checked.
    sections.REFRESH_SECTIONS();
    for (const char* entry : {"IMG_ADD_BUTTON", "IMG_EDIT_BUTTON"}) {
        SCOPED_TRACE(entry);
        auto* picture = qobject_cast<QLabel*>(window.widget(entry));
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->isVisible());
        EXPECT_FALSE(picture->pixmap().isNull());
        EXPECT_TRUE(reachable(picture));
    }
    EXPECT_FALSE(window.widget("B_ADD_BUTTON")->isVisible());
    EXPECT_FALSE(window.widget("B_EDIT_BUTTON")->isVisible());
    // Inside the on-screen buttons section: its cover hides them when the section is disabled.
    controls.setValue("SW_ENABLE_VKB", 0);
    for (const char* entry : {"IMG_ADD_BUTTON", "IMG_EDIT_BUTTON"}) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(window.widget("BOX_CACHE", 11)->geometry().contains(window.widget(entry)->geometry()));
        EXPECT_FALSE(reachable(window.widget(entry)));
    }
}

// The password hint lies beside the marks of the band, not over them: the read-only mark, the
// keyboard's waiting mark and a named instance's label stay whole in sight while it shows, after
// a password change redraws it, and where a skin has put the hint over them.
TEST_F(MainWindowTest, TheMarksOfTheBandStayInSightWhileTheHintShows) {
    // Locked with the diagram hidden, leaving only the band. 1200 twips gives 80 pixels of height.
    controls.get("FR_MAIN").setVisible(false);
    controls.get("INP_PASS").setBackColor(Colours::SystemWindow);
    window.setHeightTwips(1200);
    controls.setText("AFF_INSTANCE", "_Line2");
    controls.get("AFF_INSTANCE").setVisible(true);
    controls.setText("AFF_KB_WAITING", "Keys waiting: click the target window");
    controls.get("AFF_KB_WAITING").setVisible(true);
    controls.get("PIC_READONLY").setVisible(true);
    controls.get("PIC_PASSWORD").setVisible(true);
    QWidget* hint = window.widget("PIC_PASSWORD");
    ASSERT_TRUE(hint && hint->isVisible());
    // The hint's own size is kept, so the last round moves it without resizing it.
    const Control& hintPlace = controls.get("PIC_PASSWORD");
    // Three rounds: as first laid out, after a new stored password redraws the hint, and after a
    // skin places it at 2085 twips (139 pixels) across, over the marks.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 1)
            controls.setText("INP_PASS_CH", hashPassword("shop-7")); // redraws the hint
        // The last round: a skin's place over the marks.
        if (round == 2)
            controls.get("PIC_PASSWORD").setGeometry(2085, 0, hintPlace.width(), hintPlace.height());
        for (const char* mark : {"PIC_READONLY", "AFF_KB_WAITING", "AFF_INSTANCE"}) {
            SCOPED_TRACE(mark);
            QWidget* w = window.widget(mark);
            ASSERT_TRUE(w && w->isVisible());
            EXPECT_TRUE(wholeInSight(w));
            // In the skin's round the hint may overlap the marks, so only that the marks stay
            // whole in sight is required: they must lie above the hint.
            if (round < 2) {
                EXPECT_FALSE(hint->geometry().intersects(w->geometry())) << "the hint lies over the mark";
            }
        }
        if (round < 2) {
            EXPECT_TRUE(wholeInSight(hint));
        }
    }
}

TEST_F(MainWindowTest, TheHintShowsTheDefaultPasswordOnlyWhileItIsTheDefault) {
    controls.get("PIC_PASSWORD").setVisible(true);
    auto* hint = qobject_cast<QLabel*>(window.widget("PIC_PASSWORD"));
    EXPECT_FALSE(hint->pixmap().isNull());
    // With nothing yet stored, the tooltip already names the default password.
    EXPECT_TRUE(hint->toolTip().contains("zqx.movrantellisen.kpt"));

    struct Case {
        std::string stored;
        bool showsPassword;
    };
    // A hash of the default, an empty store and the default written in capitals all count as the
    // default. Another word counts as not the default, hashed or not.
    const Case cases[] = {
        {hashPassword("zqx.movrantellisen.kpt"), true},
        {"", true},
        {"ZQX.MOVRANTELLISEN.KPT", true},
        {hashPassword("shop-7"), false},
        {"shop-7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Whether a hash holds the default word is learned on the password worker (the window
        // thread derives nothing), and the hint drawn again once it is.
        const std::uint64_t onWindowThread = passwordDerivationsOnThisThread();
        controls.get("INP_PASS_CH").setText(c.stored);
        // Waits until the shared worker is idle, so its verdict is in and the hint has been drawn
        // again.
        ASSERT_TRUE(test::waitUntil([] { return !PasswordWorker::shared().busy(); }, 120000));
        EXPECT_EQ(passwordDerivationsOnThisThread(), onWindowThread);
        const PasswordHint h = passwordHint(controls);
        EXPECT_EQ(h.showsPassword, c.showsPassword);
        bool named = false;
        for (const std::string& line : h.lines)
            named = named || line.find("zqx.movrantellisen.kpt") != std::string::npos;
        EXPECT_EQ(named, c.showsPassword);
        EXPECT_EQ(hint->toolTip().contains("zqx.movrantellisen.kpt"), c.showsPassword);
        // The hint always has a first line, whether or not it names the default.
        EXPECT_FALSE(h.lines.front().empty());
    }
}

} // namespace
} // namespace corvane
