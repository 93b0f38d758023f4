#include "tests/pipeline/keywords/ValueStringNumberFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

struct ValueKeywords : ValueStringNumberFixture {
    ValueKeywords() { clock.set(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))); }
};

TEST_F(ValueKeywords, PutTheirValuesIntoTheLine) {
    controls.setText("INP_PREFIX", "<");
    controls.setText("INP_SUFFIX", ">");
    state.ANSWERS[3] = "third";
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"{CURDATE:DD-MM-YYYY}", "<05-03-2026>"},
        {"{CURDATE:YYYYMMDD}", "<20260305>"},
        {"{CURDATE:}", "<3/5/2026>"},   // the short date
        {"{CURDATE:hh:nn}", "<00:00>"}, // the date has no time of day
        {"A{CURDATE:dd}B{CURDATE:mm}", "<A05B03>"},
        {"{CURDATE:mm:ss}", "<03:00>"}, // month, then the seconds of midnight
        {"{CURTIME}", "<14:07:09>"},
        {"{curtime}", "<{curtime}>"}, // keywords are upper case only
        {"a{CURPREFIX}b{CURSUFIX}", "<a<b>>"},
        {"{TCP_ADR}", "<10.10.10.10>"},
        {"x{ANSWER03}y{ANSWER07}", "<xthirdy>"}, // an answer never given is empty
        {"{ANSWER00}{ANSWER26}{ANSWER1}", "<{ANSWER00}{ANSWER26}{ANSWER1}>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line), c.expected) << c.line;
}

TEST_F(ValueKeywords, EmptyPrefixMakesCurPrefixDisappear) {
    EXPECT_EQ(runConfig("a{CURPREFIX}b"), "ab");
    controls.setText("AFF_LST_IP", "192.168.1.7");
    EXPECT_EQ(runConfig("{TCP_ADR}"), "192.168.1.7");
}

TEST_F(ValueKeywords, CurDateUsesTheRegionalSettings) {
    locale.dateSeparator = ".";
    locale.shortDate = "dd/mm/yyyy";
    locale.monthNames[2] = "mars";
    EXPECT_EQ(runConfig("{CURDATE:}|{CURDATE:d mmmm}"), "05.03.2026|5 mars");
}

TEST_F(ValueKeywords, ClipboardText) {
    struct Case {
        const char* clip;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", "[abc]"},
        {"", "[]"},
        {"{CLIPBOARD}", "[]"},              // exactly the token: it vanishes
        {"x{CLIPBOARD}", "[x{CLIPBOARD}]"}, // fed back: the copy is user data and does not run
        {"\xE9t\xE9", "[\xE9t\xE9]"},       // through the ANSI codec
    };
    for (const Case& c : cases) {
        clipboard.setText(c.clip);
        EXPECT_EQ(runConfig("[{CLIPBOARD}]"), c.expected) << c.clip;
    }
    // The inserted text is of outside origin: the token it held was refused, once.
    EXPECT_EQ(debugEntries("CMD:Refused (outside data): ").size(), 1u);
}

TEST_F(ValueKeywords, ClipboardAndInputBoxDoNotRunFromDeviceData) {
    clipboard.setText("secret");
    dialogs.setNextText("typed");
    // A device line cannot read the clipboard or prompt the user; they reach the outputs as written.
    EXPECT_EQ(run("{CLIPBOARD}", "TCP"), "{CLIPBOARD}");
    EXPECT_EQ(run("{INPUT_BOX[Who,Login]}", "COM"), "{INPUT_BOX[Who,Login]}");
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(debugEntries("CMD:Refused (outside data): "), (std::vector<std::string>{"{CLIPBOARD}", "{INPUT_BOX["}));
    // A rule's replacement (configuration) runs them for the same device line.
    addRule("{TCP_RX}", "{CLIPBOARD}/{INPUT_BOX[Who,Login]}");
    EXPECT_EQ(run("x", "TCP"), "secret/typed");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "Login");
}

TEST_F(ValueKeywords, InputBoxAsksAndStoresTheAnswer) {
    dialogs.setNextText("Bob");
    EXPECT_EQ(runConfig("{INPUT_BOX[Your name,Identification]}{ANSWER01}"), "BobBob");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    const ScriptedDialogs::Call& box = dialogs.calls()[0];
    EXPECT_EQ(box.text, "Your name");
    EXPECT_EQ(box.title, "Identification");
    EXPECT_EQ(box.defaultText, "");
    EXPECT_EQ(box.leftTwips, 0); // the standard place
    EXPECT_EQ(box.topTwips, 0);
    EXPECT_EQ(state.ANSWERS[1], "Bob");
    EXPECT_EQ(debugEntries("CMD:").front(), "{INPUT_BOX[Your name,Identification]}{ANSWER01}");

    // The answer token before the box reads the earlier answer; Cancel stores the empty text.
    EXPECT_EQ(runConfig("{ANSWER01}-{INPUT_BOX[Name,Who]}"), "Bob-");
    EXPECT_EQ(state.ANSWERS[1], "");
}

