// The keyboard window's view (offscreen): what it draws where, and where the pointer goes: a
// press on a number tag or a key goes to that tag or key, elsewhere to the window's surface.
#include "kbwindow/KeyboardWidget.h"
#include "tests/kbwindow/KeyboardFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "platform/Colour.h"
#include "platform/EventLoop.h"

using namespace corvane;
using namespace corvane::test;

namespace {

class KeyboardWidgetTest : public KeyboardFixture {
protected:
    KeyboardWidgetTest() {
        auto model = std::make_unique<KeyboardWindow>(context, editor);
        model->hooks().runSection = [this](const std::string& s) { sections.push_back(s); };
        view = std::make_unique<KeyboardWidget>(std::move(model), nullptr);
        editor.attach(&kb());
        kb().setPlace({0, 0, 6000, 3000});
        for (int n = 1; n < 3; ++n)
            kb().LOAD_KB_BUTTON(n);
        kb().INIT_AFF_B_NO();
        // Keys of 80 x 60 pixels in a row, 20 pixels apart, opaque.
        for (int n = 0; n < 3; ++n) {
            KeyRecord r = kb().record(n);
            r.fillStyle = 1;
            r.backColor = 0x00C0FFC0;
            r.left = (10 + 100 * n) * 15;
            r.top = 150;
            r.width = 1200;
            r.height = 900;
            r.command = "C" + std::to_string(n);
            kb().applyRecord(n, r);
        }
    }
    ~KeyboardWidgetTest() override { editor.attach(nullptr); }
    KeyboardWindow& kb() { return view->model(); }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::MouseButtons{} : Qt::MouseButtons{button};
        QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, mods);
        QApplication::sendEvent(view.get(), &e);
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, at, button);
        mouse(QEvent::MouseButtonRelease, at, button);
    }
    std::unique_ptr<KeyboardWidget> view;
};

TEST_F(KeyboardWidgetTest, TagsLieOverKeysAndKeysOverTheSurface) {
    EXPECT_EQ(view->hitAt({12, 12}).kind, KeyboardWidget::Hit::Tag);
    EXPECT_EQ(view->hitAt({12, 12}).index, 0);
    EXPECT_EQ(view->hitAt({150, 40}).kind, KeyboardWidget::Hit::Key);
    EXPECT_EQ(view->hitAt({150, 40}).index, 1);
    EXPECT_EQ(view->hitAt({95, 40}).kind, KeyboardWidget::Hit::Surface);
    kb().controls().setValue("SW_CFG", 0); // no tags in use mode
    EXPECT_EQ(view->hitAt({12, 12}).kind, KeyboardWidget::Hit::Key);
}

TEST_F(KeyboardWidgetTest, KeysAreDrawnOverTheSelectionFrame) {
    view->resize(400, 200);
    kb().B_TOUCH_GotFocus(0);
    kb().TIM_CFG_BUTTON_Timer();
    const QImage shot = view->grab().toImage();
    const QColor keyColour = qColorFromBgr(0x00C0FFC0);
    // Inside key 0, just within its top-left corner (clear of its tag), and inside key 1.
    EXPECT_EQ(shot.pixelColor(60, 12), keyColour);
    EXPECT_EQ(shot.pixelColor(12, 50), keyColour);
    // The frame shows outside the key.
    EXPECT_EQ(shot.pixelColor(60, 7), QColor(Qt::red));
}

TEST_F(KeyboardWidgetTest, AClickOnAKeyInUseModeRunsItsCommand) {
    kb().controls().setValue("SW_CFG", 0);
    click({150, 40});
    loopTurn();
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"C1"});
    // Let go outside the key: no click.
    mouse(QEvent::MouseButtonPress, {150, 40}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::LeftButton);
    loopTurn();
    EXPECT_EQ(receiver.lines().size(), 1u);
    // The right button presses nothing.
    click({150, 40}, Qt::RightButton);
    loopTurn();
    EXPECT_EQ(receiver.lines().size(), 1u);
}

// Keys clicked as the window system hands the clicks over: no command runs inside the click
// that asks for it; each runs from the loop right after, in the order clicked.
TEST_F(KeyboardWidgetTest, ClickedKeysRunFromTheLoopInTheOrderClickedNeverInsideTheClick) {
    kb().controls().setValue("SW_CFG", 0);
    view->resize(400, 200);
    const long nested = yieldsInsideInputEvents();
    for (const QPoint at : {QPoint(150, 40), QPoint(250, 40), QPoint(50, 40)})
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(receiver.lines().empty());
    loopTurn();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"C1", "C2", "C0"}));
    EXPECT_EQ(yieldsInsideInputEvents(), nested);
}

