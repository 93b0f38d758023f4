// The keyboard text while one of the program's own windows has the focus: it waits, in order
// ("{TX_KEYB[" text with the lines' text), and is typed once another window has the focus; the
// line's other outputs go at once; "TX KB:" is logged only for what is typed; the debug log says
// once that text waits and the top band's mark shows it; text that waited over 30 s is dropped
// with one debug line and the mark says so until the user looks. A line is typed into one
// window, whole: the rest of a text the target is not ready for goes only into the window its
// line began in, nothing else goes into that window meanwhile, and a begun line that is dropped
// is told with how much of it was typed.
#include "pipeline/keywords/ActionKeywords.h"
#include "platform/EventLoop.h"
#include "tests/support/PipelineFixture.h"

#include <functional>
#include <utility>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr const char* kWaiting = "Keys waiting: click the target window";
constexpr const char* kNotAnswering = "Keys waiting: the target window does not answer";

struct KeyboardQueueTest : PipelineFixture {
    KeyboardQueueTest() {
        registerActionKeywords(keywords);
        clock.setStep(0);
        controls.setValue("SW_OUTPUT", 1, 3);
    }
    // A line as a device sends it (the pipeline's whole road, target-window step included).
    void device(const std::string& line) { run(line, "COM"); }
    // What the keyboard typed, by either way.
    std::vector<std::string> typed() const {
        std::vector<std::string> all = keyboard.engine;
        all.insert(all.end(), keyboard.sender.begin(), keyboard.sender.end());
        return all;
    }
    // The timer's tick, as the running program's TIM_KB_WAIT gives it.
    void tick() {
        if (controls.get("TIM_KB_WAIT").interval() > 0)
            keyboardQueue.TIM_KB_WAIT_Timer();
    }
    const Control& mark() const { return controls.get("AFF_KB_WAITING"); }
    bool markShown() const { return mark().tag() == "1"; }
};

TEST_F(KeyboardQueueTest, TextWaitsWhileAnOwnWindowIsInFrontAndIsTypedInOrderOnceAnotherIs) {
    // Both ways of typing: the keystroke engine and the key sender.
    struct Case {
        int apiKb;
        const char* label;
    } cases[] = {{1, "TX KB:"}, {0, "TX KB VB:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        keyboard.engine.clear();
        keyboard.sender.clear();
        controls.get("LST_DEBUG").clear();
        controls.setValue("SW_API_KB", c.apiKb);
        keyboard.ownFront = true;
        device("111");
        device("222");
        tick();
        EXPECT_TRUE(typed().empty());
        EXPECT_TRUE(debugEntries(c.label).empty()) << "logged as typed, though it waits";
        EXPECT_EQ(debugEntries("KB waiting:").size(), 1u);
        EXPECT_TRUE(markShown());
        EXPECT_TRUE(mark().visible());
        EXPECT_EQ(mark().text(), kWaiting);
        EXPECT_GT(controls.get("TIM_KB_WAIT").interval(), 0);

        keyboard.ownFront = false;
        tick();
        EXPECT_EQ(typed(), (std::vector<std::string>{"111", "222"}));
        EXPECT_EQ(debugEntries(c.label), (std::vector<std::string>{"111", "222"}));
        EXPECT_FALSE(markShown());
        EXPECT_FALSE(mark().visible());
        EXPECT_EQ(controls.get("TIM_KB_WAIT").interval(), 0);
        EXPECT_EQ(keyboardQueue.waiting(), 0u);
    }
}

TEST_F(KeyboardQueueTest, KeystrokeKeywordTextKeepsItsPlaceAmongTheLinesText) {
    keyboard.ownFront = true;
    runConfig("{TX_KEYB[a]}b{TX_KEYB[c]}", "BUT");
    runConfig("d", "BUT");
    EXPECT_TRUE(keyboard.engine.empty());
    // A line while other text still waits queues behind it, even with another window in front.
    keyboard.ownFront = false;
    runConfig("{TX_KEYB[e]}f", "BUT");
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"a", "c", "b", "d", "e", "f"}));
}

