/*
 * Tests Sections, which reacts to the diagram's section enable switches, its output switch faces,
 * its configuration panels, its gear timer and its configuration-set list. The fixture gives it
 * controls pre-filled with settings that disabling a section must clear. Hooks stand in for the
 * button editor and the main window: they record calls in order in events and report the button
 * count and the window's visibility. Some tests act through Sections methods and control values,
 * others through real widgets after attach to an FMain window.
 */
#include "app/Sections.h"
#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/MainPictures.h"
#include "config/ConfigSets.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace corvane {
namespace {

using test::FakeConfigServices;
using test::ScriptedDialogs;

class SectionsTest : public ::testing::Test {
protected:
    SectionsTest() {
        // Controls of the channels, the key capture and the keyboard window that the sections clear.
        controls.add("INP_COMMPORT", Control::Kind::ComboBox).setText("3");
        controls.add("SW_IP_CL_SE", Control::Kind::OptionButton, 0);
        controls.add("SW_IP_CL_SE", Control::Kind::OptionButton, 1).setValue(Control::True);
        controls.add("INP_IP_TCP", Control::Kind::TextBox).setText("10.0.0.2");
        controls.add("SW_OUTPUTKB", Control::Kind::CheckBox).setValue(1);
        controls.add("INP_FILE_DIR", Control::Kind::TextBox).setText("C:\\OUT.TXT");
        controls.add("SW_KB_PAGE", Control::Kind::CheckBox);
        // B_DELETE_Click also sets buttons to 0, as a deleted button set would. buttonCount and
        // mainWindowVisible read the fields, so a test can change them between steps.
        SectionsHooks h;
        h.buttonCount = [this] { return buttons; };
        h.B_VIEW_ALL_Click = [this](int i) { events.push_back("B_VIEW_ALL_Click(" + std::to_string(i) + ")"); };
        h.B_DELETE_Click = [this] {
            events.push_back("B_DELETE_Click");
            buttons = 0;
        };
        h.B_SAVE_CFG_Click = [this] { events.push_back("B_SAVE_CFG_Click"); };
        h.hideButtonEditor = [this] { events.push_back("hideButtonEditor"); };
        h.mainWindowVisible = [this] { return windowVisible; };
        // Sections is built in the constructor body, after the controls exist and the hooks
        // capturing this are set, hence the unique_ptr member.
        sections = std::make_unique<Sections>(controls, state, dialogs, &config, h);
    }

