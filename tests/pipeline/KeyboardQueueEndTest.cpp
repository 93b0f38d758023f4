// The keyboard queue at the program's end: a begun line whose window takes its keys is finished
// (only into its own window, never another; no line that has not begun starts), a line its window
// does not take in time is cut and its telling kept for the next start, which shows it in the mark
// and the debugger list until the user looks.
#include "pipeline/keywords/ActionKeywords.h"
#include "tests/support/PipelineFixture.h"

#include <chrono>

using namespace corvane;
using namespace corvane::test;

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct KeyboardQueueEndTest : PipelineFixture {
    KeyboardQueueEndTest() {
        registerActionKeywords(keywords);
        clock.setStep(0);
        controls.setValue("SW_OUTPUT", 1, 3);
        keyboardQueue.addLineReport([this](const KeyboardQueue::LineDone& d) { outcomes.push_back(d.outcome); });
    }
    // A line begun in window 1 whose rest (after 57 characters) is held for the target's answer.
    void begunLineHeld() {
        auto rest = RecordingKeyboardOutput::rest(false, 57);
        rest->heldFor = HeldFor::Answer;
        keyboard.restsToLeave.push_back(rest);
        keyboard.mayGo = false;
        run("a line of a scan", "COM");
        ASSERT_EQ(keyboard.engine.size(), 1u);
        ASSERT_EQ(keyboardQueue.waiting(), 1u);
    }
    std::string endAndTell(steady_clock::time_point finishBy) {
        testing::internal::CaptureStderr();
        keyboardQueue.programEnds(steady_clock::now() + std::chrono::seconds(5), finishBy);
        return testing::internal::GetCapturedStderr();
    }
    std::vector<KeyboardQueue::LineDone::Outcome> outcomes;
};

struct EndRow {
    const char* name;
    bool mayGo;            // the window takes the keys at the end
    std::uint64_t focused; // the window with the focus at the end
    bool finishing;        // the end may finish a line
    bool finished;         // the rest is typed at the end
};

class KeyboardQueueEndRows : public KeyboardQueueEndTest, public testing::WithParamInterface<EndRow> {};

TEST_P(KeyboardQueueEndRows, ABegunLineIsFinishedOnlyInItsWindowOrCutAndKeptForTheNextStart) {
    const EndRow& row = GetParam();
    begunLineHeld();
    keyboard.mayGo = row.mayGo;
    keyboard.focused = row.focused;
    const auto finishBy = row.finishing ? steady_clock::now() + milliseconds(200) : steady_clock::time_point{};
    const std::string err = endAndTell(finishBy);
    ASSERT_EQ(outcomes.size(), 1u);
    if (row.finished) {
        ASSERT_EQ(keyboard.restsTyped.size(), 1u);
        EXPECT_EQ(keyboard.into.back(), 1u) << "the rest went into another window";
        EXPECT_EQ(outcomes.front(), KeyboardQueue::LineDone::Outcome::Typed);
        EXPECT_TRUE(keyboardQueue.cutAtEnd().empty());
        EXPECT_EQ(err.find("cut"), std::string::npos) << err;
    } else {
        EXPECT_TRUE(keyboard.restsTyped.empty()) << "the rest was typed into window " << keyboard.into.back();
        EXPECT_EQ(outcomes.front(), KeyboardQueue::LineDone::Outcome::Dropped);
        EXPECT_NE(err.find("1 line cut after 57 characters: the program ends"), std::string::npos) << err;
        EXPECT_EQ(
            keyboardQueue.cutAtEnd(),
            std::vector<std::string>{"the last line before the end was cut after 57 characters: a line of a scan"});
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyboardQueueEndRows,
                         testing::Values(EndRow{"TheWindowTakesTheKeys", true, 1, true, true},
                                         EndRow{"TheWindowDoesNotTakeThem", false, 1, true, false},
                                         EndRow{"AnotherWindowHasTheFocus", true, 2, true, false},
                                         EndRow{"TheEndFinishesNothing", true, 1, false, false}),
                         [](const testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

TEST_F(KeyboardQueueEndTest, NoLineBeginsWhileTheEndFinishesOne) {
    begunLineHeld();
    run("a line not begun", "COM");
    keyboard.mayGo = true;
    endAndTell(steady_clock::now() + milliseconds(200));
    EXPECT_EQ(keyboard.restsTyped.size(), 1u);
    EXPECT_EQ(keyboard.engine.size(), 1u) << "a line began at the end: " << keyboard.engine.back();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], KeyboardQueue::LineDone::Outcome::Typed);
    EXPECT_EQ(outcomes[1], KeyboardQueue::LineDone::Outcome::Dropped);
}

TEST_F(KeyboardQueueEndTest, WhatTheLastEndCutIsShownUntilTheUserLooks) {
    int forgotten = 0;
    keyboardQueue.onSeen([&] { ++forgotten; });
    const std::string told = "the last line before the end was cut after 11 characters: S002316-400";
    keyboardQueue.tellCutBeforeStart({told});
    EXPECT_EQ(debugEntries("KB dropped:"), std::vector<std::string>{told});
    EXPECT_EQ(controls.get("AFF_KB_WAITING").tag(), "1");
    EXPECT_EQ(controls.get("AFF_KB_WAITING").text(),
              "Keys dropped: the last line before the end was cut after 11 characters");
    keyboardQueue.seen();
    EXPECT_EQ(forgotten, 1);
    EXPECT_NE(controls.get("AFF_KB_WAITING").tag(), "1");
    keyboardQueue.seen();
    EXPECT_EQ(forgotten, 1);
}

} // namespace
