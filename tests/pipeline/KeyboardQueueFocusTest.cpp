// Where the keyboard queue types: the one focus the keys follow, asked once per drain. No window
// of another program with the focus means the text waits (the mark asks for a click); each typing
// call names the window chosen, and a batch that finds the focus moved hands its rest back; after
// the program's dialogs close, text waits until the focus has stayed on one window; a line that
// may answer a question waits for its prompt; a begun line goes with its window's destruction,
// told, whatever window later gets the same id. A line whose window was activated for it goes only
// into that window, activated again, or waits for it, named.
#include "pipeline/keywords/ActionKeywords.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/PipelineFixture.h"

#include <utility>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr const char* kWaiting = "Keys waiting: click the target window";

struct KeyboardQueueFocusTest : PipelineFixture {
    KeyboardQueueFocusTest() {
        clock.setStep(0);
        controls.setValue("SW_OUTPUT", 1, 3);
    }
    void device(const std::string& line, const std::string& from = "COM") { run(line, from); }
    void tick() {
        if (controls.get("TIM_KB_WAIT").interval() > 0)
            keyboardQueue.TIM_KB_WAIT_Timer();
    }
    int interval() const { return controls.get("TIM_KB_WAIT").interval(); }
    const Control& mark() const { return controls.get("AFF_KB_WAITING"); }
    bool markShown() const { return mark().tag() == "1"; }
};

TEST_F(KeyboardQueueFocusTest, WithNoWindowOfAnotherProgramFocusedALineWaitsAndGoesWholeToTheNextOne) {
    struct Case {
        const char* name;
        std::uint64_t focused;
        bool own;
        const char* said;
    } cases[] = {{"no window", 0, false, "no window of another program has the focus"},
                 {"the program's own window", 5, true, "own window in front"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.get("LST_DEBUG").clear();
        keyboard.engine.clear();
        keyboard.into.clear();
        keyboard.focused = c.focused;
        keyboard.ownFront = c.own;
        device("4006381330123");
        tick();
        EXPECT_TRUE(keyboard.engine.empty());
        EXPECT_EQ(mark().text(), kWaiting);
        EXPECT_TRUE(keyboardQueue.waitsForClick());
        EXPECT_EQ(debugEntries("KB waiting:"), std::vector<std::string>{c.said});
        // Three seconds later a new target has the focus: the scan goes there, whole.
        clock.advance(3);
        keyboard.focused = 7;
        keyboard.ownFront = false;
        tick();
        EXPECT_EQ(keyboard.engine, std::vector<std::string>{"4006381330123"});
        EXPECT_EQ(keyboard.into, std::vector<std::uint64_t>{7});
        EXPECT_FALSE(markShown());
    }
}

TEST_F(KeyboardQueueFocusTest, TheFocusIsAskedOncePerDrainAndEachTypingCallNamesTheWindowChosen) {
    keyboard.ownFront = true;
    device("one");
    device("two", "TCP");
    device("three", "USB");
    keyboard.ownFront = false;
    keyboard.focused = 3;
    const int before = keyboard.focusAsked;
    tick();
    EXPECT_EQ(keyboard.focusAsked - before, 1);
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(keyboard.into, (std::vector<std::uint64_t>{3, 3, 3}));
}

// The output's check before a batch found the focus on another window: the call hands its rest
// back with no retry time. The focus is asked again at once; a line of which nothing was typed has
// not begun and goes whole to the window that has the focus now; one that had begun waits for its
// own window.
TEST_F(KeyboardQueueFocusTest, ABatchThatFindsTheFocusMovedHandsItsRestBackAndTheFocusIsAskedAgain) {
    struct Case {
        const char* name;
        int typed;
        std::vector<std::uint64_t> into; // the windows the calls were for
        bool waits;                      // the rest waits for its window
    } cases[] = {{"nothing typed yet", 0, {1, 2}, false}, {"begun in window 1", 40, {1}, true}};
    // The person clicks window 2 as the line is typed into window 1.
    struct MovingKeyboard : RecordingKeyboardOutput {
        void API_SEND_KEYS(std::string& line) override {
            RecordingKeyboardOutput::API_SEND_KEYS(line);
            focused = 2;
        }
    } moving;
    services.keyboard = &moving;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moving.focused = 1;
        moving.into.clear();
        moving.restsTyped.clear();
        moving.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, c.typed, 0));
        device("a long line");
        // Asked again at the call's end: the rest went where the focus is now, or waits.
        EXPECT_EQ(moving.into, c.into);
        if (c.waits) {
            EXPECT_EQ(mark().text(), kWaiting);
            moving.focused = 1;
            tick();
            EXPECT_EQ(moving.into, (std::vector<std::uint64_t>{1, 1}));
        }
        EXPECT_EQ(moving.restsTyped.size(), 1u);
        EXPECT_EQ(keyboardQueue.waiting(), 0u);
    }
}