    MainControls controls;
    ProgramState state;
    ScriptedDialogs dialogs;
    FakeConfigServices config;
    std::vector<std::string> events;
    int buttons = 0;
    bool windowVisible = true;
    std::unique_ptr<Sections> sections;
};

// Output switches 0, 1 and 2 are turned on and the plugin is marked on, so the checks below show
// that disabling the sections cleared them.
TEST_F(SectionsTest, DisablingEachSectionClearsItsSettingsAndShowsItsCovers) {
    controls.setValue("SW_OUTPUT", 1, 0);
    controls.setValue("SW_OUTPUT", 1, 2);
    controls.setValue("SW_OUTPUT", 1, 1);
    controls.get("VSP_IN_STATUS").setTag("1");
    controls.setText("AFF_VSP_IP", "192.168.1.9");
    struct Case {
        const char* sw;
        std::vector<int> covers;
    } cases[] = {{"SW_ENABLE_SERIAL", {0, 1}}, {"SW_ENABLE_TCP", {2}},        {"SW_ENABLE_KB", {4, 5}},
                 {"SW_ENABLE_FILE", {6}},      {"SW_ENABLE_PLUGIN", {8, 10}}, {"SW_ENABLE_VKB", {11, 12}}};
    // Disabling each switch must show that section's covers. Cover 13 is not among them: it is
    // hidden while the plugin is off and shown when it is on.
    for (const auto& c : cases) {
        controls.setValue(c.sw, 0);
        for (int i : c.covers)
            EXPECT_TRUE(controls.get("BOX_CACHE", i).visible()) << c.sw << " " << i;
    }
    EXPECT_EQ(controls.text("INP_COMMPORT"), "");
    EXPECT_EQ(controls.text("INP_IP_TCP"), "");
    // The client/server option goes back to index 0, although index 1 was the one set.
    EXPECT_EQ(controls.value("SW_IP_CL_SE", 0), Control::True);
    EXPECT_EQ(controls.value("SW_OUTPUTKB"), 0);
    EXPECT_EQ(controls.text("INP_FILE_DIR"), "");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(controls.value("SW_OUTPUT", i), 0) << i;
        EXPECT_EQ(sections->picture("SW_OUTPUT_PIC", i), "switch_off") << i;
        EXPECT_TRUE(controls.get("PIC_FLECHES", i).visible()) << i;
    }
    EXPECT_EQ(controls.text("FR_FILE"), "File Read");
    EXPECT_EQ(controls.get("VSP_IN_STATUS").tag(), "0");
    EXPECT_EQ(sections->picture("VSP_IN_STATUS"), "plugin_off");
    EXPECT_EQ(controls.text("AFF_VSP_IP"), "");
    EXPECT_FALSE(controls.get("BOX_CACHE", 13).visible());
    // Each section's covers lie over that section as the diagram draws it, whole (no stray
    // patch on the diagram's lines or the program box).
    const std::pair<const char*, std::vector<int>> sectionCovers[] = {
        {"SERIAL PORT", {0, 1}}, {"TCP/IP", {2}},          {"KEYBOARD", {4, 5}},
        {"FILE", {6}},           {"PLUGIN LINK", {8, 10}}, {"ON-SCREEN BUTTONS", {11, 12}}};
    // Each cover must have exactly the left, top, width and height of its section's area in
    // diagramSection.
    for (const auto& [section, covers] : sectionCovers) {
        const DiagramArea area = diagramSection(section);
        ASSERT_GT(area.width, 0) << section;
        for (int i : covers) {
            const Control& cover = controls.get("BOX_CACHE", i);
            EXPECT_EQ(cover.left(), area.left) << section << " " << i;
            EXPECT_EQ(cover.top(), area.top) << section << " " << i;
            EXPECT_EQ(cover.width(), area.width) << section << " " << i;
            EXPECT_EQ(cover.height(), area.height) << section << " " << i;
        }
    }
    // The serial section's timer stops at interval 0 while disabled and returns to 1 when enabled
    // again.
    EXPECT_EQ(controls.get("TIM_RTS_DTR").interval(), 0);
    EXPECT_FALSE(controls.get("PIC_KB_PAGE").visible());

    // Enabling again hides the covers; only the plugin address comes back.
    for (const auto& c : cases)
        controls.setValue(c.sw, 1);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 10, 11, 12})
        EXPECT_FALSE(controls.get("BOX_CACHE", i).visible()) << i;
    EXPECT_TRUE(controls.get("BOX_CACHE", 13).visible());
    EXPECT_EQ(controls.text("AFF_VSP_IP"), "127.0.0.1");
    EXPECT_EQ(controls.text("AFF_VSP_PORT"), "20296");
    EXPECT_EQ(controls.text("INP_COMMPORT"), "");
    EXPECT_EQ(controls.get("TIM_RTS_DTR").interval(), 1);
}

// REFRESH_SECTIONS keeps an address that is already present; the default is given only to an empty
// one.
TEST_F(SectionsTest, EnablingThePluginKeepsAnAddressAlreadyPresent) {
    controls.setText("AFF_VSP_IP", "10.1.1.1");
    controls.setText("AFF_VSP_PORT", "4000");
    sections->REFRESH_SECTIONS();
    EXPECT_EQ(controls.text("AFF_VSP_IP"), "10.1.1.1");
    EXPECT_EQ(controls.text("AFF_VSP_PORT"), "4000");
    // A click that ticks the switch also turns the plugin output on.
    sections->SW_ENABLE_PLUGIN_MouseUp();
    EXPECT_EQ(controls.get("VSP_IN_STATUS").tag(), "1");
    EXPECT_EQ(sections->picture("VSP_IN_STATUS"), "plugin_on");
}

