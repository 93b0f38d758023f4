// The terminal questionnaire: the dialogue with a terminal byte for byte (screens, echoes,
// editing keys, navigation, records and their options), slots, telnet negotiation, the editor
// handlers and TELNET_QUESTIONS.CFG.
#include "channels/TelnetQuestionnaire.h"
#include "app/MainControls.h"
#include "config/CfgText.h"
#include "pipeline/Format.h"
#include "platform/UnloadRequest.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string CLS = "\x1b[2J";
const std::string HOME = "\x1b[1;1H";
const std::string Q1 = "Location number:";
const std::string Q2 = "**Just click Enter to return to location\r\n\r\nItem number:";
const std::string Q3 = "Quantity:";

class TelnetQuestionnaireTest : public ::testing::Test {
protected:
    TelnetQuestionnaireTest() {
        QuestionnaireSockets s;
        s.send = [this](int slot, const std::string& bytes) {
            sent[slot].push_back(bytes);
            return true;
        };
        s.count = [this] { return static_cast<int>(states.size()); };
        s.state = [this](int slot) { return states[static_cast<size_t>(slot)]; };
        s.remoteHostIP = [](int slot) { return "127.0.0." + std::to_string(slot + 1); };
        q.setSockets(std::move(s));
        q.setReceiver(&receiver);
    }
    // Everything sent to a slot since the last call, joined.
    std::string screen(int slot) {
        std::string all;
        for (auto& piece : sent[slot])
            all += piece;
        sent[slot].clear();
        return all;
    }
    ControlSet& c() { return q.controls(); }

    MainControls main;
    FakeClock clock;
    ScriptedDialogs dialogs;
    RecordingLineReceiver receiver;
    TelnetQuestionnaire q{main, clock, &dialogs, &FormatLocale::invariant()};
    std::map<int, std::vector<std::string>> sent;
    std::vector<int> states;
};

TEST_F(TelnetQuestionnaireTest, DesignTranscriptGivesOneRecordAndReturnsToTheItem) {
    q.INIT_TERM(0);
    EXPECT_EQ(screen(0), CLS + Q1);
    q.QST_RX_ANSWER(0, "12");
    EXPECT_EQ(sent[0], (std::vector<std::string>{"1", "2"})); // one send per echoed character
    sent[0].clear();
    q.QST_RX_ANSWER(0, "\r");
    EXPECT_EQ(screen(0), CLS + HOME + Q2);
    q.QST_RX_ANSWER(0, "345\r");
    EXPECT_EQ(screen(0), "345" + CLS + HOME + Q3);
    q.QST_RX_ANSWER(0, "2\r");
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0], (std::pair<std::string, std::string>{"12\t345\t2\r\n", "TCP"}));
    EXPECT_EQ(screen(0), "2" + CLS + HOME + Q2);
    EXPECT_EQ(q.QST_CUR(0), 2);
    EXPECT_EQ(q.QST_ANSWERS(0, 1), "12");
    EXPECT_EQ(q.QST_ANSWERS(0, 2), "");
    // Enter on the empty item goes back to the location and clears every answer.
    q.QST_RX_ANSWER(0, "\r\n");
    EXPECT_EQ(screen(0), CLS + HOME + Q1);
    EXPECT_EQ(q.QST_ANSWERS(0, 1), "");
    EXPECT_EQ(receiver.received.size(), 1u);
}

