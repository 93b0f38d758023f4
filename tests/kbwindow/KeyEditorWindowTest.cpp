// The key editor's window with its actions wired: its buttons and boxes edit the keyboard window,
// "Fixed position" records the place when a mouse button goes down on it, and "Use the Virtual
// Keyboard" locks and hides.
#include "kbwindow/KeyEditorWindow.h"
#include "kbwindow/KeyEditorActions.h"
#include "tests/kbwindow/KeyboardFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace corvane;
using namespace corvane::test;

namespace {

// The constructor installs the actions and then connects the view's widgets to them, so every test
// below drives the editor through those connections, using the fixture's editor, main controls and
// scripted dialogs.
class KeyEditorWindowTest : public KeyboardFixture {
protected:
    KeyEditorWindowTest() {
        actions.install();
        view.wireActions(actions);
    }
    // Looks up the named push button, with index picking one of a set such as the four B_MOVE
    // buttons, and fails the test at once if there is none rather than clicking through a null
    // pointer.
    void click(const char* name, int index = -1) {
        auto* b = qobject_cast<QPushButton*>(view.widget(name, index));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }

    // Members are built in declaration order and destroyed in reverse, so the view is destroyed
    // before the actions it was wired to.
    KeyEditorActions actions{editor, main, dialogs};
    // Built with nullptr for the window system; the tab test builds its own view with the
    // fixture's fake windows.
    KeyEditorWindow view{editor, nullptr};
};

// Checks the tooltip of every listed control and, where a text is given, its caption; an empty tip
// means the control must have no tooltip at all.
TEST_F(KeyEditorWindowTest, ItsControlsShowTheirCaptionsAndTips) {
    struct Case {
        const char* name;
        int index;
        const char* text; // the caption a user reads (null: a picture button, not checked)
        const char* tip;
    } cases[] = {
        {"B_ADD", -1, nullptr, "Add Button"},
        {"B_DEL", -1, nullptr, "Delete Current Button"},
        {"B_MOVE", 0, nullptr, "Move Button Up"},
        {"B_MOVE", 1, nullptr, "Move Button Down"},
        {"B_MOVE", 2, nullptr, "Move Button Left"},
        {"B_MOVE", 3, nullptr, "Move Button Right"},
        {"INP_SIZE_X", -1, "0", "Button Size WIDTH"},
        {"B_SIZEX_M", -1, "-", ""},
        {"B_SIZEX_P", -1, "+", ""},
        {"INP_SIZE_Y", -1, "0", "Button Size HEIGHT"},
        {"B_SIZEY_M", -1, "-", ""},
        {"B_SIZEY_P", -1, "+", ""},
        {"INP_TXT", -1, "TXT", "Button Text"},
        {"B_COLOR", -1, "Color", "Chose Button Color"},
        {"B_FONT", -1, "Font", "Chose Button Font"},
        {"SW_BORDER_3D", -1, "Border 3D", ""},
        {"SW_TRANSPARENT", -1, "Transparent", ""},
        {"SW_BUTTON_HIDDEN", -1, "Hidden at startup", ""},
        {"INP_KEYS", -1, nullptr, "String to send if this button is push"},
        {"B_CONFIG_NEW", -1, "New", ""},
        {"Command2", -1, nullptr, "Reload the actual configuration"},
        {"B_CONFIG_DEFAULT", -1, "Set as default", ""},
        {"B_SAVENOW_CFG", -1, "Save Configuration", "Exit Configuration Mode (Save Configuration)"},
        {"B_SAVE_CFG_B", -1, "Save Configuration As ...", ""},
        {"LST_IMPORT_CFG", -1, "Open Configuration ...", "Open Configuration ..."},
        {"B_MPIC_PASTE", -1, "Paste", "Paste Clipboard Picture on the Screen"},
        {"B_MPIC_CLR", -1, "Clear", "Clear Screen Picture"},
        {"B_MPIC_LOAD", -1, "Load", ""},
        {"SW_WIN_FIX", -1, "        Fixed position", ""},
        {"SW_WIN_TOP", -1, "Always on the top", ""},
        {"SW_FULL_SCREEN", -1, "Full Screen", ""},
        {"B_BACK_COLOR", -1, "Click Back Color", ""},
        {"Command3", -1, "Use the Virtual Keyboard", ""},
    };
    for (const Case& c : cases) {
        QWidget* w = view.widget(c.name, c.index);
        ASSERT_NE(w, nullptr) << c.name << c.index;
        EXPECT_EQ(w->toolTip(), QString::fromLatin1(c.tip)) << c.name << c.index;
        // Picture buttons have no caption to compare, so only their tooltip is checked.
        if (!c.text)
            continue;
        QString shown;
        // The caption is read according to the widget's kind; a widget of none of these kinds
        // leaves shown empty, which fails unless the expected text is empty too.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* t = qobject_cast<QLineEdit*>(w))
            shown = t->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            shown = combo->currentText();
        EXPECT_EQ(shown, QString::fromLatin1(c.text)) << c.name << c.index;
    }
    // Frames, labels and tabs.
    const std::pair<const char*, const char*> captions[] = {
        {"FR_BUTTON", "   Button"},
        {"FR_POSITION", "   Button Position"},
        {"FR_SIZE", "   Button Size"},
        {"FR_LOOK", "   Button Apparence"},
        {"FR_ACTIONS", "     Action(s)"},
        {"FR_CONFIG", "      Configuration"},
        {"FR_WINDOW", "      Window Apparence"},
        {"FR_PICTURE", "Background Picture"},
        {"FR_BUTTONS", "    Buttons"},
        {"LBL_KEYS", "Button configuration"},
        {"LBL_GENERAL", "General Configuration"},
        {"LBL_MOVE_HINT", "Right click with mouse to change position"},
        {"LBL_SIZE_HINT", "Hold Shift and right click with mouse to change the size"},
        {"LBL_WIDTH", "Width"},
        {"LBL_HEIGHT", "Height"},
        {"LBL_TXT", "Button Text"},
        {"LBL_KEYS_CMD", "Command"},
    };
    // Frames show their caption as a group box title and labels as their text; the leading spaces
    // belong to the expected captions.
    for (const auto& [name, caption] : captions) {
        QWidget* w = view.widget(name);
        ASSERT_NE(w, nullptr) << name;
        QString shown;
        if (auto* g = qobject_cast<QGroupBox*>(w))
            shown = g->title();
        else if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        EXPECT_EQ(shown, QString::fromLatin1(caption)) << name;
    }
    EXPECT_EQ(view.windowTitle(), "Virtual Keyboard in a window Configuration");
    auto* tabs = view.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // ASSERT stops the test here so tabText never reads a tab that does not exist.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Virtual Keyboard Buttons Editor");
    EXPECT_EQ(tabs->tabText(1), "General Configuration");
    // The design's buttons that are never shown have no widget and stay hidden.
    for (const char* name : {"B_PIC_LOAD", "B_PIC_CLR", "B_PIC_PASTE", "Command1", "B_HLP_KB"}) {
        // The model still holds a control for each of these names even though no widget was made,
        // and that control must be hidden.
        EXPECT_EQ(view.widget(name), nullptr) << name;
        EXPECT_FALSE(editor.controls().get(name).visible()) << name;
    }
}

TEST_F(KeyEditorWindowTest, EveryFrameCaptionIsBlueAndBoldAndTheButtonsOverTheTabsAreWhite) {
    const auto frames = view.findChildren<QGroupBox*>();
    // Nine frames, the same nine FR_ names whose captions the previous test checks.
    ASSERT_EQ(frames.size(), 9);
    for (QGroupBox* g : frames) {
        EXPECT_TRUE(g->font().bold()) << g->title().toStdString();
        EXPECT_TRUE(g->styleSheet().contains(QStringLiteral("#0000ff"))) << g->title().toStdString();
        // The caption fits in its frame, with room for the frame's corners.
        EXPECT_LE(g->fontMetrics().horizontalAdvance(g->title()) + 12, g->width()) << g->title().toStdString();
    }
    for (const char* name : {"Command3", "B_SHOW_CVCFG"}) {
        // The model's colour 0x00FFFFFF and the widget's palette must agree on white.
        EXPECT_EQ(editor.controls().get(name).backColor(), 0x00FFFFFFu) << name;
        EXPECT_EQ(view.widget(name)->palette().color(QPalette::Button), QColor(Qt::white)) << name;
    }
}

// Two keys are made and key 1 is selected; each control then edits that key's record.
TEST_F(KeyEditorWindowTest, ItsButtonsAndBoxesEditTheSelectedKey) {
    makeKeys(2);
    configMode();
    // Focusing key 1's touch selects it and loads its text K1, set by makeKeys, into INP_TXT.
    window.B_TOUCH_GotFocus(1);
    auto* text = qobject_cast<QLineEdit*>(view.widget("INP_TXT"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "K1");
    // setText alone changes the record, with no click or event loop turn needed.
    text->setText("Enter");
    EXPECT_EQ(window.record(1).caption, "Enter");
    click("B_SIZEX_P");
    EXPECT_EQ(window.record(1).width, 1805);
    // Index 3 is "Move Button Right"; makeKeys put key 1 at left 100 + 2000 * 1 = 2100, so 2110 is
    // one step of 10 to the right.
    click("B_MOVE", 3);
    EXPECT_EQ(window.record(1).left, 2110);
    // The scripted dialog answers the next colour prompt with this value.
    dialogs.setNextColour(0x00112233);
    click("B_COLOR");
    EXPECT_EQ(window.record(1).backColor, 0x00112233u);
    // The added key becomes the selected one: AFF_BIND shows its index 2.
    click("B_ADD");
    EXPECT_EQ(window.keyCount(), 3);
    EXPECT_EQ(window.controls().text("AFF_BIND"), "2");
    // The name answered to the new-configuration prompt; its file is looked for under the
    // upper-case FRESH, and the new layout starts with a single key.
    dialogs.setNextText("fresh");
    click("B_CONFIG_NEW");
    EXPECT_EQ(window.keyCount(), 1);
    EXPECT_TRUE(fileExists(keysFileName("FRESH")));
}

TEST_F(KeyEditorWindowTest, FixedPositionRecordsWhenAButtonGoesDownOnIt) {
    // 600 and 900 are the left and top that AFF_WIN_POSX and AFF_WIN_POSY show once a place is
    // recorded.
    window.setPlace({600, 900, 8000, 4000});
    auto* fix = qobject_cast<QCheckBox*>(view.widget("SW_WIN_FIX"));
    ASSERT_NE(fix, nullptr);
    // Only a press is sent, no release, because recording happens when the button goes down.
    auto press = [fix] {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(3, 3), fix->mapToGlobal(QPointF(3, 3)), Qt::RightButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(fix, &down);
    };
    // With the box unticked AFF_WIN_POSX keeps its placeholder text WIN_POSX.
    press(); // clear: nothing recorded
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "WIN_POSX");
    // Ticked through the model rather than the widget, so the next press is the only thing that
    // records.
    editor.controls().setValue("SW_WIN_FIX", 1);
    press(); // a right button on the ticked box records the place and leaves it ticked
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "600");
    EXPECT_EQ(window.controls().text("AFF_WIN_POSY"), "900");
    EXPECT_TRUE(fix->isChecked());
    window.setPlace({45, 60, 8000, 4000});
    // The B_WIN_FIX button records the current place too, here the new left of 45.
    click("B_WIN_FIX");
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "45");
}

TEST_F(KeyEditorWindowTest, AClickOnTheTabsBringsTheEditorToTheTop) {
    KeyEditorWindow shown{editor, &windows};
    shown.show();
    auto* bar = shown.findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // Cleared so only the tab click can set the flag.
    windows.onTop.clear();
    // The signal is emitted directly, without a mouse event on the bar.
    emit bar->tabBarClicked(0);
    // The fake window system keys onTop by window id, here the shown widget's winId.
    EXPECT_TRUE(windows.onTop[static_cast<WindowId>(shown.winId())]);
}

TEST_F(KeyEditorWindowTest, UseTheVirtualKeyboardEmptiesThePasswordAndHidesTheEditor) {
    main.setText("INP_PASS", "secret");
    editor.show();
    // Command3 empties INP_PASS, the field whose back colour the fixture's lock and unlock set,
    // and hides the editor.
    click("Command3");
    EXPECT_EQ(main.text("INP_PASS"), "");
    EXPECT_FALSE(editor.shown());
}

} // namespace