TEST_F(KeyboardWidgetTest, SectionsRunOnPressAndReleaseThroughTheView) {
    kb().controls().setValue("SW_CFG", 0);
    kb().key(2)->touch.setTag("{*P}A{*P}{*R}B{*R}");
    mouse(QEvent::MouseButtonPress, {250, 40}, Qt::LeftButton);
    EXPECT_EQ(sections, std::vector<std::string>{"A"});
    EXPECT_EQ(view->grab().toImage().pixelColor(250, 40), qColorFromBgr(editor.pressedColour()));
    mouse(QEvent::MouseButtonRelease, {250, 40}, Qt::LeftButton);
    EXPECT_EQ(sections, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(KeyboardWidgetTest, InConfigurationModeTagsSelectAndTheSurfaceDragsTheSelectedKey) {
    click({112, 12}); // tag 1
    EXPECT_EQ(kb().controls().text("AFF_BIND"), "1");
    EXPECT_FALSE(editor.shown());
    // A right drag that starts on the surface moves the key, also over other keys.
    mouse(QEvent::MouseButtonPress, {95, 100}, Qt::RightButton);
    EXPECT_EQ(kb().key(1)->touch.left(), 95 * 15);
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 120), view->mapToGlobal(QPointF(20, 120)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    EXPECT_EQ(kb().key(1)->touch.left(), 20 * 15);
    EXPECT_EQ(kb().key(1)->touch.top(), 120 * 15);
    mouse(QEvent::MouseButtonRelease, {20, 120}, Qt::RightButton);
    EXPECT_TRUE(editor.shown()); // any release on the surface brings up the editor
    // A right press on a key moves nothing.
    mouse(QEvent::MouseButtonPress, {250, 40}, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {250, 40}, Qt::RightButton);
    EXPECT_EQ(kb().key(1)->touch.left(), 20 * 15);
    // A left click on a key selects it and runs nothing.
    click({250, 40});
    EXPECT_EQ(kb().controls().text("AFF_BIND"), "2");
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(KeyboardWidgetTest, ARightPressWhileTheLeftIsHeldOnTheSurfaceMovesOnceAndMovesThenChangeNothing) {
    kb().B_TOUCH_GotFocus(1);
    auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
    };
    send(QEvent::MouseButtonPress, {40, 120}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(editor.shown());
    EXPECT_EQ(kb().key(1)->touch.left(), 110 * 15);
    // The right button's own press moves the selected key to the pointer.
    send(QEvent::MouseButtonPress, {40, 120}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(kb().key(1)->touch.left(), 40 * 15);
    EXPECT_EQ(kb().key(1)->touch.top(), 120 * 15);
    // With both held a move changes nothing.
    send(QEvent::MouseMove, {60, 130}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(kb().key(1)->touch.left(), 40 * 15);
    // Either release brings up the editor again.
    editor.hide();
    send(QEvent::MouseButtonRelease, {60, 130}, Qt::RightButton, Qt::LeftButton);
    EXPECT_TRUE(editor.shown());
    editor.hide();
    send(QEvent::MouseButtonRelease, {60, 130}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(editor.shown());
    EXPECT_EQ(kb().key(1)->touch.left(), 40 * 15);
}

TEST_F(KeyboardWidgetTest, FullScreenInUseModeMaximizesTheWindowAgainAfterTheUserRestoredIt) {
    editor.controls().setValue("SW_FULL_SCREEN", 1);
    kb().controls().setValue("SW_CFG", 0);
    view->show();
    kb().Timer1_Timer();
    ASSERT_TRUE(view->isMaximized());
    // The user restores the window with the frame's button (the window system changes its state).
    view->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(kb().maximized());
    kb().Timer1_Timer();
    EXPECT_TRUE(view->isMaximized());
    // A minimized window is not maximized either.
    view->setWindowState(Qt::WindowMinimized);
    kb().Timer1_Timer();
    EXPECT_TRUE(view->isMaximized());
    // Without "Full Screen" the timer leaves the state to the user.
    editor.controls().setValue("SW_FULL_SCREEN", 0);
    view->setWindowState(Qt::WindowNoState);
    kb().Timer1_Timer();
    EXPECT_FALSE(view->isMaximized());
}

class KeyboardWidgetPlace : public KeyboardFixture {};

TEST_F(KeyboardWidgetPlace, AWindowTheProgramNeverPlacedStaysWhereTheSystemPutIt) {
    KeyboardWidget view(std::make_unique<KeyboardWindow>(context, editor), nullptr);
    editor.attach(&view.model());
    EXPECT_FALSE(view.model().placeSet());
    view.move(37, 41);                             // where a window system put it
    view.model().controls().setValue("SW_CFG", 0); // the mode switch lays the window out again
    EXPECT_EQ(view.pos(), QPoint(37, 41));
    EXPECT_EQ(view.size(), QSize(669, 347)); // the design size
    view.model().setPlace({1500, 3000, 6000, 3000});
    EXPECT_TRUE(view.model().placeSet());
    EXPECT_EQ(view.pos(), QPoint(100, 200));
    editor.attach(&window);
}

TEST_F(KeyboardWidgetPlace, InUseModeTheFrameMaySizeOnlyForFullScreen) {
    KeyboardWidget view(std::make_unique<KeyboardWindow>(context, editor), &windows);
    KeyboardWindow& kb = view.model();
    editor.attach(&kb);
    view.showOnTop(true);
    const WindowId id = static_cast<WindowId>(view.winId());
    EXPECT_TRUE(windows.frameResizable[id]); // configuration mode: a sizable frame
    kb.controls().setValue("SW_CFG", 0);
    EXPECT_FALSE(windows.frameResizable[id]); // use mode: a fixed frame
    // "Full Screen": the window manager only maximizes a window whose frame may be sized.
    editor.controls().setValue("SW_FULL_SCREEN", 1);
    kb.Timer1_Timer();
    EXPECT_TRUE(kb.maximized());
    EXPECT_TRUE(windows.frameResizable[id]);
    kb.controls().setValue("SW_CFG", 1);
    kb.controls().setValue("SW_CFG", 0); // maximized again by the switch
    EXPECT_TRUE(windows.frameResizable[id]);
    editor.controls().setValue("SW_FULL_SCREEN", 0);
    kb.controls().setValue("SW_CFG", 1);
    kb.controls().setValue("SW_CFG", 0);
    EXPECT_FALSE(windows.frameResizable[id]);
    editor.attach(&window);
}

} // namespace