TEST_F(KeyboardQueueTest, TheLinesOtherOutputsGoAtOnce) {
    controls.setValue("SW_OUTPUT", 1, 1); // file
    controls.setValue("SW_OUTPUT", 1, 2); // TCP
    channels.tcpState = 7;
    keyboard.ownFront = true;
    device("abc");
    EXPECT_EQ(controls.get("TIM_FILE_OUT").tag(), "abc");
    EXPECT_EQ(channels.tcp, (std::vector<std::string>{"abc"}));
    EXPECT_TRUE(typed().empty());
}

TEST_F(KeyboardQueueTest, TheTargetWindowStepRunsFirst) {
    // Activating the target window takes the focus from the program's window: nothing waits.
    struct ActivatingWindows : TargetWindows {
        RecordingKeyboardOutput* keyboard = nullptr;
        Activation activateByTitle(const std::string& title) override {
            const Activation found = TargetWindows::activateByTitle(title);
            if (found)
                keyboard->ownFront = false;
            return found;
        }
    } desktop;
    desktop.keyboard = &keyboard;
    desktop.titles = {"Notepad"};
    services.windows = &desktop;
    controls.setText("INP_TARGET_WIN", "Notepad");
    clock.setStep(0.01);
    keyboard.ownFront = true;
    device("xyz");
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"xyz"}));
    EXPECT_TRUE(debugEntries("KB waiting:").empty());
    EXPECT_FALSE(markShown());
}

TEST_F(KeyboardQueueTest, TextThatWaitedOver30SecondsIsDroppedAndTheMarkSaysSoUntilTheUserLooks) {
    keyboard.ownFront = true;
    runConfig("{TX_KEYB[k]}one", "BUT");
    clock.advance(10);
    runConfig("two", "BUT");
    clock.advance(20.5); // the first line has waited 30.5 s, the second 20.5 s
    tick();
    EXPECT_EQ(keyboardQueue.waiting(), 1u);
    EXPECT_EQ(debugEntries("KB dropped:").size(), 1u);
    EXPECT_EQ(mark().text(), std::string(kWaiting) + "; 1 line dropped") << "text still waits";
    clock.advance(10);
    tick();
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
    const std::vector<std::string> dropped = debugEntries("KB dropped:");
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_NE(dropped[0].find("1 line "), std::string::npos) << dropped[0];
    EXPECT_EQ(controls.get("TIM_KB_WAIT").interval(), 0);
    EXPECT_TRUE(markShown());
    // "30 s" is kept on one line, however the mark wraps.
    EXPECT_EQ(mark().text(), "Keys dropped: 2 lines waited over 30\xA0s");
    // Another window in front later: what was dropped is not typed.
    keyboard.ownFront = false;
    tick();
    EXPECT_TRUE(keyboard.engine.empty());
    EXPECT_TRUE(debugEntries("TX KB:").empty());
    EXPECT_TRUE(markShown());
    // The next line is typed; the mark stays until the user has looked at it.
    runConfig("three", "BUT");
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"three"}));
    EXPECT_TRUE(markShown());
    keyboardQueue.seen();
    EXPECT_FALSE(markShown());
    EXPECT_FALSE(mark().visible());
}

