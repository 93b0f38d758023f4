// The file channel and its outputs: a line goes on only while its outputs have room, each output
// keeps its own place over a stop, the peers' untaken lines are told, a waiting pass says why.
#include "tests/channels/FileChannelTestSupport.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::test::filechannel;

// A watched file routed to a slow output: a line goes on only while the output has room for it,
// so what waits there stays bounded whatever the file's size; the file is deleted only once the
// device has taken every line.
TEST_F(FileChannelTest, ALineGoesOnOnlyWhileItsOutputHasRoomAndTheFileGoesOnceAllLeft) {
    SlowOutputs outputs;
    channel.setReceiver(&outputs);
    YieldHook hook([&] { outputs.yielded(); });
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    std::string text;
    Lines all;
    for (int i = 0; i < 1000; ++i) {
        std::string line = "LINE" + std::to_string(1000 + i) + ":";
        line.resize(999, 'x');
        all.push_back(line);
        text += line + "\r\n";
    }
    drive.write("IN.TXT", text);
    std::uint64_t unsentAtDelete = 1;
    channel.setBeforeDelete([&](int) { unsentAtDelete = outputs.queued - outputs.written; });
    runPoll(channel);
    EXPECT_EQ(outputs.lines(), all);
    EXPECT_EQ(outputs.device, all);
    EXPECT_LE(outputs.most, outputs.bound);
    EXPECT_EQ(unsentAtDelete, 0u);
    EXPECT_FALSE(exists("IN.TXT"));
}

