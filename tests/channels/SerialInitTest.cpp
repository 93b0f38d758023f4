// The serial initialisation file: its passes (bytes to the port, brace lines to GEST_RX_DATA),
// the periodic and counted sending, the availability of its button and the help, on a scripted
// port and a temporary drive.
#include "channels/SerialInit.h"
#include "app/MainControls.h"
#include "channels/SerialPort.h"
#include "config/CfgText.h"
#include "config/ConfigStore.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kFile = QStringLiteral("CorvaneProduction.CFG/INIT_SERIAL.TXT");

class SerialInitTest : public ::testing::Test {
protected:
    SerialInitTest() {
        main.get("AFF_INSTANCE").setText("");
        port.install();
        init.install();
        init.setReceiver(&receiver);
        init.setDialogs(&dialogs);
        init.setDrive(&drive);
        comm.setPortNumber(1);
        comm.open();
    }
    Control& c(const char* name, int index = -1) { return main.get(name, index); }
    void file(const std::string& bytes) { temp.write(kFile, bytes); }
    // Runs n ticks of TIM_INIT; the passes that sent something, by tick (1-based).
    std::vector<int> ticks(int n) {
        std::vector<int> sentAt;
        for (int i = 1; i <= n; ++i) {
            const size_t before = comm.sent.size();
            init.TIM_INIT_Timer();
            if (comm.sent.size() != before)
                sentAt.push_back(i);
        }
        return sentAt;
    }

    TempDrive temp;
    Drive drive = temp.drive();
    MainControls main;
    ProgramState state;
    FakeClock clock;
    FakeSerialDevice comm, commx;
    SerialPort port{main, state, clock, comm, commx};
    SerialInit init{main, state, port};
    RecordingLineReceiver receiver;
    ScriptedDialogs dialogs;
};

TEST_F(SerialInitTest, APassSendsPlainLinesAsTheyStandAndBraceLinesToThePipeline) {
    // CR LF, LF and CR all end lines (an editor here writes LF); an empty line sends nothing.
    file("Hello\r\nHello{ASCII:13}{ASCII:10}\n{TX_SERIAL[W{ASCII:13}]}\r\n\r\nA{ASCII:123}B\rEnd");
    EXPECT_TRUE(init.B_INIT_SERIAL_Click());
    EXPECT_EQ(comm.sent, "HelloHello\r\nEnd");
    EXPECT_EQ(receiver.received,
              (std::vector<std::pair<std::string, std::string>>{{"{TX_SERIAL[W\r]}", "ALL"}, {"A{B", "ALL"}}));
}

TEST_F(SerialInitTest, ARefusedWriteEndsThePassSilently) {
    file("one\r\n{X}\r\ntwo\r\n");
    comm.close();
    EXPECT_TRUE(init.B_INIT_SERIAL_Click());
    EXPECT_EQ(comm.sent, "");
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_NE(c("FLECHE_SERIAL").tag(), "1");
}

TEST_F(SerialInitTest, APassAskedForWhileOneRunsIsSkipped) {
    file("a\r\n{YIELD}\r\nb\r\n");
    int inner = 0;
    receiver.onLine = [&](const std::string&) { inner += init.B_INIT_SERIAL_Click() ? 1 : 0; };
    EXPECT_TRUE(init.B_INIT_SERIAL_Click());
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(comm.sent, "ab");
    receiver.onLine = nullptr;
    EXPECT_TRUE(init.B_INIT_SERIAL_Click()); // the guard is gone once the pass ended
    EXPECT_EQ(comm.sent, "abab");
}