TEST_F(KeyboardQueueTest, NothingElseIsTypedIntoAWindowWhileALineBegunThereWaitsWhateverDeviceItCameFrom) {
    // The first line's call leaves a rest: the target does not answer.
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(true, 300));
    keyboard.mayGo = false;
    keyboard.silent = true;
    device("first");
    EXPECT_EQ(keyboardQueue.waiting(), 1u);
    EXPECT_TRUE(markShown());
    EXPECT_EQ(mark().text(), kNotAnswering);
    EXPECT_GT(controls.get("TIM_KB_WAIT").interval(), 0);
    EXPECT_TRUE(keyboardQueue.holdsBack("COM")) << "the port is read no further meanwhile";
    EXPECT_FALSE(keyboardQueue.holdsBack("TCP"));
    // Neither the same device's next line nor another device's goes into the window meanwhile.
    device("second");
    run("scan", "TCP");
    tick();
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(keyboard.restsTyped.empty());
    // The target answers: the rest goes, then the lines behind it, in the order they came.
    keyboard.mayGo = true;
    keyboard.silent = false;
    tick();
    ASSERT_EQ(keyboard.restsTyped.size(), 1u);
    EXPECT_EQ(keyboard.restsTyped[0]->typed, 300);
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"first", "second", "scan"}));
    // The rest is logged as it goes on, with how much of its line was typed before.
    EXPECT_EQ(debugEntries("TX KB:"),
              (std::vector<std::string>{"first", "rest after 300 characters of: first", "second", "scan"}));
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
    EXPECT_FALSE(keyboardQueue.holdsBack("COM"));
    EXPECT_FALSE(markShown());
    EXPECT_EQ(controls.get("TIM_KB_WAIT").interval(), 0);
}

TEST_F(KeyboardQueueTest, ARestGoesOnlyIntoTheWindowItsLineBeganInAndLinesNotBegunGoWhereTheFocusIs) {
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, 104));
    keyboard.mayGo = false;
    device("long line");
    // The person clicks another program's window: the rest waits, a new scan goes there whole.
    keyboard.focused = 2;
    keyboard.mayGo = true;
    run("scan", "TCP");
    tick();
    EXPECT_TRUE(keyboard.restsTyped.empty());
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"long line", "scan"}));
    EXPECT_EQ(mark().text(), kWaiting);
    EXPECT_FALSE(keyboardQueue.holdsBack("COM")) << "the port's next lines may go to the focused window";
    // Back in the first window: the rest goes on there, then the next line.
    device("next");
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"long line", "scan", "next"}));
    keyboard.focused = 1;
    run("later", "TCP");
    tick();
    ASSERT_EQ(keyboard.restsTyped.size(), 1u);
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"long line", "scan", "next", "later"}));
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
    EXPECT_FALSE(markShown());
    // A line begun in a window that is then closed is cut: the mark says how far it got.
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, 57));
    keyboard.mayGo = false;
    device("cut line");
    keyboard.gone.insert(1);
    keyboard.focused = 2;
    tick();
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
    EXPECT_EQ(mark().text(), "Keys dropped: 1 line cut after 57 characters");
}

TEST_F(KeyboardQueueTest, ABegunLineWaitsForItsWindowHoweverLongAndIsCutOnlyByAnotherWindowsThirtySecondsOrItsClosing) {
    struct Case {
        const char* name;
        bool closed; // the window is closed, else another program's window keeps the focus
        const char* said;
    } cases[] = {{"focus elsewhere", false, "1 line cut after 412 characters: another window had the focus for 30 s"},
                 {"window closed", true, "1 line cut after 412 characters: its window was closed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.get("LST_DEBUG").clear();
        keyboardQueue.seen();
        keyboard.engine.clear();
        keyboard.focused = 1;
        keyboard.gone.clear();
        keyboard.ownFront = true;
        device("long line");
        clock.advance(20);
        // Typed 20 s after it came; the target stops answering after 412 characters.
        keyboard.ownFront = false;
        keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(true, 412));
        keyboard.mayGo = false;
        keyboard.silent = true;
        tick();
        device("behind");
        // Its window keeps the focus: the rest waits however long; the line behind it waits too,
        // and is dropped by its own 30 s.
        for (int k = 0; k < 6; ++k) {
            clock.advance(10);
            tick();
        }
        EXPECT_EQ(keyboardQueue.waiting(), 1u);
        EXPECT_EQ(mark().text(), std::string(kNotAnswering) + "; 1 line dropped");
        if (c.closed) {
            keyboard.gone.insert(1);
            keyboard.focused = 0;
            tick();
        } else {
            // Another program's window 25 s, the program's own window 10 s (not counted), then
            // the other window again.
            keyboard.focused = 2;
            tick();
            clock.advance(25);
            tick();
            keyboard.ownFront = true;
            tick();
            clock.advance(10);
            tick();
            EXPECT_EQ(keyboardQueue.waiting(), 1u) << "the program's own window counted";
            keyboard.ownFront = false;
            tick();
            clock.advance(6);
            tick();
        }
        EXPECT_EQ(keyboardQueue.waiting(), 0u);
        const std::vector<std::string> dropped = debugEntries("KB dropped:");
        ASSERT_EQ(dropped.size(), 2u);
        EXPECT_EQ(dropped[1], c.said);
        EXPECT_EQ(mark().text(), "Keys dropped: 2 lines (1 cut)");
        EXPECT_TRUE(keyboard.restsTyped.empty());
        EXPECT_EQ(keyboard.engine, std::vector<std::string>{"long line"});
    }
}