// With no buttons, disabling the section calls no hook but still clears SW_KB_PAGE. With 3 buttons
// it views all from 0, deletes, saves and hides the editor, in that order.
TEST_F(SectionsTest, DisablingTheButtonsSectionDeletesTheSetOnlyWhenButtonsExist) {
    controls.setValue("SW_KB_PAGE", 1);
    controls.setValue("SW_ENABLE_VKB", 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(controls.value("SW_KB_PAGE"), 0);

    controls.setValue("SW_ENABLE_VKB", 1);
    buttons = 3;
    controls.setValue("SW_ENABLE_VKB", 0);
    EXPECT_EQ(events, (std::vector<std::string>{"B_VIEW_ALL_Click(0)", "B_DELETE_Click", "B_SAVE_CFG_Click",
                                                "hideButtonEditor"}));
}

// While LOADING_CFG is -1, a switch change leaves the port text and covers as they were.
TEST_F(SectionsTest, NothingHappensWhileTheConfigurationLoads) {
    state.LOADING_CFG = -1;
    controls.setValue("SW_ENABLE_SERIAL", 0);
    EXPECT_EQ(controls.text("INP_COMMPORT"), "3");
    EXPECT_FALSE(controls.get("BOX_CACHE", 0).visible());
}

// A face click gives 0→1, 1→0 and 2→1. The arrows are shown only when the result is off.
TEST_F(SectionsTest, FaceClicksToggleTheSwitchAndTheFileMode) {
    controls.setText("INP_FILE_DIR", "C:\\OUT_DATETIMESEQ.TXT");
    controls.get("TIM_TX_TCP").setInterval(50);
    struct Case {
        int start;
        int after;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}};
    for (const auto& c : cases) {
        // The handler is removed while the start value is set, so setting it does not run
        // SW_OUTPUT_Click. It is then restored, so the face click's change does run it.
        controls.get("SW_OUTPUT", 3).setHandler(nullptr);
        controls.setValue("SW_OUTPUT", c.start, 3);
        controls.get("SW_OUTPUT", 3).setHandler([this] { sections->SW_OUTPUT_Click(3); });
        sections->SW_OUTPUT_PIC_Click(3);
        EXPECT_EQ(controls.value("SW_OUTPUT", 3), c.after) << c.start;
        EXPECT_EQ(sections->picture("SW_OUTPUT_PIC", 3), c.after ? "switch_on" : "switch_off");
        EXPECT_EQ(controls.get("PIC_FLECHES", 3).visible(), c.after == 0);
    }

    // Face 1 swaps the file mode. Write stops TIM_FILE (0), starts TIM_FILE_OUT (1) and drops
    // TIM_TX_TCP from 50 to 1. Read sets TIM_FILE to 300 and TIM_FILE_OUT to 0 but leaves the TCP
    // timer at 1.
    sections->SW_OUTPUT_PIC_Click(1); // write mode
    EXPECT_EQ(controls.text("FR_FILE"), "File Write");
    EXPECT_FALSE(controls.get("SW_FILE_READ_ERASE").visible());
    EXPECT_TRUE(controls.get("PIC_FILE_IN").visible());
    EXPECT_EQ(sections->picture("PIC_FILE_IN", -1), "file_in") << "shown with a picture, not empty";
    EXPECT_EQ(controls.get("TIM_FILE").interval(), 0);
    EXPECT_EQ(controls.get("TIM_FILE_OUT").interval(), 1);
    EXPECT_EQ(controls.get("TIM_TX_TCP").interval(), 1);
    sections->SW_OUTPUT_PIC_Click(1); // read mode: the TCP timer stays
    EXPECT_EQ(controls.text("FR_FILE"), "File Read");
    EXPECT_TRUE(controls.get("SW_FILE_READ_ERASE").visible());
    EXPECT_EQ(controls.get("TIM_FILE").interval(), 300);
    EXPECT_EQ(controls.get("TIM_FILE_OUT").interval(), 0);
    EXPECT_EQ(controls.get("TIM_TX_TCP").interval(), 1);
}

