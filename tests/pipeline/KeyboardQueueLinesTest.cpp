// The keyboard queue's lines are the pipeline's calls: a line that has begun in a window stays so
// until its call ends, whatever comes meanwhile; every call gets one report (typed, dropped and
// told, or handed back untyped at the end); a stop in the middle of a typing call is told with
// the number of characters typed; the lines dropped at the end are counted in the same message.
#include "pipeline/keywords/ActionKeywords.h"
#include "platform/EventLoop.h"
#include "tests/support/PipelineFixture.h"

#include <functional>
#include <map>
#include <utility>

using namespace corvane;
using namespace corvane::test;

namespace {

using Outcome = KeyboardQueue::LineDone::Outcome;

struct KeyboardQueueLinesTest : PipelineFixture {
    using PipelineFixture::clock;
    using PipelineFixture::controls;
    using PipelineFixture::debugEntries;
    using PipelineFixture::keyboard;
    using PipelineFixture::keyboardQueue;
    using PipelineFixture::run;
    using PipelineFixture::services;
    KeyboardQueueLinesTest() {
        registerActionKeywords(keywords);
        clock.setStep(0);
        controls.setValue("SW_OUTPUT", 1, 3);
        keyboardQueue.addLineReport([this](const KeyboardQueue::LineDone& done) { reports.push_back(done); });
    }
    void tick() {
        if (controls.get("TIM_KB_WAIT").interval() > 0)
            keyboardQueue.TIM_KB_WAIT_Timer();
    }
    // The report of the line with that text's call: found by the order of the calls.
    std::vector<KeyboardQueue::LineDone> reports;
    std::string outcomes() const {
        std::string out;
        for (const auto& r : reports) {
            out += r.from + ":";
            out += r.outcome == Outcome::Typed ? "typed" : r.outcome == Outcome::Dropped ? "dropped" : "not typed";
            out += "(" + std::to_string(r.typed) + ") ";
        }
        return out;
    }
};

// A fresh queue and pipeline for one case of a table.
struct Scene : KeyboardQueueLinesTest {
    void TestBody() override {}
};

// A rule's "{TX_KEYB[" text is typed, the call then yields (another device's scan arrives and
// runs a whole call), then the line's own text comes: the scan waits for the line that began in
// the window, and the target gets the line whole, then the scan.
TEST_F(KeyboardQueueLinesTest, ALineBegunInAWindowIsTypedWholeBeforeALineThatCameDuringItsCall) {
    addKeyword("{ELSEWHERE}", [this](KeywordCall& k) {
        setYieldHook([this] {
            setYieldHook({});
            run("SCAN", "TCP");
        });
        k.yield();
        k.replace("");
    });
    runConfig("{TX_KEYB[first-]}{ELSEWHERE}second", "COM");
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"first-", "second", "SCAN"}));
    EXPECT_EQ(keyboardQueue.waiting(), 0u);
    // The scan's call ended first; it is reported once it has been typed.
    EXPECT_EQ(outcomes(), "COM:typed(12) TCP:typed(4) ");
}

// A line begun in a window stays begun there until its call ends, also while its call waits for
// a question it asked: the scan that answers goes into the prompt, a scan for the window waits.
TEST_F(KeyboardQueueLinesTest, AQuestionOfABegunLineStillTakesItsAnswer) {
    addKeyword("{ASK}", [this](KeywordCall& k) {
        state.INPUT_BOX_CALLS.push_back(k.call().number);
        keyboard.focused = 9;
        keyboard.prompt = true;
        setYieldHook([this] {
            setYieldHook({});
            run("L4711", "TCP");
        });
        k.yield();
        state.INPUT_BOX_CALLS.clear();
        keyboard.focused = 1;
        keyboard.prompt = false;
        k.replace("");
    });
    runConfig("{TX_KEYB[LOT:]}{ASK}rest", "COM");
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"LOT:", "L4711", "rest"}));
    EXPECT_EQ(keyboard.into, (std::vector<std::uint64_t>{1, 9, 1}));
}

