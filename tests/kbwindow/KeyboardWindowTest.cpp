// The keyboard window's behaviour without a screen: mode switching, key presses in use mode
// (the press contract, press and release sections, the pressed-key colour, a command that
// reloads the layout), selection and the marks, dragging and resizing in configuration mode,
// and the use-mode timer.
#include "tests/kbwindow/KeyboardFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Fixture giving every test three keys, a window place, and two other windows so that the
// command's target differs from the window in front.
class KeyboardWindowTest : public KeyboardFixture {
protected:
    KeyboardWindowTest() {
        // Window 7 is the target the keyboard sends to and window 8 is in front, so a click must
        // bring 7 forward and the use-mode timer can see 8 become the new target.
        windows.addWindow(7, "Orders");
        windows.addWindow(8, "Other");
        windows.active = 8;
        state.LAST_TARGET_HWND = 7;
        makeKeys(3);
        // The 10035 by 5205 place sets the drag limits used below: a left past 10035 - 200 = 9835
        // and a top past 5205 - 450 = 4755 are not taken.
        window.setPlace({0, 0, 10035, 5205});
    }
};

TEST_F(KeyboardWindowTest, UseModeHidesTagsAndFlaggedKeysAndConfigurationModeShowsThem) {
    window.key(1)->look.hidden = "HIDDEN";
    touch(2).setVisible(false); // the command language's hide
    touch(0).setEnabled(false);
    int modeChanges = 0;
    // Counts the runs of the mode hook, so the test can show that setting the current mode again
    // runs nothing.
    window.hooks().applyMode = [&] { ++modeChanges; };
    useMode();
    EXPECT_EQ(modeChanges, 1);
    for (int n = 0; n < 3; ++n)
        EXPECT_FALSE(window.key(n)->number.visible()) << n;
    // Key 0 stays visible and comes back enabled in use mode, though it was disabled before the
    // switch.
    EXPECT_TRUE(touch(0).visible());
    EXPECT_TRUE(touch(0).enabled());
    EXPECT_FALSE(touch(1).visible());
    EXPECT_TRUE(touch(2).visible()); // every switch shows what the command language hid
    configMode();
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(window.key(n)->number.visible()) << n;
        EXPECT_TRUE(touch(n).visible()) << n;
    }
    // Three changes in all: the first use mode, the configuration mode and the second use mode;
    // this repeat adds none.
    useMode(); // the same value again runs nothing
    useMode();
    EXPECT_EQ(modeChanges, 3);
}

TEST_F(KeyboardWindowTest, FullScreenMaximizesInUseModeOnly) {
    editor.controls().setValue("SW_FULL_SCREEN", 1);
    useMode();
    EXPECT_TRUE(window.maximized());
    configMode();
    EXPECT_FALSE(window.maximized());
}

TEST_F(KeyboardWindowTest, AClickInUseModeRunsTheCommandAsBUTWithTheTargetInFrontAndTheKeyDisabled) {
    useMode();
    // An interval other than 1, so the last check shows that the click's run puts the timer back
    // to 1.
    main.get("TIM_LST_WIN").setInterval(5);
    bool enabledDuring = true;
    WindowId frontDuring = 0;
    // Records the key's enabled state and the front window at the moment the command line arrives.
    receiver.onLine = [&](const std::string&) {
        enabledDuring = touch(1).enabled();
        frontDuring = windows.active;
    };
    window.B_TOUCH_Click(1);
    // The click disables the key at once; the command runs from the event loop.
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_FALSE(touch(1).enabled());
    loopTurn();
    ASSERT_EQ(receiver.received.size(), 1u);
    // The receiver gets the key's tag, C1, paired with BUT.
    EXPECT_EQ(receiver.received[0], std::make_pair(std::string("C1"), std::string("BUT")));
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(frontDuring, 7u);
    EXPECT_TRUE(touch(1).enabled());
    EXPECT_EQ(main.get("TIM_LST_WIN").interval(), 1);
    // Running the command leaves the key's tag as it was.
    EXPECT_EQ(touch(1).tag(), "C1");
}