TEST_F(ValueKeywords, InputBoxPosition) {
    struct Case {
        const char* line;
        int left, top;
        const char* defaultText;
    };
    const Case cases[] = {
        {"{INPUT_BOX[Weight,Scale,1000,2000,0]}", 1000, 2000, "0"},
        {"{INPUT_BOX[Weight,Scale,0,2000]}", 1, 2000, ""}, // at the left edge
        {"{INPUT_BOX[Weight,Scale,1000,0]}", 0, 0, ""},    // standard place
        {"{INPUT_BOX[Weight,Scale,-5,2000]}", 0, 0, ""},
        {"{INPUT_BOX[Weight,Scale,12kg,40.6]}", 12, 41, ""},
    };
    for (const Case& c : cases) {
        dialogs.clearCalls();
        runConfig(c.line);
        ASSERT_EQ(dialogs.calls().size(), 1u) << c.line;
        EXPECT_EQ(dialogs.calls()[0].leftTwips, c.left) << c.line;
        EXPECT_EQ(dialogs.calls()[0].topTwips, c.top) << c.line;
        EXPECT_EQ(dialogs.calls()[0].defaultText, c.defaultText) << c.line;
    }
}

TEST_F(ValueKeywords, TwentySixBoxesStoreTwentyFive) {
    std::string line;
    for (int i = 1; i <= 26; ++i) {
        dialogs.setNextText("a" + std::to_string(i));
        line += "{INPUT_BOX[Q,T]}";
    }
    const std::string out = runConfig(line);
    EXPECT_EQ(dialogs.calls().size(), 26u);
    EXPECT_TRUE(out.ends_with("a25a26"));
    EXPECT_EQ(state.ANSWERS[25], "a25");
    EXPECT_EQ(state.ANSWERS[1], "a1");
}

TEST_F(ValueKeywords, NestedCallWhileTheBoxIsOpenSharesTheAnswers) {
    // Another line arrives while the outer box is open: its own box number starts at 1.
    bool nested = false;
    dialogs.setOnInputBox([&] {
        if (nested)
            return;
        nested = true;
        runConfig("{INPUT_BOX[Inner,T]}", "BUT");
    });
    dialogs.setNextText("inner"); // the nested box is answered first
    dialogs.setNextText("outer");
    EXPECT_EQ(runConfig("{INPUT_BOX[Outer,T]}|{ANSWER01}"), "outer|outer");
    EXPECT_EQ(pipeline.routed.front().line, "inner");
    EXPECT_EQ(state.ANSWERS[1], "outer");
}

// The prompt knows the call that opened it: while it waits, that call (and no other) waits in
// its own prompt; a prompt a nested call opens in front of it takes that over until it closes.
TEST_F(ValueKeywords, ThePromptKnowsTheCallThatOpenedIt) {
    const std::uint64_t outer = pipeline.nextCallNumber();
    std::vector<std::vector<bool>> seen; // at each prompt: outer waits, inner waits, none other
    std::uint64_t inner = 0;
    dialogs.setOnInputBox([&] {
        seen.push_back({pipeline.waitsInItsOwnPrompt(outer), inner != 0 && pipeline.waitsInItsOwnPrompt(inner),
                        !pipeline.waitsInItsOwnPrompt(outer + 100)});
        if (inner != 0)
            return;
        inner = pipeline.nextCallNumber();
        runConfig("{INPUT_BOX[Inner,T]}", "BUT");
        seen.push_back({pipeline.waitsInItsOwnPrompt(outer), pipeline.waitsInItsOwnPrompt(inner), true});
    });
    runConfig("{INPUT_BOX[Outer,T]}");
    EXPECT_EQ(seen, (std::vector<std::vector<bool>>{
                        {true, false, true}, // the outer prompt
                        {false, true, true}, // the inner prompt in front of it
                        {true, false, true}, // the inner one closed
                    }));
    EXPECT_FALSE(pipeline.waitsInItsOwnPrompt(outer));
    EXPECT_TRUE(state.INPUT_BOX_CALLS.empty());
}

} // namespace