// One report per line whose call began, once its call has ended.
TEST_F(KeyboardQueueLinesTest, EveryLineIsReportedOnceAfterItsCall) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> act;
        std::string expected;
    } cases[] = {
        {"typed", [](Scene& t) { t.run("abc", "COM"); }, "COM:typed(3) "},
        {"a line without keyboard text, at its call's end",
         [](Scene& t) {
             t.controls.setValue("SW_OUTPUT", 0, 3);
             t.run("abc", "FIL");
             t.controls.setValue("SW_OUTPUT", 1, 3);
         },
         "FIL:typed(0) "},
        {"waited over 30 s, not begun",
         [](Scene& t) {
             t.keyboard.ownFront = true;
             t.run("abc", "COM");
             EXPECT_TRUE(t.reports.empty()) << "reported while it waits";
             t.clock.advance(31);
             t.tick();
         },
         "COM:dropped(0) "},
        {"its window destroyed after a part was typed",
         [](Scene& t) {
             t.keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(false, 12));
             t.keyboard.mayGo = false;
             t.run("abcdefghijklmnop", "COM");
             ASSERT_TRUE(t.keyboard.windowGone);
             t.keyboard.windowGone(1);
             t.tick();
         },
         "COM:dropped(12) "},
        {"a kept line waits beyond 30 s and goes back untyped at the end",
         [](Scene& t) {
             t.keyboard.ownFront = true;
             t.run("abc", "FIL");
             t.clock.advance(45);
             t.tick();
             EXPECT_EQ(t.keyboardQueue.waiting(), 1u) << "a kept line was dropped by its wait";
             EXPECT_EQ(t.keyboardQueue.waitingLines("FIL"), 1u);
             t.keyboardQueue.programEnds();
         },
         "FIL:not typed(0) "},
        {"a kept line begun and cut by the end",
         [](Scene& t) {
             t.keyboard.restsToLeave.push_back(RecordingKeyboardOutput::rest(true, 7));
             t.keyboard.mayGo = false;
             t.run("abcdefghij", "FIL");
             t.keyboardQueue.programEnds();
         },
         "FIL:dropped(7) "},
        {"waiting, not begun, at the end",
         [](Scene& t) {
             t.keyboard.focused = 0;
             t.run("abc", "TCP");
             t.keyboardQueue.programEnds();
         },
         "TCP:dropped(0) "},
        {"arriving after the end",
         [](Scene& t) {
             t.keyboardQueue.programEnds();
             t.run("abc", "FIL");
             t.run("abc", "COM");
         },
         "FIL:not typed(0) COM:dropped(0) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        c.act(t);
        EXPECT_EQ(t.outcomes(), c.expected);
        EXPECT_EQ(t.keyboardQueue.waitingLines("COM") + t.keyboardQueue.waitingLines("FIL") +
                      t.keyboardQueue.waitingLines("TCP"),
                  0u);
    }
}

TEST_F(KeyboardQueueLinesTest, LinesWaitingAreCountedPerSourceUntilReported) {
    keyboard.focused = 0;
    run("a", "FIL");
    run("b", "FIL");
    run("c", "COM");
    EXPECT_EQ(keyboardQueue.waitingLines("FIL"), 2u);
    EXPECT_EQ(keyboardQueue.waitingLines("COM"), 1u);
    EXPECT_TRUE(keyboardQueue.waitsForClick());
    keyboard.focused = 4;
    tick();
    EXPECT_EQ(keyboardQueue.waitingLines("FIL"), 0u);
    EXPECT_FALSE(keyboardQueue.waitsForClick());
    EXPECT_EQ(outcomes(), "FIL:typed(1) FIL:typed(1) COM:typed(1) ");
}

// The program ends while a typing call is under way: the output stops after N characters and
// leaves its rest. The end tells the line cut after N characters (sent, not all read, when its
// window has not read them), and counts the lines not begun in the same message.
TEST_F(KeyboardQueueLinesTest, AStopInTheMiddleOfATypingCallIsToldWithTheCharactersTyped) {
    struct Case {
        const char* name;
        bool read;
        const char* said;
    } cases[] = {
        {"read", true, "1 line cut after 3071 characters; 2 lines not typed: the program ends"},
        {"not all read", false, "1 line cut: 3071 characters sent, not all read; 2 lines not typed: the program ends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        const std::string line(20000, 'x');
        // The stop comes as the line is typed: the call ends after 3071 characters, the lines
        // sent meanwhile wait behind it.
        struct StoppingKeyboard : RecordingKeyboardOutput {
            std::function<void()> during;
            void API_SEND_KEYS(std::string& text) override {
                if (auto d = std::exchange(during, nullptr))
                    d();
                RecordingKeyboardOutput::API_SEND_KEYS(text);
            }
        } stopping;
        t.services.keyboard = &stopping;
        if (!c.read)
            stopping.unread.insert(1);
        stopping.stopAfter = 3071;
        stopping.during = [&] {
            t.run("scan one", "TCP");
            t.run("scan two", "USB");
        };
        testing::internal::CaptureStderr();
        t.run(line, "COM");
        EXPECT_EQ(t.keyboardQueue.waiting(), 3u) << "the cut line's rest and the two scans";
        t.keyboardQueue.programEnds();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(t.debugEntries("KB dropped:"), std::vector<std::string>{c.said});
        EXPECT_EQ(t.outcomes(), "COM:dropped(3071) TCP:dropped(0) USB:dropped(0) ");
        EXPECT_EQ(stopping.engine, std::vector<std::string>{line.substr(0, 3071)}) << "typed after the stop";
    }
}

} // namespace