TEST_F(KeyboardQueueTest, ARestFromBeforeAQuestionWaitsUntilItIsClosedAndLinesAfterItMayAnswerIt) {
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, 45, 100));
    keyboard.mayGo = false;
    device("serial text");
    device("serial next");
    // A rule asks a question: its prompt (window 3) takes the focus; the keycode's gap passes.
    state.INPUT_BOX_CALLS.push_back(7);
    keyboard.focused = 3;
    keyboard.prompt = true;
    keyboard.mayGo = true;
    tick();
    run("L4711", "TCP");
    tick();
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"serial text", "L4711"})) << "only the answer goes";
    EXPECT_TRUE(keyboard.restsTyped.empty());
    // Back in the target while the question is still open (the person clicked it): still held.
    keyboard.focused = 1;
    keyboard.prompt = false;
    tick();
    EXPECT_TRUE(keyboard.restsTyped.empty());
    // The question is closed: the rest goes on, then the line behind it.
    state.INPUT_BOX_CALLS.clear();
    tick();
    EXPECT_EQ(keyboard.restsTyped.size(), 1u);
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"serial text", "L4711", "serial next"}));
}

TEST_F(KeyboardQueueTest, TheTimerWaitsForTheEarliestTimeAHeldRestMayGoAndTicksAtOnceWhenTheTargetAnswers) {
    // Two begun lines, in two windows, each held for a keycode's gap.
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, 10, 400));
    keyboard.mayGo = false;
    device("in window 1");
    keyboard.focused = 2;
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, 10, 120));
    run("in window 2", "TCP");
    EXPECT_EQ(controls.get("TIM_KB_WAIT").interval(), 120);
    clock.advance(0.1);
    tick();
    EXPECT_EQ(controls.get("TIM_KB_WAIT").interval(), 20);
    // The time has passed, the rest still may not go: the tick, never a spin at 1 ms.
    clock.advance(0.05);
    tick();
    EXPECT_EQ(controls.get("TIM_KB_WAIT").interval(), KeyboardQueue::kTickMs);
    // The output tells that the held keys may go (the target answered): the timer fires at once.
    ASSERT_TRUE(keyboard.ready);
    keyboard.ready();
    EXPECT_EQ(controls.get("TIM_KB_WAIT").interval(), 1);
}

TEST_F(KeyboardQueueTest, TheProgramsEndTellsEveryBegunLineWithHowMuchOfItWasTyped) {
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(true, 57));
    keyboard.mayGo = false;
    device("cut line");
    testing::internal::CaptureStderr();
    keyboardQueue.programEnds();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("1 line cut after 57 characters: the program ends"), std::string::npos) << err;
    EXPECT_EQ(debugEntries("KB dropped:"),
              std::vector<std::string>{"1 line cut after 57 characters: the program ends"});
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
}

TEST_F(KeyboardQueueTest, ARestHeldForAKeycodesGapShowsNoMarkAndIsTriedAgainWhenTheGapHasPassed) {
    keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, 19, 120));
    keyboard.mayGo = false;
    device("first");
    EXPECT_EQ(keyboardQueue.waiting(), 1u);
    EXPECT_FALSE(markShown());
    EXPECT_EQ(controls.get("TIM_KB_WAIT").interval(), 120);
    keyboard.mayGo = true;
    tick();
    EXPECT_EQ(keyboard.restsTyped.size(), 1u);
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
}

