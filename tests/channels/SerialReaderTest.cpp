// The serial reader's framing (end character, timeout) and the dispatch modes 888.x, 999 and
// 999.x, on a scripted port and a clock the test moves.
#include "channels/SerialReader.h"
#include "app/MainControls.h"
#include "channels/SerialPort.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/RecordingLineReceiver.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

using Lines = std::vector<std::string>;

class SerialReaderTest : public ::testing::Test {
protected:
    SerialReaderTest() {
        reader.setReceiver(&receiver);
        comm.setPortNumber(1);
        comm.open();
        main.get("TIM_RX_COMM").setInterval(1);
        state.LAST_RX_TIME = clock.secondsSinceMidnight();
        state.SERIAL_INTERVAL_ACQ = static_cast<float>(clock.secondsSinceMidnight());
    }
    void mode(const char* pause, const char* etx) {
        main.get("AFF_COMM_PAUSE").setText(pause);
        main.get("AFF_COMM_ETX").setText(etx);
    }
    // Bytes arrive at the port, then the reader ticks.
    void receive(const std::string& bytes) {
        comm.received += bytes;
        reader.TIM_RX_COMM_Timer();
    }
    void tick() { reader.TIM_RX_COMM_Timer(); }
    std::string pending() { return main.get("TIM_RX_COMM").tag(); }

    MainControls main;
    ProgramState state;
    FakeClock clock;
    FakeSerialDevice comm;
    RecordingLineReceiver receiver;
    SerialReader reader{main, state, clock, comm};
};

TEST_F(SerialReaderTest, PiecesEndAtTheEndCharacterAndTheRestWaits) {
    mode(".2", "13");
    receive("A\rB\rC");
    EXPECT_EQ(receiver.lines(), (Lines{"A\r", "B\r"}));
    EXPECT_EQ(pending(), "C");
    receive("D\r");
    EXPECT_EQ(receiver.lines(), (Lines{"A\r", "B\r", "CD\r"}));
    EXPECT_EQ(pending(), "");
    for (const auto& r : receiver.received)
        EXPECT_EQ(r.second, "COM");
}

TEST_F(SerialReaderTest, EveryByteValueIsCarriedAsItIs) {
    mode("0", "3");
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != 3)
            all += static_cast<char>(b);
    receive(all + '\x03');
    EXPECT_EQ(receiver.lines(), (Lines{all + '\x03'}));
}

TEST_F(SerialReaderTest, WithoutEndCharacterABurstWithinTheTimeoutIsOnePiece) {
    mode(".2", "");
    tick(); // idle: the timeout counts from here
    clock.advance(0.05);
    receive("AB");
    clock.advance(0.10);
    receive("CD");
    EXPECT_TRUE(receiver.received.empty());
    clock.advance(0.06);
    tick();
    EXPECT_EQ(receiver.lines(), (Lines{"ABCD"}));
    clock.advance(0.01);
    tick();
    clock.advance(0.05);
    receive("E");
    clock.advance(0.21);
    tick();
    EXPECT_EQ(receiver.lines(), (Lines{"ABCD", "E"}));
}

TEST_F(SerialReaderTest, WithoutTimeoutEachTickIsOnePiece) {
    mode("0", "");
    receive("AB");
    receive("C");
    EXPECT_EQ(receiver.lines(), (Lines{"AB", "C"}));
}

TEST_F(SerialReaderTest, ARestWithoutEndCharacterLeavesAfterTheTimeout) {
    struct Case {
        const char* pause;
        bool flushed;
    } cases[] = {{".2", true}, {"999.5", true}, {"0", false}, {"999", false}};
    for (const Case& c : cases) {
        receiver.received.clear();
        main.get("TIM_RX_COMM").setTag("");
        mode(c.pause, "13");
        tick();
        receive("ABC");
        clock.advance(1000);
        tick();
        EXPECT_EQ(receiver.received.empty(), !c.flushed) << c.pause;
        EXPECT_EQ(pending(), c.flushed ? "" : "ABC") << c.pause;
    }
}

TEST_F(SerialReaderTest, OnlyDifferentPiecesPassIn999) {
    mode("999", "13");
    receive("5\r5\r6\r5\r");
    EXPECT_EQ(receiver.lines(), (Lines{"5\r", "6\r", "5\r"}));
    EXPECT_EQ(state.LAST_SERIAL_DATA, "5\r");
}

TEST_F(SerialReaderTest, In999xARepeatedValuePassesAgainOnlyAfterTheQuietTime) {
    mode("999.5", "13");
    for (int i = 0; i < 8; ++i) {
        receive("7\r");
        clock.advance(1);
    }
    EXPECT_EQ(receiver.lines(), (Lines{"7\r"}));
    receive("8\r");
    EXPECT_EQ(receiver.lines(), (Lines{"7\r", "8\r"}));
    clock.advance(5);
    receive("8\r");
    EXPECT_EQ(receiver.lines(), (Lines{"7\r", "8\r", "8\r"}));
}