TEST_F(TelnetQuestionnaireTest, EditingKeysAndNumberFields) {
    q.INIT_TERM(0);
    screen(0);
    q.QST_RX_ANSWER(0, "\b"); // BS on an empty answer redraws only
    EXPECT_EQ(screen(0), CLS + HOME + Q1);
    EXPECT_EQ(q.QST_ANSWERS(0, 1), "");
    q.QST_RX_ANSWER(0, "ab\b");
    EXPECT_EQ(screen(0), "ab" + CLS + HOME + Q1 + "a");
    EXPECT_EQ(q.QST_ANSWERS(0, 1), "a");
    q.QST_RX_ANSWER(0, std::string("\x7f"));
    EXPECT_EQ(q.QST_ANSWERS(0, 1), "a\x7f"); // DEL is a character like any other

    c().setText("INP_FIELD_TYPE", "number", 1);
    q.QST_RX_ANSWER(0, "\r");
    screen(0);
    q.QST_RX_ANSWER(0, "1a2-.x");
    EXPECT_EQ(q.QST_ANSWERS(0, 2), "12-.");
    EXPECT_EQ(sent[0], (std::vector<std::string>{"1", "2", "-", "."}));
}

TEST_F(TelnetQuestionnaireTest, TelnetNegotiationIsDroppedBeforeTheAnswers) {
    static const char bytes[] = "\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xf1";
    const std::string negotiation(bytes, sizeof bytes - 1);
    q.INIT_TERM(0);
    screen(0);
    // Split across pieces, with a NUL after CR and an escaped 255.
    q.QST_RX_ANSWER(0, negotiation.substr(0, 5));
    q.QST_RX_ANSWER(0, negotiation.substr(5) + "12\r" + std::string(1, '\0') + "345\r\xff");
    q.QST_RX_ANSWER(0, "\xff"
                       "2\r");
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].first, "12\t345\t\xff"
                                          "2\r\n");
}

TEST_F(TelnetQuestionnaireTest, RecordOptionsGoInFront) {
    c().setValue("SW_DATE", 1);
    c().setValue("SW_TIME", 1);
    c().setValue("SW_IP_ADDR", 1);
    q.INIT_TERM(4);
    q.QST_RX_ANSWER(4, "L\rI\rQ\r");
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].first, "05-03-2024\t14:07:09\t127.0.0.5\tL\tI\tQ\r\n");

    // No question enabled: only the option fields are left.
    for (int k = 0; k < 3; ++k)
        c().setValue("SW_QST_ENABLE", 0, k);
    c().setValue("SW_DATE", 0);
    c().setValue("SW_TIME", 0);
    q.QST_RX_ANSWER(4, "I\rQ\r");
    EXPECT_EQ(receiver.received.back().first, "127.0.0.5\t\r\n");
}

TEST_F(TelnetQuestionnaireTest, NavigationFollowsTheEntries) {
    // A disabled question reached through a next entry is asked, but not recorded.
    c().setText("INP_QST_NEXT", "04", 2);
    c().setText("INP_QST_NEXT", "02", 3);
    q.INIT_TERM(0);
    q.QST_RX_ANSWER(0, "A\rB\rC\r");
    EXPECT_EQ(q.QST_CUR(0), 4);
    EXPECT_TRUE(receiver.received.empty());
    q.QST_RX_ANSWER(0, "D\r");
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].first, "A\tB\tC\r\n");

    // Entries that are empty, not a number or out of range mean question 1.
    struct Case {
        std::string entry;
        int question;
    } cases[] = {{"", 1}, {"x", 1}, {"0", 1}, {"16", 1}, {"-3", 1}, {"15", 15}, {" 07 ", 7}, {"2.5", 1}};
    for (const auto& cs : cases)
        EXPECT_EQ(TelnetQuestionnaire::questionNumber(cs.entry), cs.question) << cs.entry;
    c().setText("INP_QST_NOTHING", "99", 1);
    q.QST_RX_ANSWER(0, "\r");
    EXPECT_EQ(q.QST_CUR(0), 1);
}