TEST_F(KeyboardQueueTest, ALineIsDroppedByItsOwnAgeAndTheCountNamesTheLinesDropped) {
    // Lines that are not routed to the keyboard, whose rules type with "{TX_KEYB[".
    struct Case {
        const char* name;
        int keyboardOutput;
        const char* source;
    } cases[] = {{"keyboard output off", 0, "BUT"}, {"lines from the key capture", 1, "KB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard.engine.clear();
        controls.get("LST_DEBUG").clear();
        controls.setValue("SW_OUTPUT", c.keyboardOutput, 3);
        keyboard.ownFront = true;
        runConfig("{TX_KEYB[one]}", c.source);
        clock.advance(25);
        runConfig("{TX_KEYB[two]}", c.source);
        clock.advance(6); // "one" has waited 31 s, "two" 6 s
        tick();
        EXPECT_EQ(keyboardQueue.waiting(), 1u) << "a text that waited 6 s went with one that waited 31 s";
        const std::vector<std::string> dropped = debugEntries("KB dropped:");
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_NE(dropped[0].find("1 line "), std::string::npos) << dropped[0];
        keyboard.ownFront = false;
        tick();
        EXPECT_EQ(keyboard.engine, std::vector<std::string>{"two"});
    }
}

TEST_F(KeyboardQueueTest, ALineTakenWhileAnotherCallYieldsHasAnAgeOfItsOwn) {
    // The outer line queues its "{TX_KEYB[" text, then yields 20 s later, where a device line
    // runs a whole call; the outer line's own text comes after it.
    addKeyword("{LATER}", [this](KeywordCall& k) {
        clock.advance(20);
        setYieldHook([this] {
            setYieldHook({});
            device("nested");
        });
        k.yield();
        k.replace("");
    });
    keyboard.ownFront = true;
    runConfig("{TX_KEYB[a]}{LATER}b", "BUT");
    EXPECT_EQ(keyboardQueue.waiting(), 3u);
    clock.advance(11); // the outer line has waited 31 s, the nested one 11 s
    tick();
    EXPECT_EQ(keyboardQueue.waiting(), 1u);
    const std::vector<std::string> dropped = debugEntries("KB dropped:");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NE(dropped[0].find("1 line "), std::string::npos) << dropped[0];
    keyboard.ownFront = false;
    tick();
    EXPECT_EQ(keyboard.engine, std::vector<std::string>{"nested"});
}

TEST_F(KeyboardQueueTest, TheUpperCaseOptionAppliesWhenTheTextIsTyped) {
    controls.setValue("SW_API_KB", 0);
    controls.setValue("SW_UPPER", 1);
    keyboard.ownFront = true;
    device("ab\xE9");
    EXPECT_TRUE(keyboard.events.empty());
    keyboard.ownFront = false;
    tick();
    EXPECT_EQ(keyboard.events, (std::vector<std::array<int, 3>>{{16, 0, 2}}));
    EXPECT_EQ(keyboard.sender, std::vector<std::string>{"AB\xC9"});
    EXPECT_EQ(debugEntries("TX KB VB:"), std::vector<std::string>{"ab\xE9"});
}

TEST_F(KeyboardQueueTest, ALineArrivingWhileTextIsTypedIsTypedAfterIt) {
    // The typing yields to the event loop, where a device line comes in.
    struct YieldingKeyboard : RecordingKeyboardOutput {
        std::function<void()> duringFirst;
        void API_SEND_KEYS(std::string& line) override {
            if (auto during = std::exchange(duringFirst, nullptr))
                during();
            RecordingKeyboardOutput::API_SEND_KEYS(line);
        }
    } yielding;
    services.keyboard = &yielding;
    yielding.duringFirst = [&] { device("second"); };
    device("first");
    EXPECT_EQ(yielding.engine, (std::vector<std::string>{"first", "second"}));
}

} // namespace