TEST_F(KeyboardWindowTest, SectionsRunOnDownAndUpWithThePressedColourOnlyWhileHeld) {
    useMode();
    // The press section A sits between the {*P} marks and the release section B between the {*R}
    // marks.
    touch(1).setTag("{*P}A{*P}{*R}B{*R}");
    // The pressed colour is read from the editor's colour button at the time of the press.
    editor.controls().get("B_BACK_COLOR").setBackColor(0x000000FF);
    const uint32_t back = touch(1).backColor();
    std::vector<int> repaints;
    window.hooks().repaintKey = [&](int n) { repaints.push_back(n); };
    window.B_TOUCH_MouseDown(1, 1);
    EXPECT_EQ(touch(1).backColor(), 0x000000FFu);
    // Fill style 1 makes the pressed colour show while the key is held.
    EXPECT_EQ(window.key(1)->look.fillStyle, 1);
    EXPECT_EQ(repaints, std::vector<int>{1}); // painted at once
    EXPECT_EQ(sections, std::vector<std::string>{"A"});
    window.B_TOUCH_MouseUp(1, 1);
    EXPECT_EQ(touch(1).backColor(), back);
    EXPECT_EQ(window.key(1)->look.fillStyle, 0); // transparent again
    // By this click the release section has also run, and the click sends the receiver nothing
    // because the key has sections.
    window.B_TOUCH_Click(1);
    EXPECT_EQ(sections, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(receiver.received.empty()); // the click runs nothing
}

TEST_F(KeyboardWindowTest, APlainKeyShowsThePressedColourAndRunsOnTheClick) {
    useMode();
    window.B_TOUCH_MouseDown(2, 1);
    // A key without sections still takes the editor's pressed colour on a left press.
    EXPECT_EQ(touch(2).backColor(), editor.pressedColour());
    window.B_TOUCH_MouseUp(2, 1);
    window.B_TOUCH_Click(2);
    loopTurn();
    EXPECT_TRUE(sections.empty());
    // No section ran, and the tag went to the receiver once, after the event-loop turn.
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"C2"});
}

TEST_F(KeyboardWindowTest, OtherButtonsAndConfigurationModePressNothing) {
    useMode();
    touch(1).setTag("{*P}A{*P}");
    const uint32_t back = touch(1).backColor();
    // Buttons 2 and 4 do not press, so the key keeps its colour.
    window.B_TOUCH_MouseDown(1, 2);
    window.B_TOUCH_MouseDown(1, 4);
    EXPECT_EQ(touch(1).backColor(), back);
    configMode();
    window.B_TOUCH_MouseDown(1, 1);
    window.B_TOUCH_MouseUp(1, 1);
    window.B_TOUCH_Click(1);
    EXPECT_TRUE(sections.empty());
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_EQ(touch(1).backColor(), back);
    EXPECT_TRUE(editor.shown()); // the click brings the editor up and selects the key
    EXPECT_EQ(window.controls().text("AFF_BIND"), "1");
}

TEST_F(KeyboardWindowTest, AKeyWhoseCommandLoadsASmallerLayoutTouchesNoRemovedKey) {
    // Big holds three keys and Small only key 0, since the unload leaves key 0 alone.
    window.SAVE_KB_CFG("Big");
    window.UNLOAD_KB_BUTTONS();
    window.SAVE_KB_CFG("Small");
    window.B_LOAD_CFG("Big");
    useMode();
    ASSERT_EQ(window.keyCount(), 3);
    touch(2).setTag("{WBUTTON_LOAD[Small]}");
    receiver.onLine = [&](const std::string&) { window.B_LOAD_CFG("Small"); };
    // The click disables key 2, but its command then loads a layout in which key 2 no longer
    // exists.
    window.B_TOUCH_Click(2);
    loopTurn();
    EXPECT_EQ(window.keyCount(), 1);
    // Only key 0 is left to enable again once the command has run.
    EXPECT_TRUE(touch(0).enabled());
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "Small");
}