// Asked to end while lines wait in a slow output, in either read mode: the file stays, and only
// what the device took counts as gone, so the next start hands on the rest: every line reaches
// the device once.
TEST_F(FileChannelTest, AnEndWhileLinesWaitInASlowOutputKeepsThemForTheNextStart) {
    struct Case {
        const char* name;
        bool erase;
        int takeEvery;
        const char* end; // what the incremental mode adds to a line
    } cases[] = {{"read and delete", true, 1, ""}, {"incremental", false, 25, "\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file("IN.TXT"));
        QFile::remove(file(FileChannel::kListFile));
        QFile::remove(file(FileChannel::kHandedFile));
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path("C:\\IN.TXT");
        std::string text;
        Lines all;
        for (int i = 0; i < 400; ++i) {
            std::string line = "LINE" + std::to_string(1000 + i) + ":";
            line.resize(999, 'y');
            all.push_back(line + c.end);
            text += line + "\n";
        }
        drive.write("IN.TXT", text);
        SlowOutputs outputs;
        outputs.takeEvery = c.takeEvery;
        bool ending = false;
        outputs.onTake = [&] { ending = outputs.device.size() == 20; };
        FileChannel first{main, clock};
        first.setReceiver(&outputs);
        first.setDrive(&paths);
        first.setEndRequested([&] { return ending; });
        {
            YieldHook hook([&] { outputs.yielded(); });
            runPoll(first);
        }
        // The program's end: the outputs have finished, the record is written once.
        first.programEnds(false);
        EXPECT_EQ(outputs.device.size(), 20u);
        EXPECT_GT(outputs.lines().size(), 20u) << "more lines handed on than the device took";
        EXPECT_TRUE(exists("IN.TXT"));

        // The same device at the next start.
        SlowOutputs again;
        FileChannel restarted{main, clock};
        restarted.setReceiver(&again);
        restarted.setDrive(&paths);
        {
            YieldHook hook([&] { again.yielded(); });
            runPoll(restarted);
        }
        Lines reached = outputs.device;
        for (const std::string& line : again.device)
            reached.push_back(line);
        EXPECT_TRUE(reached == all) << reached.size() << " line(s) reached the device";
        EXPECT_FALSE(exists("IN.TXT") && c.erase) << "kept once every line reached the device";
    }
}

// Two outputs at different places when the program ends, in either read mode: the record keeps
// each one's place, and the next start gives each only the lines it lacks (a line the device had
// goes again to the keyboard only, one typed already to the device only). Every line reaches each
// output once, and the file goes (or its previous look moves) only once both have all.
TEST_F(FileChannelTest, AStopKeepsEachOutputsPlaceAndTheNextStartGivesEachWhatItLacks) {
    struct Case {
        const char* name;
        bool erase;
        int serialEvery, keyboardEvery; // the paces of the first run
        const char* end;                // what the incremental mode adds to a line
    } cases[] = {
        {"device faster than the typing, read and delete", true, 1, 4, ""},
        {"device slower than the typing, read and delete", true, 5, 1, ""},
        // The incremental mode hands on a line a tenth of a second: its slower output is slower.
        {"device faster than the typing, incremental", false, 1, 40, "\r"},
        {"device slower than the typing, incremental", false, 40, 1, "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name :
             {"IN.TXT", FileChannel::kListFile, FileChannel::kHandedFile, FileChannel::kPositionFile})
            QFile::remove(file(name));
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path("C:\\IN.TXT");
        std::string text;
        Lines all = numbered(400, 200, text);
        for (std::string& line : all)
            line += c.end;
        drive.write("IN.TXT", text);

        PacedOutputs first;
        first.add(Output::Serial, c.serialEvery);
        first.add(Output::Keyboard, c.keyboardEvery);
        first.out(Output::Serial).bound = 4096;
        first.out(Output::Keyboard).bound = 2048;
        bool ending = false;
        first.onTake = [&] {
            ending = ending || first.out(Output::Serial).got.size() + first.out(Output::Keyboard).got.size() >= 150;
        };
        FileChannel one{main, clock};
        one.setReceiver(&first);
        one.setDrive(&paths);
        one.setEndRequested([&] { return ending; });
        {
            YieldHook hook([&] { first.yielded(); });
            runPoll(one);
        }
        one.programEnds(false);
        ASSERT_TRUE(exists("IN.TXT"));
        EXPECT_NE(first.out(Output::Serial).got.size(), first.out(Output::Keyboard).got.size())
            << "the outputs stand at different places";

        PacedOutputs second;
        second.add(Output::Serial, 1);
        second.add(Output::Keyboard, 1);
        FileChannel two{main, clock};
        two.setReceiver(&second);
        two.setDrive(&paths);
        {
            YieldHook hook([&] { second.yielded(); });
            runPoll(two);
        }
        for (const Output output : {Output::Serial, Output::Keyboard}) {
            Lines got = first.out(output).got;
            for (const std::string& line : second.out(output).got)
                got.push_back(line);
            EXPECT_TRUE(got == all) << outputName(output) << ": " << got.size() << " line(s)";
        }
        EXPECT_EQ(exists("IN.TXT"), !c.erase);
        EXPECT_FALSE(exists(FileChannel::kHandedFile));
        EXPECT_FALSE(exists(FileChannel::kPositionFile));
        if (!c.erase) {
            EXPECT_EQ(drive.read("FILE_LST.TMP"), text);
        }
    }
}

// The TCP peers and the plugin link are given nothing again after a stop: the lines they had not
// taken are dropped for them and told (the debugger list and the standard error); the serial
// device still gets what it lacks at the next start.
TEST_F(FileChannelTest, WhatThePeersHadNotTakenAtTheEndIsToldNotSentAgain) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    std::string text;
    const Lines all = numbered(200, 100, text);
    drive.write("IN.TXT", text);
    PacedOutputs first;
    first.add(Output::Serial, 1);
    first.add(Output::Tcp, 0); // a peer that takes nothing
    first.out(Output::Tcp).bound = 3000;
    bool ending = false;
    first.onTake = [&] { ending = ending || first.out(Output::Serial).got.size() >= 25; };
    FileChannel one{main, clock};
    one.setReceiver(&first);
    one.setDrive(&paths);
    one.setDebugLog(&debug);
    one.setEndRequested([&] { return ending; });
    {
        YieldHook hook([&] { first.yielded(); });
        runPoll(one);
    }
    const size_t unsent = first.out(Output::Tcp).waiting.size();
    ASSERT_GT(unsent, 0u);
    const int before = main.get("LST_DEBUG").listCount();
    one.programEnds(false);
    ASSERT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_NE(main.get("LST_DEBUG").item(before).find(std::to_string(unsent) + " lines of "), std::string::npos)
        << main.get("LST_DEBUG").item(before);
    EXPECT_NE(main.get("LST_DEBUG").item(before).find("not taken by the TCP peers before the end: dropped"),
              std::string::npos);

    PacedOutputs second;
    second.add(Output::Serial, 1);
    second.add(Output::Tcp, 1);
    FileChannel two{main, clock};
    two.setReceiver(&second);
    two.setDrive(&paths);
    {
        YieldHook hook([&] { second.yielded(); });
        runPoll(two);
    }
    Lines serial = first.out(Output::Serial).got;
    for (const std::string& line : second.out(Output::Serial).got)
        serial.push_back(line);
    EXPECT_TRUE(serial == all);
    const Lines& peer = second.out(Output::Tcp).got;
    ASSERT_FALSE(peer.empty());
    EXPECT_EQ(peer.front(), all[first.lines().size()]) << "the peer gets only lines never handed to it";
    EXPECT_FALSE(exists("IN.TXT"));
}

// While a pass waits for an output, nothing runs the event loop in place (the channel's timer
// comes back), and the file section's tooltip says which output it waits for, its caption
// staying "Present"; the note goes when the pass ends.
TEST_F(FileChannelTest, AWaitingPassNeverWaitsInPlaceAndSaysWhatItWaitsFor) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    std::string text;
    const Lines all = numbered(50, 100, text);
    drive.write("IN.TXT", text);
    PacedOutputs outputs;
    outputs.add(Output::Serial, 0);
    outputs.out(Output::Serial).bound = 1000;
    channel.setReceiver(&outputs);
    const long yields = yieldCount();
    for (int i = 0; i < 20; ++i)
        channel.TIM_FILE_Timer();
    EXPECT_EQ(yieldCount(), yields);
    EXPECT_TRUE(channel.passRunning());
    EXPECT_EQ(status(), "Present");
    EXPECT_NE(main.get("AFF_FILE_STATUS").shownToolTip().find("waiting for the serial device"), std::string::npos)
        << main.get("AFF_FILE_STATUS").shownToolTip();
    outputs.out(Output::Serial).takeEvery = 1;
    {
        YieldHook hook([&] { outputs.yielded(); });
        runPoll(channel);
    }
    EXPECT_EQ(outputs.out(Output::Serial).got, all);
    EXPECT_FALSE(exists("IN.TXT"));
    EXPECT_EQ(main.get("AFF_FILE_STATUS").toolTipNote(), "");
}