// Each button shows its own panel only, at left 2820, top 2415 and width 5760. One OK in the first
// loop and six in the second give the 7 saves expected at the end.
TEST_F(SectionsTest, PanelsOpenOneAtATimeAndOkSaves) {
    const std::pair<void (Sections::*)(), const char*> buttonsToPanels[] = {
        {&Sections::B_CFG_SERIAL_Click, "FR_CFG_SERIAL"},
        {&Sections::B_CFG_TCPIP_Click, "FR_CFG_TCPIP"},
        {&Sections::B_CFG_DEBUGGER_Click, "FR_CFG_DEBUGGER"},
        {&Sections::B_CFG_FILE_Click, "FR_CFG_FILE"},
        {&Sections::B_CFG_KB_Click, "FR_CFG_KB"},
        {&Sections::B_CFG_DATA_FILTERING_Click, "FR_CFG_FILTERING"},
    };
    for (const auto& [open, panel] : buttonsToPanels) {
        (sections.get()->*open)();
        for (const auto& [other, otherPanel] : buttonsToPanels)
            EXPECT_EQ(controls.get(otherPanel).visible(), std::string(otherPanel) == panel) << panel;
        EXPECT_EQ(controls.get(panel).left(), 2820);
        EXPECT_EQ(controls.get(panel).top(), 2415);
        EXPECT_EQ(controls.get(panel).width(), 5760);
    }
    sections->B_OK_DIALOG_Click(6);
    EXPECT_FALSE(controls.get("FR_CFG_FILTERING").visible());
    // A panel opens where the first-run steps lie: it takes their place, and they stay hidden
    // when it closes.
    for (const auto& [open, panel] : buttonsToPanels) {
        controls.get("FR_STEP").setVisible(true);
        (sections.get()->*open)();
        EXPECT_FALSE(controls.get("FR_STEP").visible()) << panel;
        sections->B_OK_DIALOG_Click(0);
        EXPECT_FALSE(controls.get("FR_STEP").visible()) << panel;
    }
    EXPECT_EQ(config.calls, std::vector<std::string>(7, "B_SAVE_Click"));
}

// The gear cycles gear1, gear2, gear0 once per tick. The logo and program pictures show variant 2
// on every second tick of each three, 0 otherwise.
TEST_F(SectionsTest, GearFramesAndLogoSwap) {
    std::vector<std::string> gear, logo, prog;
    for (int i = 0; i < 6; ++i) {
        sections->TIM_GEAR_Timer();
        gear.push_back(sections->picture("PIC_GEAR_ani"));
        logo.push_back(sections->picture("Picture1", 0));
        prog.push_back(sections->picture("Picture1", 5));
    }
    EXPECT_EQ(gear, (std::vector<std::string>{"gear1", "gear2", "gear0", "gear1", "gear2", "gear0"}));
    EXPECT_EQ(logo, (std::vector<std::string>{"logo0", "logo2", "logo0", "logo0", "logo2", "logo0"}));
    EXPECT_EQ(prog, (std::vector<std::string>{"prog0", "prog2", "prog0", "prog0", "prog2", "prog0"}));

    // With the main window hidden, one tick leaves the gear at gear0.
    windowVisible = false;
    sections->TIM_GEAR_Timer();
    EXPECT_EQ(sections->picture("PIC_GEAR_ani"), "gear0");
    windowVisible = true;
    // With DEFAULT_LOGO at 0, the logo stays logo0 while the program picture still animates.
    state.DEFAULT_LOGO = 0; // a skin's logo stays
    sections->TIM_GEAR_Timer();
    sections->TIM_GEAR_Timer();
    EXPECT_EQ(sections->picture("Picture1", 0), "logo0");
    EXPECT_EQ(sections->picture("Picture1", 5), "prog2");
}

// The faces are children of the diagram widget FR_MAIN, placed at (2, 44) with size 766 by 406,
// and face 3 has a picture loaded.
TEST_F(SectionsTest, WidgetsFollowTheDiagramAndAClickThatDisablesButtonsAsksFirst) {
    FMain window(controls);
    sections->attach(window);
    QWidget* diagram = window.widget("FR_MAIN");
    ASSERT_TRUE(diagram);
    EXPECT_EQ(window.widget("SW_OUTPUT_PIC", 2)->parentWidget(), diagram);
    EXPECT_EQ(diagram->geometry(), QRect(2, 44, 766, 406));
    EXPECT_FALSE(qobject_cast<QLabel*>(window.widget("SW_OUTPUT_PIC", 3))->pixmap().isNull());

    // A click on a face toggles its switch.
    auto click = [](QWidget* w) {
        const QPointF p(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    };
    click(window.widget("SW_OUTPUT_PIC", 0));
    EXPECT_EQ(controls.value("SW_OUTPUT", 0), 1);

    // The user unticks the buttons section: No keeps it and the buttons, Yes goes on.
    buttons = 2;
    auto* vkb = qobject_cast<QCheckBox*>(window.widget("SW_ENABLE_VKB"));
    vkb->resize(80, 20);
    dialogs.setNextAnswer(MsgBox::No);
    click(vkb);
    EXPECT_EQ(controls.value("SW_ENABLE_VKB"), 1);
    EXPECT_TRUE(vkb->isChecked());
    EXPECT_TRUE(events.empty());
    dialogs.setNextAnswer(MsgBox::Yes);
    click(vkb);
    EXPECT_EQ(controls.value("SW_ENABLE_VKB"), 0);
    EXPECT_EQ(events.front(), "B_VIEW_ALL_Click(0)");
    // One question per click, so two calls in all.
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[0].style, MsgBox::YesNo | MsgBox::Question);

    // The panel buttons and OK buttons of the window.
    qobject_cast<QPushButton*>(window.widget("B_CFG_TCPIP"))->click();
    EXPECT_TRUE(controls.get("FR_CFG_TCPIP").visible());
    qobject_cast<QPushButton*>(window.widget("B_OK_DIALOG", 1))->click();
    EXPECT_FALSE(controls.get("FR_CFG_TCPIP").visible());
}