// A FIFO, a folder or a file past the byte bound at the file's name is never waited on nor read:
// no pass runs (as without a file), and the refusal is told in the debugger list once while it
// stays; the file read again runs its pass.
TEST_F(SerialInitTest, AFileThatCannotBeReadRunsNoPassAndIsToldOnce) {
    enum class Kind { Fifo, Folder, PastBound };
    struct Case {
        Kind kind;
        const char* why;
    };
    const Case cases[] = {
        {Kind::Fifo, "a FIFO stands at its name"},
        {Kind::Folder, "a folder stands at its name"},
        {Kind::PastBound, "larger than 64 MiB"},
    };
    DebugLog debug(main, state, clock);
    init.setDebugLog(&debug);
    const QString at = temp.root() + "/" + kFile;
    const QByteArray local = QFile::encodeName(at);
    QDir().mkpath(QFileInfo(at).absolutePath());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.why);
        QFile::remove(at);
        QDir(at).removeRecursively();
        switch (row.kind) {
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(local.constData(), 0600), 0);
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(at));
            break;
        case Kind::PastBound:
            file("Hello\r\n");
            ASSERT_EQ(::truncate(local.constData(), kMaxCfgFileBytes + 1), 0);
            break;
        }
        comm.sent.clear();
        c("LST_DEBUG").clear();
        EXPECT_FALSE(init.B_INIT_SERIAL_Click());
        EXPECT_FALSE(init.B_INIT_SERIAL_Click());
        EXPECT_EQ(comm.sent, "");
        ASSERT_EQ(c("LST_DEBUG").listCount(), 1);
        const std::string told = init.filePath() + " not read: " + row.why;
        EXPECT_NE(c("LST_DEBUG").item(0).find(told), std::string::npos) << c("LST_DEBUG").item(0);
    }
    // Readable again: the pass runs.
    QDir(at).removeRecursively();
    QFile::remove(at);
    file("Hello\r\n");
    EXPECT_TRUE(init.B_INIT_SERIAL_Click());
    EXPECT_EQ(comm.sent, "Hello");
}

TEST_F(SerialInitTest, TheOpenSequenceSendsTheFileUnlessManual) {
    file("I");
    port.setInitSerial([this] { init.B_INIT_SERIAL_Click(); });
    c("INP_COMMPORT").setText("1");
    // Sent from the event loop, right after the open sequence.
    EXPECT_EQ(comm.sent, "");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(comm.sent, "I");
    c("INP_INIT_DELAY").setText("{manual}");
    c("INP_COMMPORT").setText("2");
    c("INP_COMMPORT").setText("1");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(comm.sent, "I");
}