TEST_F(TelnetQuestionnaireTest, SlotsResumeAndAreBoundedByTheSocketCap) {
    q.INIT_TERM(3);
    q.QST_RX_ANSWER(3, "12\r34");
    screen(3);
    // A terminal accepted later on the same slot goes on where it stopped.
    q.INIT_TERM(3);
    EXPECT_EQ(screen(3), CLS + Q2 + "34");
    // Beyond the cap nothing is served, nothing breaks.
    q.INIT_TERM(32);
    q.QST_RX_ANSWER(32, "1\r");
    q.QST_RX_ANSWER(-1, "1\r");
    EXPECT_TRUE(sent[32].empty());
    EXPECT_EQ(q.QST_CUR(32), 0);

    // B_INIT_TERM draws every connected terminal in index order.
    states = {7, 0, 7};
    q.B_INIT_TERM_Click();
    EXPECT_EQ(screen(0), CLS + Q1);
    EXPECT_TRUE(sent[1].empty());
    EXPECT_EQ(screen(2), CLS + Q1);
}

TEST_F(TelnetQuestionnaireTest, EditorHandlers) {
    dialogs.setNextText("New\r\nprompt");
    c().get("INP_QST_PROMPT", 0).fire(Control::Event::DblClick);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].kind, "programInput");
    EXPECT_EQ(dialogs.calls()[0].text, "Edit question 01 prompt:");
    EXPECT_EQ(dialogs.calls()[0].title, "Edit prompt");
    EXPECT_EQ(dialogs.calls()[0].defaultText, Q1);
    EXPECT_EQ(c().text("INP_QST_PROMPT", 0), "Newprompt");

    c().setValue("SW_QST_ENABLE", 1, 6);
    Control& list = c().get("INP_QST_NEXT", 0);
    list.fire(Control::Event::DropDown);
    EXPECT_EQ(list.items(), (std::vector<std::string>{"01", "02", "03", "07"}));
    EXPECT_EQ(list.keyPress('5'), 0);
    EXPECT_EQ(c().get("INP_FIELD_TYPE", 0).keyPress('x'), 0);

    EXPECT_TRUE(c().get("INP_QST_PROMPT", 6).visible());
    EXPECT_EQ(c().get("SW_QST_ENABLE", 6).backColor(), 0x0000FF00u);
    c().setValue("SW_QST_ENABLE", 0, 6);
    for (const char* name : {"AFF_QST_NO", "INP_QST_PROMPT", "INP_QST_NEXT", "INP_QST_NOTHING", "INP_FIELD_TYPE"})
        EXPECT_FALSE(c().get(name, 6).visible()) << name;
    EXPECT_TRUE(c().get("SW_QST_ENABLE", 6).visible());
    EXPECT_EQ(c().get("SW_QST_ENABLE", 6).backColor(), 0x000000FFu);
}

// The design set-up as the file holds it.
std::vector<std::string> designFile() {
    std::vector<std::string> lines{
        " 0 ", "DD-MM-YYYY", " 0 ",      " 0 ",
        " 0 ", "",           "",         "",
        "",    "",           Q1.c_str(), "02",
        "01",  " 1 ",        "Text",     "**Just click Enter to return to location{ENTER}{ENTER}Item number:",
        "03",  "01",         " 1 ",      "Text",
        Q3,    "02",         "01",       " 1 ",
        "Text"};
    for (int n = 4; n <= 15; ++n) {
        char prompt[32], next[8];
        std::snprintf(prompt, sizeof prompt, "Question #%02d prompt", n);
        std::snprintf(next, sizeof next, "%02d", n == 15 ? 1 : n + 1);
        lines.insert(lines.end(), {prompt, next, next, " 0 ", "Text"});
    }
    return lines;
}