TEST_F(SerialReaderTest, Throttle888LetsOneLinePassPerPeriod) {
    struct Case {
        const char* pause;
        size_t passed;
    } cases[] = {{"888.2", 4}, {"888", 16}};
    for (const Case& c : cases) {
        receiver.received.clear();
        state.SERIAL_INTERVAL_ACQ = static_cast<float>(clock.secondsSinceMidnight());
        mode(c.pause, "13");
        for (int i = 0; i < 16; ++i) {
            clock.advance(0.5);
            receive("L" + std::to_string(i) + "\r");
        }
        EXPECT_EQ(receiver.received.size(), c.passed) << c.pause;
    }
}

TEST_F(SerialReaderTest, MidnightEndsTheWaitAndLetsTheModesPass) {
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 900)));
    state.LAST_RX_TIME = clock.secondsSinceMidnight();
    mode("5", "");
    receive("AB");
    EXPECT_TRUE(receiver.received.empty());
    clock.advance(0.2); // past midnight
    tick();
    EXPECT_EQ(receiver.lines(), (Lines{"AB"}));

    // A rest pending at the wrap is not flushed by time; it leaves with the next end character.
    mode(".2", "13");
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 900)));
    tick();
    receive("X");
    clock.advance(0.5);
    tick();
    EXPECT_EQ(pending(), "X");
    receive("Y\r");
    EXPECT_EQ(receiver.lines(), (Lines{"AB", "XY\r"}));

    // 888.x: the first piece after the wrap passes.
    mode("888.9", "13");
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 900)));
    state.SERIAL_INTERVAL_ACQ = static_cast<float>(clock.secondsSinceMidnight());
    clock.advance(0.5);
    receive("Z\r");
    EXPECT_EQ(receiver.lines().back(), "Z\r");
}

TEST_F(SerialReaderTest, AStoppedReaderReadsNothing) {
    mode("0", "");
    main.get("TIM_RX_COMM").setInterval(0);
    receive("AB");
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_EQ(comm.reads, 0);
}

TEST_F(SerialReaderTest, ATickDuringTheHandOverNeitherDuplicatesNorLoses) {
    mode("0", "13");
    int depth = 0;
    receiver.onLine = [&](const std::string&) {
        // The pipeline yields: more bytes arrive and the timer ticks inside.
        if (depth++ < 2) {
            comm.received += "N" + std::to_string(depth) + "\r";
            tick();
        }
    };
    receive("A\rB\rC");
    EXPECT_EQ(pending(), "C");
    receiver.onLine = nullptr;
    tick();
    EXPECT_EQ(receiver.lines(), (Lines{"A\r", "B\r", "CN1\r", "N2\r"}));
}

