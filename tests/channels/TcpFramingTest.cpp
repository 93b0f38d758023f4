// The TCP channel's framing of the receive buffer (end character, quiet time, a tick inside a
// hand-over), the filler, peer markers and parentheses, tagged messages, status texts and colours.
#include "tests/channels/TcpChannelFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

TEST(TcpFraming, FillerMarkersAndParentheses) {
    const std::string filler = {'\xFE', '\xF8', '\x08', '\x02', '\x04', '\x03'};
    EXPECT_EQ(tcp::removeFiller("a" + filler + "b" + filler), "ab");
    EXPECT_EQ(tcp::removeFiller(filler.substr(0, 3)), filler.substr(0, 3)); // half a filler stays

    EXPECT_EQ(tcp::removePeerMarkers("[[**RXIP:1.2.3.4**]]word"), "word");
    EXPECT_EQ(tcp::removePeerMarkers("x[[**RXIP:no close"), "xno close");
    // A marker that a removal puts together is removed too.
    EXPECT_EQ(tcp::removePeerMarkers("[[**RX[[**RXIP:**]]IP:9.9.9.9**]]w"), "w");

    struct Case {
        std::string in, out;
    } cases[] = {
        {"(ENTER)", "{ENTER}"},
        {"((x))", "(x)"},
        {"a((b)c", "a(b}c"},
        {std::string("\xF4\xF5"), std::string("\xF4\xF5")}, // bytes 244 and 245 stay themselves
    };
    for (const auto& c : cases)
        EXPECT_EQ(tcp::mapParentheses(c.in), c.out) << c.in;
}

TEST(TaggedMessages, DecodeTable) {
    const std::string m = TAGGED_RX_MARKER();
    ASSERT_EQ(m.size(), 10u);
    struct Case {
        std::string in, out;
        bool acknowledged;
    } cases[] = {
        {"[65]", "[65]", false},
        {m + "[72][105]", "Hi", true},
        {m + "[256][065][ 65][-1]", "[256][065][ 65][-1]", true},
        {m + "[91]100]", "d", true},
        {m + "[91]50]", "[50]", true},
        {m + "a" + m + "b" + m, "ab", true},
        {m, "", true},
        {m + "[0]", std::string(1, '\0'), true},
        {m.substr(0, 5) + "[65]", m.substr(0, 5) + "[65]", false}, // half a marker is not a tag
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        std::vector<std::string> acks;
        DECODE_TAGGED_RX(text, [&](const std::string& ack) { acks.push_back(ack); });
        EXPECT_EQ(text, c.out);
        EXPECT_EQ(acks, c.acknowledged ? std::vector<std::string>{m} : std::vector<std::string>{});
    }
}

TEST_F(TcpChannelTest, EndCharacterModeHandsOverEveryCompletePieceAtOnce) {
    main.setText("INP_TCP_ETX", "13");
    buffer().setTag("A\rB\rC");
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"A\r", "B\r"}));
    EXPECT_EQ(receiver.received[0].second, "TCP");
    EXPECT_EQ(buffer().tag(), "C");
    // No time-out in this mode: C waits for its end character.
    for (int i = 0; i < 5; ++i)
        channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines().size(), 2u);
    // A steady sender: complete pieces go at each tick although the buffer keeps changing.
    buffer().setTag(buffer().tag() + "\rD");
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines().back(), "C\r");
}

TEST_F(TcpChannelTest, TextArrivingDuringAHandOverIsKeptAfterTheRest) {
    main.setText("INP_TCP_ETX", "13");
    buffer().setTag("1\r2");
    receiver.onLine = [&](const std::string& line) {
        if (line == "1\r")
            buffer().setTag(buffer().tag() + "3\r4"); // a DataArrival while the pipeline yields
    };
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"1\r", "23\r"}));
    EXPECT_EQ(buffer().tag(), "4");
}