// A disabled section's cover hides what the section holds, whether it has one cover (TCP, file)
// or two laid over each other (serial): the cover's picture is opaque, so one looks as two do.
TEST_F(SectionsTest, OneCoverHidesItsSectionAsTwoCoversDo) {
    for (const QSize size : {QSize(322, 116), QSize(186, 60), QSize(40, 20)}) {
        const QImage cover = drawMainPicture("cover", size).toImage().convertToFormat(QImage::Format_ARGB32);
        int seeThrough = 0;
        for (int y = 0; y < cover.height(); ++y)
            for (int x = 0; x < cover.width(); ++x)
                seeThrough += qAlpha(cover.pixel(x, y)) != 255;
        EXPECT_EQ(seeThrough, 0) << size.width() << "x" << size.height();
    }
}

// The configuration-set list shows the descriptions only; the items keep their padding, chr(254)
// and key, which the switch reads.
TEST_F(SectionsTest, TheSetListShowsDescriptionsAndTheItemsKeepTheirKeys) {
    FMain window(controls);
    sections->attach(window);
    auto* combo = qobject_cast<QComboBox*>(window.widget("LST_MULTI_CFG"));
    ASSERT_NE(combo, nullptr);
    Control& sets = controls.get("LST_MULTI_CFG");
    sets.addItem(ConfigSets::itemText("Shop floor", "SHOP"));
    sets.addItem(ConfigSets::itemText("Office  upstairs", "OFFICE"));
    auto* delegate = qobject_cast<QStyledItemDelegate*>(combo->view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(delegate->displayText(combo->itemText(0), QLocale()), QStringLiteral("Shop floor"));
    EXPECT_EQ(delegate->displayText(combo->itemText(1), QLocale()), QStringLiteral("Office  upstairs"));
    EXPECT_EQ(sets.item(0), "Shop floor" + std::string(100, ' ') +
                                "\xFE"
                                "SHOP");
}

// After a switch the box names the set in use; its list, filled anew when it opens, highlights
// that set, not the first one nor the one chosen before.
TEST_F(SectionsTest, TheSetListOpensWithTheSetInUseHighlighted) {
    FMain window(controls);
    sections->attach(window);
    auto* combo = qobject_cast<QComboBox*>(window.widget("LST_MULTI_CFG"));
    ASSERT_NE(combo, nullptr);
    Control& sets = controls.get("LST_MULTI_CFG");
    // The drop-down as the configuration sets fill it: the box emptied, the list anew.
    sets.setEventHandler(Control::Event::DropDown, [&] {
        sets.clear();
        sets.setText("");
        for (const char* set : {"Back office", "Shop floor", "Warehouse"})
            sets.addItem(ConfigSets::itemText(set, set));
    });
    sets.setText("Back office");
    sets.setText("Shop floor"); // the set in use since the switch
    sets.setVisible(true);
    // The window is shown so the combo's popup can open; processEvents lets the press open it
    // before the view is checked.
    window.show();
    const QPoint arrow(combo->width() - 6, combo->height() / 2); // the list's arrow
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(arrow), QPointF(combo->mapToGlobal(arrow)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(combo, &press);
    QApplication::processEvents();
    ASSERT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(combo->view()->currentIndex().row(), 1);
    combo->hidePopup();
}

} // namespace
} // namespace corvane