TEST_F(SerialInitTest, TheIntervalSetsWhenThePassesGo) {
    file("x");
    struct Case {
        const char* text;
        const char* tag;
        int ticks;
        std::vector<int> sentAt;
        int interval;
    };
    const Case cases[] = {
        {"0", "", 5, {}, 1000},       {"{MANUAL}", "", 5, {}, 1000}, {"1", "", 3, {1, 2, 3}, 1000},
        {"2.5", "", 7, {3, 6}, 1000}, {"-4", "", 2, {1, 2}, 1000},   {"0.25", "", 3, {1, 2, 3}, 250},
        {"0.0001", "", 2, {1, 2}, 1}, // rounds to 0 ms: runs at 1 ms rather than stopping
        {"0", "2", 4, {2, 4}, 1000},  // the Tag set by the command language wins
    };
    for (const Case& k : cases) {
        c("INP_INIT_DELAY").setText(k.text);
        c("INP_INIT_DELAY").setTag(k.tag);
        c("TIM_INIT").setInterval(1000);
        c("TIM_INIT").setTag("0");
        EXPECT_EQ(ticks(k.ticks), k.sentAt) << k.text << " tag " << k.tag;
        EXPECT_EQ(c("TIM_INIT").interval(), k.interval) << k.text;
    }
    EXPECT_EQ(state.INIT_COUNT, 9999);
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(SerialInitTest, ACountedSeriesEndsWithItsMarkerOnce) {
    file("x");
    c("INP_INIT_DELAY").setText("1");
    state.INIT_COUNT = 3;
    receiver.onLine = [&](const std::string&) { EXPECT_EQ(comm.sent, "xxx"); };
    EXPECT_EQ(ticks(6), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(state.INIT_COUNT, 0);
    EXPECT_EQ(receiver.received, (std::vector<std::pair<std::string, std::string>>{{"{SER_NB_END}", "BUT"}}));
}

TEST_F(SerialInitTest, ANewIntervalCountsFromZero) {
    file("x");
    c("INP_INIT_DELAY").setText("3");
    ticks(2);
    EXPECT_EQ(c("TIM_INIT").tag(), "2");
    c("INP_INIT_DELAY").setText("4");
    EXPECT_EQ(c("TIM_INIT").tag(), "0");
}

TEST_F(SerialInitTest, TheButtonAndTheIntervalAreAvailableExactlyWhileTheFileExists) {
    init.TIM_VIEW_INIT_SER_Timer();
    EXPECT_FALSE(c("B_INIT_SERIAL").enabled());
    EXPECT_FALSE(c("INP_INIT_DELAY").enabled());
    c("INP_INIT_DELAY").setText("1");
    EXPECT_EQ(ticks(3), std::vector<int>{});
    EXPECT_FALSE(init.B_INIT_SERIAL_Click());
    // The name is found whatever its case, as on Windows.
    temp.write(QStringLiteral("CorvaneProduction.CFG/init_serial.txt"), "y");
    init.TIM_VIEW_INIT_SER_Timer();
    EXPECT_TRUE(c("B_INIT_SERIAL").enabled());
    EXPECT_TRUE(c("INP_INIT_DELAY").enabled());
    EXPECT_EQ(ticks(1), std::vector<int>{1});
}

// The watch keeps an "absent" answer while the folder stays unchanged; any change of the folder
// (a file written, renamed or removed) is seen at the next tick.
TEST_F(SerialInitTest, TheWatchSeesEveryChangeOfAnUnchangedFolder) {
    temp.write(QStringLiteral("CorvaneProduction.CFG/OTHER.TXT"), "x");
    const QString folder = drive.toLocal(ConfigStore::instanceFolderOf(main));
    const auto age = [&] {
        // The folder last changed an hour ago.
        const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
    };
    age();
    init.TIM_VIEW_INIT_SER_Timer();
    init.TIM_VIEW_INIT_SER_Timer();
    EXPECT_FALSE(c("B_INIT_SERIAL").enabled());

    ASSERT_TRUE(QFile::rename(folder + "/OTHER.TXT", folder + "/Init_Serial.Txt"));
    init.TIM_VIEW_INIT_SER_Timer();
    EXPECT_TRUE(c("B_INIT_SERIAL").enabled());
    EXPECT_TRUE(c("INP_INIT_DELAY").enabled());

    ASSERT_TRUE(QFile::remove(folder + "/Init_Serial.Txt"));
    age();
    init.TIM_VIEW_INIT_SER_Timer();
    EXPECT_FALSE(c("B_INIT_SERIAL").enabled());
    temp.write(kFile, "y");
    init.TIM_VIEW_INIT_SER_Timer();
    EXPECT_TRUE(c("B_INIT_SERIAL").enabled());
}

TEST_F(SerialInitTest, HelpNamesTheFile) {
    dialogs.setNextAnswer(1);
    init.B_HELP_SERIAL_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    const auto& call = dialogs.calls()[0];
    EXPECT_EQ(call.title, "Serial Port Initialization");
    EXPECT_EQ(call.style, 64);
    const std::string path = qStringToAnsi(drive.toLocal(init.filePath()));
    EXPECT_EQ(call.text.substr(0, 14 + path.size() + 4), "If the file:\r\n" + path + "\r\n\r\n");
    EXPECT_NE(call.text.find("Example: Hello{ASCII:13}{ASCII:10}\r\n\r\n"), std::string::npos);
}

} // namespace
