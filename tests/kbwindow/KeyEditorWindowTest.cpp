// The key editor's window with its actions wired: its buttons and boxes edit the keyboard window,
// "Fixed position" records the place when a mouse button goes down on it, and "Use the Virtual
// Keyboard" locks and hides.
#include "kbwindow/KeyEditorActions.h"
#include "kbwindow/KeyEditorWindow.h"
#include "tests/kbwindow/KeyboardFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

using namespace corvane;
using namespace corvane::test;

namespace {

class KeyEditorWindowTest : public KeyboardFixture {
protected:
    KeyEditorWindowTest() {
        actions.install();
        view.wireActions(actions);
    }
    void click(const char* name, int index = -1) {
        auto* b = qobject_cast<QPushButton*>(view.widget(name, index));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }

    KeyEditorActions actions{editor, main, dialogs};
    KeyEditorWindow view{editor, nullptr};
};

TEST_F(KeyEditorWindowTest, ItsButtonsAndBoxesEditTheSelectedKey) {
    makeKeys(2);
    configMode();
    window.B_TOUCH_GotFocus(1);
    auto* text = qobject_cast<QLineEdit*>(view.widget("INP_TXT"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "K1");
    text->setText("Enter");
    EXPECT_EQ(window.record(1).caption, "Enter");
    click("B_SIZEX_P");
    EXPECT_EQ(window.record(1).width, 1805);
    click("B_MOVE", 3);
    EXPECT_EQ(window.record(1).left, 2110);
    dialogs.setNextColour(0x00112233);
    click("B_COLOR");
    EXPECT_EQ(window.record(1).backColor, 0x00112233u);
    click("B_ADD");
    EXPECT_EQ(window.keyCount(), 3);
    EXPECT_EQ(window.controls().text("AFF_BIND"), "2");
    dialogs.setNextText("fresh");
    click("B_CONFIG_NEW");
    EXPECT_EQ(window.keyCount(), 1);
    EXPECT_TRUE(fileExists(keysFileName("FRESH")));
}

TEST_F(KeyEditorWindowTest, FixedPositionRecordsWhenAButtonGoesDownOnIt) {
    window.setPlace({600, 900, 8000, 4000});
    auto* fix = qobject_cast<QCheckBox*>(view.widget("SW_WIN_FIX"));
    ASSERT_NE(fix, nullptr);
    auto press = [fix] {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(3, 3), fix->mapToGlobal(QPointF(3, 3)), Qt::RightButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(fix, &down);
    };
    press(); // clear: nothing recorded
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "WIN_POSX");
    editor.controls().setValue("SW_WIN_FIX", 1);
    press(); // a right button on the ticked box records the place and leaves it ticked
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "600");
    EXPECT_EQ(window.controls().text("AFF_WIN_POSY"), "900");
    EXPECT_TRUE(fix->isChecked());
    window.setPlace({45, 60, 8000, 4000});
    click("B_WIN_FIX");
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "45");
}

TEST_F(KeyEditorWindowTest, AClickOnTheTabsBringsTheEditorToTheTop) {
    KeyEditorWindow shown{editor, &windows};
    shown.show();
    auto* bar = shown.findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    windows.onTop.clear();
    emit bar->tabBarClicked(0);
    EXPECT_TRUE(windows.onTop[static_cast<WindowId>(shown.winId())]);
}

TEST_F(KeyEditorWindowTest, UseTheVirtualKeyboardEmptiesThePasswordAndHidesTheEditor) {
    main.setText("INP_PASS", "secret");
    editor.show();
    click("Command3");
    EXPECT_EQ(main.text("INP_PASS"), "");
    EXPECT_FALSE(editor.shown());
}

} // namespace