// After the program's dialogs closed, waiting text goes on only once the focus has stayed on the
// same window of another program for 300 ms, asked at the start and at the end; a window passed
// through meanwhile starts the time again. A button's line brings its window back itself and
// does not wait.
TEST_F(KeyboardQueueFocusTest, AfterTheProgramsDialogsCloseTextWaitsForTheFocusToStayOnOneWindow) {
    keyboard.ownFront = true; // the password editor's question
    device("4006381330123");
    keyboard.ownFront = false;
    keyboard.dialogsClosed = 1;
    keyboard.focused = 4; // the window manager passes the focus through the target...
    tick();
    EXPECT_TRUE(keyboard.engine.empty());
    clock.advance(0.05);
    keyboard.focused = 0; // ...no window...
    tick();
    keyboard.focused = 4; // ...and the target again
    clock.advance(0.1);
    tick();
    clock.advance(0.25);
    tick();
    EXPECT_TRUE(keyboard.engine.empty()) << "typed before the focus had stayed 300 ms";
    clock.advance(0.06);
    tick();
    EXPECT_EQ(keyboard.engine, std::vector<std::string>{"4006381330123"});
    // Settled: the next line goes at once.
    device("next");
    EXPECT_EQ(keyboard.engine.back(), "next");
    // A button press right after a dialog closed does not wait.
    keyboard.dialogsClosed = 2;
    run("pressed", "BUT");
    EXPECT_EQ(keyboard.engine.back(), "pressed");
}

// A line that came after a question opened may answer it: it waits for the prompt to have the
// focus, at most a second, and goes there; the line that asked waits until the question closes.
TEST_F(KeyboardQueueFocusTest, ALineThatMayAnswerAQuestionWaitsForItsPromptToHaveTheFocus) {
    state.INPUT_BOX_CALLS.push_back(1);
    device("L4711", "TCP");
    EXPECT_TRUE(keyboard.engine.empty()) << "typed into the target before the prompt had the focus";
    clock.advance(0.2);
    keyboard.focused = 9;
    keyboard.prompt = true;
    tick();
    EXPECT_EQ(keyboard.engine, std::vector<std::string>{"L4711"});
    EXPECT_EQ(keyboard.into, std::vector<std::uint64_t>{9});
    // A later line while the prompt never gets the focus: after the second it is a line like any.
    keyboard.focused = 1;
    keyboard.prompt = false;
    device("NEXT", "TCP");
    clock.advance(0.5);
    tick();
    EXPECT_EQ(keyboard.engine.size(), 1u);
    clock.advance(0.6);
    tick();
    EXPECT_EQ(keyboard.engine.back(), "NEXT");
}