TEST_F(KeyboardWindowTest, AKeyWhoseCommandReloadsItsOwnLayoutIsEnabledAgain) {
    window.SAVE_KB_CFG("Big");
    useMode();
    receiver.onLine = [&](const std::string&) { window.B_LOAD_CFG("Big"); };
    // Key 2 is disabled by the click and rebuilt by the reload, and every rebuilt key must come
    // out enabled.
    window.B_TOUCH_Click(2);
    loopTurn();
    ASSERT_EQ(window.keyCount(), 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(touch(n).enabled()) << n;
}

TEST_F(KeyboardWindowTest, SelectingAKeyFillsTheEditorInConfigurationModeOnly) {
    window.key(2)->look.hidden = "HIDDEN";
    window.key(2)->look.fillStyle = 1;
    window.key(2)->look.border = 0;
    useMode();
    // In use mode gaining focus does not change the selection, so the bound key stays 0.
    window.B_TOUCH_GotFocus(2);
    EXPECT_EQ(window.controls().text("AFF_BIND"), "0");
    configMode();
    window.AFF_B_NO_Click(2);
    EXPECT_FALSE(editor.shown()); // a tag selects without bringing the editor up
    const ControlSet& e = editor.controls();
    EXPECT_EQ(window.controls().text("AFF_BIND"), "2");
    EXPECT_EQ(e.text("INP_KEYS"), "C2");
    EXPECT_EQ(e.text("INP_TXT"), "K2");
    EXPECT_EQ(e.text("INP_SIZE_X"), "1755");
    EXPECT_EQ(e.text("INP_SIZE_Y"), "1560");
    // Fill style 1 shows as 0 on the transparent switch, border 0 as 0 on the 3D switch, and the
    // hidden flag as 1.
    EXPECT_EQ(e.value("SW_TRANSPARENT"), 0);
    EXPECT_EQ(e.value("SW_BORDER_3D"), 0);
    EXPECT_EQ(e.value("SW_BUTTON_HIDDEN"), 1);
}

TEST_F(KeyboardWindowTest, TheMarksFollowTheSelectedKeyAndGoInUseMode) {
    window.B_TOUCH_GotFocus(1); // key 1 at 2100, 210
    window.TIM_CFG_BUTTON_Timer();
    const Control& frame = window.controls().get("SHP_ACTIVE");
    EXPECT_TRUE(frame.visible());
    // The frame lies 50 outside the key on each side: 2100 - 50 = 2050 and 210 - 50 = 160, and the
    // width 1755 + 100 = 1855 and the height 1560 + 100 = 1660.
    EXPECT_EQ(frame.left(), 2050);
    EXPECT_EQ(frame.top(), 160);
    EXPECT_EQ(frame.width(), 1855);
    EXPECT_EQ(frame.height(), 1660);
    EXPECT_EQ(window.controls().get("GRID_H").top(), 210);
    EXPECT_EQ(window.controls().get("GRID_V").left(), 2100);
    useMode();
    window.TIM_CFG_BUTTON_Timer();
    EXPECT_FALSE(frame.visible());
    EXPECT_FALSE(window.controls().get("GRID_H").visible());
    // In use mode the timer hides the marks and stops itself with an interval of 0; configuration
    // mode starts it again at 1.
    EXPECT_EQ(window.controls().get("TIM_CFG_BUTTON").interval(), 0);
    configMode();
    EXPECT_EQ(window.controls().get("TIM_CFG_BUTTON").interval(), 1);
    EXPECT_EQ(window.controls().text("AFF_BIND"), "1"); // the selection survives the switch
}

TEST_F(KeyboardWindowTest, ARightDragMovesTheSelectedKeyWithinTheWindow) {
    window.B_TOUCH_GotFocus(1);
    // A right press with no modifier puts the key's top-left corner at the cursor, and its number
    // tag moves with it.
    window.Form_MouseDown(2, 0, 3000, 1500);
    EXPECT_EQ(touch(1).left(), 3000);
    EXPECT_EQ(touch(1).top(), 1500);
    EXPECT_EQ(window.key(1)->number.left(), 3000);
    // Past the right edge (outer width - 200) the left stays; the top still follows.
    window.Form_MouseMove(2, 0, 9900, 2000);
    EXPECT_EQ(touch(1).left(), 3000);
    EXPECT_EQ(touch(1).top(), 2000);
    // Past the bottom (outer height - 450) the top stays.
    window.Form_MouseMove(2, 0, 4000, 4800);
    EXPECT_EQ(touch(1).left(), 4000);
    EXPECT_EQ(touch(1).top(), 2000);
    // A negative position is not taken, so the left stays at 4000.
    window.Form_MouseMove(2, 0, -30, -30);
    EXPECT_EQ(touch(1).left(), 4000);
    // Both buttons held: nothing.
    window.Form_MouseMove(3, 0, 100, 100);
    EXPECT_EQ(touch(1).left(), 4000);
}

TEST_F(KeyboardWindowTest, AModifiedRightDragResizesAndShowsTheSize) {
    touch(0).setGeometry(100, 200, 1755, 1560);
    window.B_TOUCH_GotFocus(0);
    for (int shift : {1, 2, 4}) {
        // Button 2 held with shift values 1, 2 or 4 resizes: width = x - left = 1100 + shift -
        // 100, height = 900 - 200 = 700.
        window.Form_MouseMove(2, shift, 1100 + shift, 900);
        EXPECT_EQ(touch(0).width(), 1000 + shift);
        EXPECT_EQ(touch(0).height(), 700);
    }
    // The editor shows the last size, 1004 by 700.
    EXPECT_EQ(editor.controls().text("INP_SIZE_X"), "1004");
    EXPECT_EQ(editor.controls().text("INP_SIZE_Y"), "700");
    window.Form_MouseMove(2, 1, 50, 900); // left of the key: the width stays
    EXPECT_EQ(touch(0).width(), 1004);
    window.Form_MouseMove(2, 1, 100, 200); // onto its corner: 0 is a size
    EXPECT_EQ(touch(0).width(), 0);
    EXPECT_EQ(touch(0).height(), 0);
}

TEST_F(KeyboardWindowTest, TheSurfaceBringsUpTheEditorOnlyInConfigurationMode) {
    useMode();
    window.Form_MouseDown(1, 0, 10, 10);
    // In use mode neither a left press nor a right release on the surface brings up the editor.
    window.Form_MouseUp(2, 0, 10, 10);
    EXPECT_FALSE(editor.shown());
    configMode();
    editor.hide();
    // In configuration mode both a release with button 4 and a left press bring the editor up.
    window.Form_MouseUp(4, 0, 10, 10);
    EXPECT_TRUE(editor.shown());
    editor.hide();
    window.Form_MouseDown(1, 0, 10, 10);
    EXPECT_TRUE(editor.shown());
}

TEST_F(KeyboardWindowTest, TheUseModeTimerHoldsTheFixedPlaceAndTracksTheTarget) {
    useMode();
    // The keyboard window reports itself as window 99.
    window.hooks().windowId = [] { return WindowId{99}; };
    editor.controls().setValue("SW_WIN_FIX", 1);
    window.controls().setText("AFF_WIN_POSX", "1500");
    window.controls().setText("AFF_WIN_POSY", "WIN_POSY"); // not a number: 0
    window.placeChanged({3000, 3000, 10035, 5205});
    // With the place fixed, the timer moves the window to the position fields, 1500 and 0, and
    // takes window 8 in front as the new target.
    window.Timer1_Timer();
    EXPECT_EQ(window.place().left, 1500);
    EXPECT_EQ(window.place().top, 0);
    EXPECT_EQ(state.LAST_TARGET_HWND, 8u);
    windows.active = 99; // the keyboard window itself
    window.Timer1_Timer();
    // Neither the keyboard window itself nor window 0 becomes the target.
    EXPECT_EQ(state.LAST_TARGET_HWND, 8u);
    windows.active = 0;
    window.Timer1_Timer();
    EXPECT_EQ(state.LAST_TARGET_HWND, 8u);
    // Full screen wins over the fixed place.
    editor.controls().setValue("SW_FULL_SCREEN", 1);
    window.placeChanged({3000, 3000, 10035, 5205});
    window.Timer1_Timer();
    EXPECT_TRUE(window.maximized());
    // A maximized window keeps its left at 3000, away from the fixed 1500.
    EXPECT_EQ(window.place().left, 3000);
    configMode();
    windows.active = 7;
    window.Timer1_Timer();
    EXPECT_EQ(state.LAST_TARGET_HWND, 8u); // nothing in configuration mode
}

TEST_F(KeyboardWindowTest, RemovingKeysMovesTheSelectionToKey0First) {
    window.B_TOUCH_GotFocus(2);
    // Loading a layout that is missing leaves only key 0, so the selection of key 2 has to move to
    // key 0.
    window.B_LOAD_CFG("Nothing");
    EXPECT_EQ(window.controls().text("AFF_BIND"), "0");
    EXPECT_EQ(window.selectedKey(), 0);
    EXPECT_EQ(window.key(0)->number.text(), "0");
}

} // namespace