TEST_F(TelnetQuestionnaireTest, TheFileHas85LinesAndRoundTrips) {
    const std::string design = q.fileText();
    EXPECT_EQ(design, joinCfgLines(designFile()));
    EXPECT_EQ(splitCfgLines(design).size(), 85u);

    std::vector<std::string> lines = designFile();
    lines[0] = " 1 ";
    lines[1] = "YYYY/MM/DD";
    lines[4] = " 1 ";
    lines[10 + 5 * 6] = "Lot:";
    lines[13 + 5 * 6] = " 1 ";
    lines[14 + 5 * 6] = "Number";
    const std::string changed = joinCfgLines(lines);
    q.loadFile(changed);
    EXPECT_EQ(c().value("SW_DATE"), 1);
    EXPECT_EQ(main.value("SW_Telnet_Qst"), 1);
    EXPECT_EQ(c().text("INP_QST_PROMPT", 6), "Lot:");
    EXPECT_TRUE(c().get("INP_QST_PROMPT", 6).visible());
    EXPECT_EQ(q.fileText(), changed);

    // A value other than 0, 1 or 2 leaves its box; a short file stops at its end.
    TelnetQuestionnaire fresh{main, clock, nullptr, nullptr};
    fresh.loadFile(joinCfgLines({" 7 ", "MM", " 1 "}));
    EXPECT_EQ(fresh.controls().value("SW_DATE"), 0);
    EXPECT_EQ(fresh.controls().text("INP_DATE_FORMAT"), "MM");
    EXPECT_EQ(fresh.controls().value("SW_TIME"), 1);
    EXPECT_EQ(fresh.controls().text("INP_QST_PROMPT", 0), Q1);
}

// An answer holds at most 1,024 characters: further ones are neither kept nor echoed, so a
// backspace's screen stays small; a backspace makes room again.
TEST_F(TelnetQuestionnaireTest, AnAnswerHoldsAtMost1024Characters) {
    q.INIT_TERM(0);
    screen(0);
    q.QST_RX_ANSWER(0, std::string(1000, 'a'));
    q.QST_RX_ANSWER(0, std::string(50, 'b'));
    const std::string answer = std::string(1000, 'a') + std::string(24, 'b');
    EXPECT_EQ(q.QST_ANSWERS(0, 1), answer);
    EXPECT_EQ(screen(0), answer); // the echo of the kept characters only
    q.QST_RX_ANSWER(0, "\bc");
    EXPECT_EQ(q.QST_ANSWERS(0, 1), answer.substr(0, 1023) + "c");
    EXPECT_EQ(screen(0), CLS + HOME + Q1 + answer.substr(0, 1023) + "c");
    q.QST_RX_ANSWER(0, "\r");
    EXPECT_EQ(q.QST_ANSWERS(0, 1).size(), 1024u);
}

// A terminal that keeps sending complete records while each one is handed over: the keys that
// arrive meanwhile are taken in order by one loop, so neither the stack nor the waiting keys grow
// with the number of records.
TEST_F(TelnetQuestionnaireTest, KeysArrivingWhileRecordsAreHandedOverAreTakenInOneLoop) {
    q.INIT_TERM(0);
    int more = 5000;
    uintptr_t first = 0, deepest = 0;
    receiver.onLine = [&](const std::string&) {
        char here = 0;
        const auto at = reinterpret_cast<uintptr_t>(&here);
        first = first ? first : at;
        deepest = deepest ? std::min(deepest, at) : at;
        if (more-- > 0)
            q.QST_RX_ANSWER(0, "5\r6\r"); // the terminal's next record, while this one is handed over
    };
    q.QST_RX_ANSWER(0, "1\r2\r3\r");
    ASSERT_EQ(receiver.received.size(), 5001u);
    EXPECT_EQ(receiver.received.front().first, "1\t2\t3\r\n");
    EXPECT_EQ(receiver.received.back().first, "1\t5\t6\r\n");
    EXPECT_LT(first - deepest, 16u * 1024u) << "the stack grew with the records";
    EXPECT_EQ(q.QST_CUR(0), 2);
}

// Asked to end (SIGTERM), the terminal's loop stops at its next key, however many keys keep
// coming. Run in a child process: the request cannot be taken back.
TEST_F(TelnetQuestionnaireTest, TheRequestToEndStopsATerminalThatNeverPauses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            q.INIT_TERM(0);
            receiver.onLine = [&](const std::string&) {
                if (receiver.received.size() == 100)
                    requestUnload();
                q.QST_RX_ANSWER(0, "5\r6\r");
            };
            q.QST_RX_ANSWER(0, "1\r2\r3\r");
            std::_Exit(receiver.received.size() == 100 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