// The window a line began in is destroyed: the output tells it at once, and the line is dropped
// and told, even though a new window has been given the same id by the time the queue looks.
TEST_F(KeyboardQueueFocusTest, ABegunLineGoesWithItsWindowsDestructionNotIntoANewWindowWithItsId) {
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(true, 135));
    keyboard.mayGo = false;
    device(std::string(1000, 'q'));
    EXPECT_EQ(keyboard.watched, std::vector<std::uint64_t>{1}) << "the window a line began in is watched";
    ASSERT_TRUE(keyboard.windowGone);
    keyboard.windowGone(1);
    EXPECT_EQ(interval(), 1);
    // A new window with the same id has the focus and answers.
    keyboard.mayGo = true;
    tick();
    EXPECT_TRUE(keyboard.restsTyped.empty()) << "the rest went into a new window with the old one's id";
    EXPECT_EQ(debugEntries("KB dropped:"),
              std::vector<std::string>{"1 line cut after 135 characters: its window was closed"});
    EXPECT_EQ(mark().text(), "Keys dropped: 1 line cut after 135 characters");
    // The next line goes into the new window, whole.
    device("scan");
    EXPECT_EQ(keyboard.engine.back(), "scan");
}

// A begun line dropped by the 30 s rule lets go of its window's claims on borrowed keycodes.
TEST_F(KeyboardQueueFocusTest, ABegunLineDroppedByThe30SecondRuleReleasesItsWindow) {
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(true, 20));
    keyboard.mayGo = false;
    device("a line for window 1");
    keyboard.focused = 2;
    tick();
    clock.advance(31);
    tick();
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
    EXPECT_EQ(keyboard.released, std::vector<std::uint64_t>{1});
}

// The rest is asked about for the window its line began in, not the one that has the focus.
TEST_F(KeyboardQueueFocusTest, HeldKeysAreAskedAboutForTheWindowTheirLineBeganIn) {
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, 20, 50));
    keyboard.mayGo = false;
    device("a line for window 1");
    keyboard.focused = 2;
    device("other", "TCP");
    keyboard.focused = 1;
    clock.advance(0.06);
    keyboard.askedMayGo.clear();
    tick();
    EXPECT_EQ(keyboard.askedMayGo, std::vector<std::uint64_t>{1});
}