// "LOT" asks for the lot number in a prompt ({INPUT_BOX[); the peer's next scan arrives while the
// prompt waits. A receive tick inside the hand-over goes on only when the prompt in front was
// opened by this channel's own line, and hands over only the piece that answers it (the first
// one): the next scan, in the same arrival or a later one, waits for the asking line to finish
// and follows it. A prompt of another channel's line, or none, keeps the tick waiting for the
// hand-over to end. In quiet-time mode the answer is the one text complete first.
TEST_F(TcpChannelTest, ATickInsideHandsOverOnlyTheAnswerToItsOwnLinesPrompt) {
    enum class Prompt { Own, Other, None };
    struct Case {
        Prompt prompt;
        std::string etx;
        std::string first;                    // the text that brings LOT
        std::vector<std::string> arrivals;    // arrivals while the prompt waits, a tick after each
        std::vector<std::string> whileAsking; // lines handed over while the prompt waits
        std::vector<std::string> all;
    };
    using L = std::vector<std::string>;
    const Case cases[] = {
        {Prompt::Own, "13", "LOT\rA\rB", {"L4711\r", ""}, {"A\r"}, {"LOT\r", "A\r", "BL4711\r"}},
        {Prompt::Own, "13", "LOT\r", {"L4711\rNEXT\r", ""}, {"L4711\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
        {Prompt::Own, "13", "LOT\r", {"L4711\r", "NEXT\r", ""}, {"L4711\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
        {Prompt::Other, "13", "LOT\rA\rB", {"L4711\r", ""}, {}, {"LOT\r", "A\r", "BL4711\r"}},
        {Prompt::None, "13", "LOT\rA\rB", {"L4711\r", ""}, {}, {"LOT\r", "A\r", "BL4711\r"}},
        // Quiet time: a text goes once it has stayed unchanged for a tick.
        {Prompt::Own, "T", "LOT\r", {"L4711\r", "", "NEXT\r", "", ""}, {"L4711\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
    };
    for (const Case& c : cases) {
        main.setText("INP_TCP_ETX", c.etx);
        receiver.received.clear();
        L whileAsking;
        receiver.onLine = [&](const std::string& line) {
            if (line != "LOT\r")
                return;
            const size_t before = receiver.received.size();
            if (c.prompt != Prompt::None)
                receiver.prompts.push_back(c.prompt == Prompt::Own ? receiver.calls : receiver.calls + 100);
            for (const std::string& arrival : c.arrivals) {
                buffer().setTag(buffer().tag() + arrival); // as a DataArrival appends it
                channel.TIM_TX_TCP_Timer();
            }
            const L got = receiver.lines();
            whileAsking.assign(got.begin() + static_cast<long>(before), got.end());
            receiver.prompts.clear();
        };
        buffer().setTag(c.first);
        for (int tick = 0; tick < 4 && receiver.received.empty(); ++tick)
            channel.TIM_TX_TCP_Timer();
        receiver.onLine = nullptr;
        for (int tick = 0; tick < 4; ++tick)
            channel.TIM_TX_TCP_Timer();
        const std::string what = static_cast<char>('0' + static_cast<int>(c.prompt)) + c.etx + " " + c.arrivals.front();
        EXPECT_EQ(whileAsking, c.whileAsking) << what;
        EXPECT_EQ(receiver.lines(), c.all) << what;
        EXPECT_EQ(buffer().tag(), "") << what;
    }
}

TEST_F(TcpChannelTest, QuietTimeModeWaitsForOnePeriodWithoutChange) {
    buffer().setTag("abc");
    channel.TIM_TX_TCP_Timer();
    EXPECT_TRUE(receiver.lines().empty());
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"abc"});
    EXPECT_EQ(buffer().tag(), "");
    channel.TIM_TX_TCP_Timer(); // nothing waits: the timer stops
    EXPECT_FALSE(buffer().enabled());
}

TEST_F(TcpChannelTest, EndCharacterSettingSetsThePeriod) {
    struct Case {
        std::string etx;
        int periodBefore, periodAfter;
    } cases[] = {
        {"T1000", 100, 1000}, {"T", 250, 250}, {"T0", 250, 250}, {"13", 250, 100}, {"t500", 250, 100},
    };
    for (const auto& c : cases) {
        main.setText("INP_TCP_ETX", "x");
        buffer().setInterval(c.periodBefore);
        main.setText("INP_TCP_ETX", c.etx);
        EXPECT_EQ(buffer().interval(), c.periodAfter) << c.etx;
    }
    // "t500" is end-character mode with the end character 0.
    main.setText("INP_TCP_ETX", "t500");
    buffer().setTag(std::string("x\0y", 3));
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{std::string("x\0", 2)});
}

TEST_F(TcpChannelTest, PhoneModeMapsEachPieceOnce) {
    main.setValue("SW_IPOD", 1);
    main.setText("INP_TCP_ETX", "13");
    buffer().setTag("(ENTER)((x))\r((y");
    channel.TIM_TX_TCP_Timer();
    channel.TIM_TX_TCP_Timer();
    buffer().setTag(buffer().tag() + "))\r");
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"{ENTER}(x)\r", "(y)\r"}));
}

TEST_F(TcpChannelTest, SearchIpTakesEveryMarkerFromTheLeft) {
    std::string text = "[[**RXIP:1.1.1.1**]][[**RXIP:2.2.2.2**]]A then B";
    EXPECT_EQ(channel.SEARCH_IP(text), "A then B");
    EXPECT_EQ(main.text("AFF_LST_IP"), "2.2.2.2");
    std::string open = "x[[**RXIP:3.3.3.3";
    EXPECT_EQ(channel.SEARCH_IP(open), "x[[**RXIP:3.3.3.3");
}

TEST_F(TcpChannelTest, StatusTextsGiveColoursAndWarning) {
    struct Case {
        const char* text;
        uint32_t colour;
        bool warning;
    } cases[] = {
        {"CONNECT", 0x80FF80, false}, {"02 CONNECTED", 0x80FF80, false}, {"TRY:Connect", 0x8080FF, true},
        {"ERROR", 0x8080FF, true},    {"-----", 0x8000000F, true},       {"LISTEN", 0x8080FF, true},
    };
    for (const auto& c : cases) {
        main.setText("AFF_TCP_STATUS", c.text);
        EXPECT_EQ(main.get("AFF_TCP_STATUS").backColor(), c.colour) << c.text;
        EXPECT_EQ(main.get("FLECHE_TCP").tag(), c.warning ? "1" : "0") << c.text;
    }
}

TEST_F(TcpChannelTest, HelpMessage) {
    channel.B_HELP_TCPETX_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "end of text character");
    EXPECT_EQ(dialogs.calls()[0].style, MsgBox::Information);
    EXPECT_NE(dialogs.calls()[0].text.find("255\r\n\r\nIf your string have now ETX"), std::string::npos);
}

} // namespace