// "LOT" asks for the lot number in a prompt ({INPUT_BOX[); the same scanner's next scan arrives
// while the prompt waits. A tick inside the hand-over reads on only when the prompt in front was
// opened by the reader's own line, and hands on only the piece that answers it (the first one):
// the next scan, whether it came in the same read or later, waits for the asking line to finish
// and follows it. A prompt of another channel's line, or none, keeps today's guard.
TEST_F(SerialReaderTest, ATickInsideHandsOnOnlyTheAnswerToItsOwnLinesPrompt) {
    enum class Prompt { Own, Other, None };
    struct Case {
        Prompt prompt;
        std::string first;              // the read that brings LOT
        std::vector<std::string> reads; // reads while the prompt waits, a tick after each
        Lines whileAsking;              // lines handed on while the prompt waits
        Lines all;
    };
    const Case cases[] = {
        {Prompt::Own, "LOT\rA\rB", {"L4711\r", ""}, {"A\r"}, {"LOT\r", "A\r", "BL4711\r"}},
        {Prompt::Own, "LOT\r", {"L4711\rNEXT\r", ""}, {"L4711\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
        {Prompt::Own, "LOT\r", {"L4711\r", "NEXT\r", ""}, {"L4711\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
        {Prompt::Other, "LOT\rA\rB", {"L4711\r", ""}, {}, {"LOT\r", "A\r", "BL4711\r"}},
        {Prompt::None, "LOT\rA\rB", {"L4711\r", ""}, {}, {"LOT\r", "A\r", "BL4711\r"}},
    };
    for (const Case& c : cases) {
        receiver.received.clear();
        mode("0", "13");
        Lines whileAsking;
        receiver.onLine = [&](const std::string& line) {
            if (line != "LOT\r")
                return;
            const size_t before = receiver.received.size();
            if (c.prompt != Prompt::None)
                receiver.prompts.push_back(c.prompt == Prompt::Own ? receiver.calls : receiver.calls + 100);
            for (const std::string& read : c.reads) {
                comm.received += read;
                tick();
            }
            const Lines got = receiver.lines();
            whileAsking.assign(got.begin() + static_cast<long>(before), got.end());
            receiver.prompts.clear();
        };
        receive(c.first);
        receiver.onLine = nullptr;
        tick();
        EXPECT_EQ(whileAsking, c.whileAsking) << static_cast<int>(c.prompt) << " " << c.reads.front();
        EXPECT_EQ(receiver.lines(), c.all) << static_cast<int>(c.prompt) << " " << c.reads.front();
        EXPECT_EQ(pending(), "");
    }
}

TEST_F(SerialReaderTest, ThePendingTextIsBounded) {
    mode("0", "13");
    const std::string big(SerialReader::kMaxPending + 10, 'x');
    receive(big);
    EXPECT_EQ(receiver.lines(), (Lines{big.substr(0, SerialReader::kMaxPending), "xxxxxxxxxx"}));
    EXPECT_EQ(pending(), "");
}

// However much one read brings, no piece handed to the pipeline is longer than the bound, and
// the pieces put together are every byte in order.
TEST_F(SerialReaderTest, NoPieceIsLongerThanTheBoundAndNoByteIsLost) {
    struct Case {
        const char* pause;
        const char* etx;
        std::string bytes;
    };
    std::string burst;
    for (size_t k = 0; k < 350 * 1000; ++k)
        burst += static_cast<char>('a' + k % 26);
    const Case cases[] = {
        {"0", "", burst},                       // no end character: all that was read
        {"0", "13", burst + "\r"},              // one end character far behind
        {"0", "13", "ab\r" + burst + "\rcd\r"}, // short lines around a long one
    };
    for (const Case& c : cases) {
        receiver.received.clear();
        main.get("TIM_RX_COMM").setTag("");
        mode(c.pause, c.etx);
        receive(c.bytes);
        std::string joined;
        for (const std::string& line : receiver.lines()) {
            EXPECT_LE(line.size(), SerialReader::kMaxPending) << c.etx;
            joined += line;
        }
        EXPECT_EQ(joined + pending(), c.bytes) << c.etx;
    }
}

TEST_F(SerialReaderTest, AVanishedDeviceIsMarkedAndItsBytesComeAfterTheReopen) {
    FakeSerialDevice commx;
    SerialPort port(main, state, clock, comm, commx);
    port.install();
    reader.setDeviceLost([&] { port.markFault(); });
    mode("0", "13");
    main.get("INP_COM_CFG_ETX").setText("13");
    main.get("INP_COM_CFG_TIMEOUT").setText("0");
    main.get("INP_COMMPORT").setText("1");
    ASSERT_TRUE(comm.isOpen());

    comm.received = "12";
    comm.vanish();
    tick();
    EXPECT_EQ(main.get("FLECHE_SERIAL").tag(), "1");
    EXPECT_EQ(main.get("TIM_RX_COMM").interval(), 0);
    tick();
    EXPECT_TRUE(receiver.received.empty());

    port.TIM_WARNING_Timer(); // the retry opens the port again
    ASSERT_TRUE(comm.isOpen());
    receive("34\r");
    EXPECT_EQ(receiver.lines(), (Lines{"1234\r"}));
}

} // namespace

// The reader sleeps while nothing comes; a burst arriving after a long sleep still waits its
// timeout from its first byte, as if the reader had ticked all along, and a pending piece whose
// timeout runs keeps it awake.
TEST_F(SerialReaderTest, AfterASleepTheTimeoutCountsFromTheFirstByte) {
    mode("0.5", "");
    tick();
    EXPECT_FALSE(reader.hasWork());
    clock.advance(100);
    comm.received = "12";
    reader.activity();
    ASSERT_TRUE(reader.hasWork());
    tick();
    EXPECT_TRUE(receiver.lines().empty()); // the burst is still arriving
    clock.advance(0.6);
    tick();
    EXPECT_EQ(receiver.lines(), (Lines{"12"}));
    EXPECT_FALSE(reader.hasWork());

    struct Case {
        const char* pause;
        bool awake; // with "C" pending and no end character yet
    } cases[] = {{"0.5", true}, {"0", false}, {"999", false}};
    for (const Case& c : cases) {
        mode(c.pause, "13");
        main.get("TIM_RX_COMM").setTag("C");
        EXPECT_EQ(reader.hasWork(), c.awake) << c.pause;
    }
    comm.vanish();
    EXPECT_TRUE(reader.hasWork()); // the tick reports the lost device
}