// The mark says what a begun line's rest waits for in its own window: nothing for a keycode's gap
// (it goes within a second), a target that does not answer, or a key another window still holds
// (not "the target does not answer" about a window that answers).
TEST_F(KeyboardQueueFocusTest, TheMarkSaysWhatARestWaitsFor) {
    struct Case {
        const char* name;
        HeldFor heldFor;
        bool silent;
        const char* mark;
    } cases[] = {{"a keycode's gap", HeldFor::Gap, false, ""},
                 {"a target that does not answer", HeldFor::SilentTarget, true,
                  "Keys waiting: the target window does not answer"},
                 {"a key another window holds", HeldFor::PinnedByOther, false,
                  "Keys waiting: another window still holds a key"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rest = RecordingKeyboardOutput::rest(c.silent, 10, 1000);
        rest->heldFor = c.heldFor;
        keyboard.restsToLeave.push_back(rest);
        keyboard.mayGo = false;
        keyboard.silent = c.silent;
        keyboard.reason = c.heldFor;
        device("a line");
        EXPECT_EQ(mark().text(), c.mark);
        // Asked again a tick later: still what the output says it waits for.
        clock.advance(0.2);
        tick();
        EXPECT_EQ(mark().text(), c.mark);
        EXPECT_FALSE(keyboardQueue.waitsForClick());
        keyboard.mayGo = true;
        keyboard.silent = false;
        keyboard.reason = HeldFor::Gap;
        clock.advance(1.1);
        tick();
        EXPECT_EQ(keyboardQueue.waiting(), 0u);
    }
}

// A line held back for a key another window holds, whether at its first key (not begun) or
// after 10 keys: the mark says so at once; the queue's own 30 s clock does not drop it (the output
// bounds the claim: it goes once that window has not answered for 30 s, which may come later than
// 30 s after the hold), nor the scan behind it; it is typed once the claim goes, then the scan.
TEST_F(KeyboardQueueFocusTest, ALineHeldForAKeyAnotherWindowHoldsShowsItAtOnceAndIsTypedWhenTheClaimGoes) {
    struct Case {
        const char* name;
        int typed;
    } cases[] = {{"held at its first key", 0}, {"held after 10 keys", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.get("LST_DEBUG").clear();
        keyboard.engine.clear();
        keyboard.restsTyped.clear();
        keyboard.heldDropped.clear();
        auto rest = RecordingKeyboardOutput::rest(false, c.typed);
        rest->heldFor = HeldFor::PinnedByOther;
        keyboard.restsToLeave.push_back(rest);
        keyboard.mayGo = false;
        keyboard.reason = HeldFor::PinnedByOther;
        device("a line for window 1");
        EXPECT_EQ(mark().text(), KeyboardQueue::kPinnedMark);
        device("4006381330001", "TCP");
        // The claim's bound comes 33 s after the hold: the queue asks at each tick meanwhile.
        for (int t = 0; t < 165; ++t) {
            clock.advance(0.2);
            tick();
        }
        EXPECT_EQ(keyboardQueue.waiting(), 2u);
        EXPECT_EQ(mark().text(), KeyboardQueue::kPinnedMark);
        EXPECT_TRUE(debugEntries("KB dropped:").empty());
        keyboard.mayGo = true;
        keyboard.reason = HeldFor::Gap;
        clock.advance(0.2);
        tick();
        EXPECT_EQ(keyboardQueue.waiting(), 0u);
        ASSERT_EQ(keyboard.restsTyped.size(), 1u);
        EXPECT_EQ(keyboard.restsTyped.front(), rest);
        EXPECT_EQ(keyboard.engine.back(), "4006381330001");
        EXPECT_TRUE(debugEntries("KB dropped:").empty());
        EXPECT_TRUE(keyboard.heldDropped.empty());
        EXPECT_FALSE(markShown());
    }
}

// A line held at its first key for another reason (its target's answer) that the queue's clock
// drops: the output lets go of what it held back for it in the same drain.
TEST_F(KeyboardQueueFocusTest, ALineHeldAtItsFirstKeyThatTheQueueDropsLetsGoOfItsHold) {
    auto rest = RecordingKeyboardOutput::rest(false, 0);
    rest->heldFor = HeldFor::Answer;
    keyboard.restsToLeave.push_back(rest);
    keyboard.mayGo = false;
    keyboard.reason = HeldFor::Answer;
    keyboard.focused = 4;
    device("a line");
    EXPECT_FALSE(markShown()) << "an answer on its way shows nothing";
    clock.advance(29);
    tick();
    EXPECT_TRUE(keyboard.heldDropped.empty());
    clock.advance(2);
    tick();
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
    EXPECT_EQ(debugEntries("KB dropped:"), std::vector<std::string>{"1 line waited over 30 s: not typed"});
    EXPECT_EQ(keyboard.heldDropped, std::vector<std::uint64_t>{4});
}

// A line held at its first key in one window and dropped by the queue's clock once another
// program's window has the focus: what the output held back is let go for the window it was held
// for, not for the window focused now.
TEST_F(KeyboardQueueFocusTest, ALineHeldAtItsFirstKeyDroppedWhileAnotherWindowHasTheFocusLetsGoOfItsOwnWindowsHold) {
    // The person clicks the program's own window as the line's first key is held back.
    struct ClickedAway : RecordingKeyboardOutput {
        void API_SEND_KEYS(std::string& line) override {
            RecordingKeyboardOutput::API_SEND_KEYS(line);
            ownFront = true;
        }
    } clicked;
    services.keyboard = &clicked;
    auto rest = RecordingKeyboardOutput::rest(false, 0);
    rest->heldFor = HeldFor::Answer;
    clicked.restsToLeave.push_back(rest);
    clicked.mayGo = false;
    clicked.reason = HeldFor::Answer;
    clicked.focused = 4;
    device("a line");
    tick();
    // 31 s later another program's window has the focus.
    clock.advance(31);
    clicked.ownFront = false;
    clicked.focused = 5;
    tick();
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
    EXPECT_EQ(debugEntries("KB dropped:"), std::vector<std::string>{"1 line waited over 30 s: not typed"});
    EXPECT_EQ(clicked.heldDropped, std::vector<std::uint64_t>{4});
}

// Between the activation of a line's window (the target-window step, "{APP[") and the queue's turn,
// another program activates its own window (another instance of the program, its own till). The
// line goes only into its window: activated again, at most kReactivations times in a row, or
// waiting for it with the mark naming it, and dropped and told by the 30 s rule; never into the
// window that has the focus. So too with "Sent data only in this window" where the window found did
// not come to the front in time. A title that finds no window leaves the line to the focus.
TEST_F(KeyboardQueueFocusTest, ALineForAnActivatedWindowGoesOnlyIntoItWhenAnotherTookTheFocusBeforeItsTurn) {
    struct OtherInstance : FakeWindowSystem {
        RecordingKeyboardOutput* keyboard = nullptr;
        bool comesBack = true; // an activation again brings the window back
        bool late = false;     // the activation by title is not done in time
        int again = 0;         // activations by the window's id (the queue's)
        Activation activateByTitle(const std::string& title) override {
            Activation activated = FakeWindowSystem::activateByTitle(title);
            activated.active = activated.active && !late;
            again = 0;
            keyboard->focused = active = 2; // the other instance activates its till
            return activated;
        }
        bool activate(WindowId w) override {
            ++again;
            if (comesBack)
                keyboard->focused = w;
            return comesBack && FakeWindowSystem::activate(w);
        }
    } desk;
    desk.keyboard = &keyboard;
    desk.addWindow(1, "Till One");
    desk.addWindow(2, "Till Two");
    services.windows = &desk;
    registerActionKeywords(keywords);
    clock.setStep(0.01);
    struct Case {
        const char* name;
        const char* line;   // a rule's text, as the device's line becomes
        const char* target; // INP_TARGET_WIN
        bool comesBack;
        bool late = false; // "Sent data only in this window", the window late to the front
    } cases[] = {{"the target window, activated again", "4006381330123", "Till One", true},
                 {"the target window, which does not come back", "4006381330123", "Till One", false},
                 {"{APP[, activated again", "{APP[Till One]}4006381330123", "", true},
                 {"{APP[, which does not come back", "{APP[Till One]}4006381330123", "", false},
                 {"target only, the window late to the front", "4006381330123", "Till One", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.get("LST_DEBUG").clear();
        keyboard.engine.clear();
        keyboard.into.clear();
        keyboardQueue.seen();
        controls.setText("INP_TARGET_WIN", c.target);
        desk.comesBack = c.comesBack;
        desk.late = c.late;
        controls.setValue("SW_TARGET_ONLY", c.late ? 1 : 0);
        runConfig(c.line, "COM");
        if (c.comesBack) {
            EXPECT_EQ(keyboard.engine, std::vector<std::string>{"4006381330123"});
            EXPECT_EQ(keyboard.into, std::vector<std::uint64_t>{1});
            EXPECT_EQ(desk.again, 1);
            continue;
        }
        for (int k = 0; k < 10; ++k) {
            clock.advance(KeyboardQueue::kReactivateGapMs / 1000.0);
            tick();
        }
        EXPECT_EQ(desk.again, KeyboardQueue::kReactivations);
        EXPECT_TRUE(keyboard.engine.empty());
        EXPECT_TRUE(keyboard.into.empty());
        EXPECT_EQ(mark().text(), "Keys waiting: click the window \"Till One\"");
        EXPECT_EQ(debugEntries("KB waiting:"),
                  std::vector<std::string>{"for the window \"Till One\", which does not have the focus"});
        clock.advance(31);
        tick();
        EXPECT_EQ(keyboardQueue.waiting(), 0u);
        EXPECT_EQ(debugEntries("KB dropped:"),
                  std::vector<std::string>{"1 line waited over 30 s for the window \"Till One\": not typed"});
        EXPECT_TRUE(keyboard.into.empty()) << "typed into the window that has the focus";
        // A title that finds no window: the line goes where the focus is.
        controls.setText("INP_TARGET_WIN", "Till Three");
        device("next");
        EXPECT_EQ(keyboard.into, std::vector<std::uint64_t>{2});
        EXPECT_EQ(keyboard.engine, std::vector<std::string>{"next"});
    }
}

} // namespace
