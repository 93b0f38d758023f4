// The file channel's write mode: the buffer appended with nothing added, generated names, a target
// that cannot be written or is not a regular file, a full disk, and the picker.
#include "tests/channels/FileChannelTestSupport.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::test::filechannel;

TEST_F(FileChannelTest, GeneratedNames) {
    struct Case {
        double seconds;
        const char* prefix;
        const char* name;
    } cases[] = {
        {29730.25, "AB-1", "2026121229730250AB1"},
        {5.5, "", "2026121200005500"},
        {100, "a\\..\\b{z}/", "2026121200100000abz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileChannel::generatedName(QDate(2026, 12, 12), c.seconds, c.prefix), c.name) << c.prefix;
}

TEST_F(FileChannelTest, WriteModeAppendsTheBufferWithNothingAdded) {
    Control& out = main.get("TIM_FILE_OUT");
    path("C:\\OUT.TXT");
    out.setInterval(300);
    EXPECT_EQ(status(), "No File");
    out.setTag("L1\rL2\r");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("OUT.TXT"), "L1\rL2\r");
    EXPECT_EQ(out.tag(), "");
    out.setTag("L3");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("OUT.TXT"), "L1\rL2\rL3");
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(statusColour(), FileChannel::kPresentGreen);
    EXPECT_TRUE(out.enabled());
}

// Generated names: one file per write, and the 1 ms writer runs only while there is data.
TEST_F(FileChannelTest, GeneratedNamesWriteOneFileEachAndTheFastWriterSleepsWhenEmpty) {
    Control& out = main.get("TIM_FILE_OUT");
    main.get("INP_PREFIX").setText("AB-1");
    path("C:\\OUT_DATETIMESEQ.TXT");
    out.setInterval(300);
    clock.setStep(0);
    out.setTag("X");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("OUT_2026121229730250AB1.TXT"), "X");
    EXPECT_EQ(out.interval(), 1);
    EXPECT_EQ(main.get("TIM_TX_TCP").interval(), 1);
    EXPECT_EQ(status(), "No File");
    EXPECT_FALSE(out.enabled()) << "nothing to write: the 1 ms period sleeps";
    clock.advance(0.5);
    out.setTag("Y");
    EXPECT_TRUE(out.enabled()) << "the router's text wakes it";
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("OUT_2026121229730750AB1.TXT"), "Y");
    EXPECT_FALSE(out.enabled());
    // While it sleeps, another path's status is shown at once.
    drive.write("OUT.TXT", "");
    path("C:\\OUT.TXT");
    EXPECT_EQ(status(), "Present");
    path("C:\\OUT_DATETIMESEQ.TXT");
    EXPECT_EQ(status(), "No File");
}

TEST_F(FileChannelTest, AnUnwritableTargetKeepsTheBufferAndSaysSoOnce) {
    Control& out = main.get("TIM_FILE_OUT");
    out.setInterval(300);
    path("C:\\NO_SUCH_FOLDER\\OUT.TXT");
    out.setTag("KEEP");
    const int before = main.get("LST_DEBUG").listCount();
    channel.TIM_FILE_OUT_Timer();
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(out.tag(), "KEEP");
    ASSERT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_NE(main.get("LST_DEBUG").item(before).find("4 byte(s) kept"), std::string::npos);
    QDir(drive.root()).mkdir("NO_SUCH_FOLDER");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("NO_SUCH_FOLDER/OUT.TXT"), "KEEP");
    EXPECT_EQ(out.tag(), "");
}

TEST_F(FileChannelTest, ThePickerWritesTheChosenFileIntoThePath) {
    path("C:\\IN.TXT");
    dialogs.setNextCancel();
    channel.B_FILE_CHOSE_Click();
    EXPECT_EQ(main.text("INP_FILE_DIR"), "C:\\IN.TXT");
    const std::string chosen = (drive.root() + "//DATA.TXT").toStdString();
    dialogs.setNextText(chosen);
    channel.B_FILE_CHOSE_Click();
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[1].title, "Chose input File");
    EXPECT_EQ(main.text("INP_FILE_DIR"), (drive.root() + "/DATA.TXT").toStdString());
    EXPECT_EQ(main.get("INP_FILE_DIR").toolTip(), main.text("INP_FILE_DIR"));
}

// The write mode's target is opened as the watched file is: a FIFO there is never waited for
// and another user's link is never written through ("Error", the buffer kept, the debugger list
// says so once); the user's own link is followed.
TEST_F(FileChannelTest, WriteModeWritesOnlyARegularFileAndNeverWaits) {
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("PIPE.TXT")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(target, file("FOREIGN.TXT")));
    // Another user: "nobody", or root when the test itself runs as nobody (without the right to
    // change owners, that case is left out).
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    const bool foreign = ::lchown(QFile::encodeName(file("FOREIGN.TXT")).constData(), other, other) == 0;
    ASSERT_TRUE(QFile::link(target, file("OWN.TXT")));
    Control& out = main.get("TIM_FILE_OUT");
    out.setInterval(300);
    struct Case {
        const char* path;
        bool written;
    } cases[] = {{"C:\\PIPE.TXT", false}, {"C:\\FOREIGN.TXT", false}, {"C:\\OWN.TXT", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (std::string(c.path) == "C:\\FOREIGN.TXT" && !foreign)
            continue;
        path(c.path);
        out.setTag("KEEP");
        const int before = main.get("LST_DEBUG").listCount();
        channel.TIM_FILE_OUT_Timer(); // would block on the FIFO if it were opened
        channel.TIM_FILE_OUT_Timer();
        EXPECT_EQ(out.tag(), c.written ? "" : "KEEP");
        EXPECT_EQ(status(), c.written ? "Present" : "Error");
        EXPECT_EQ(main.get("LST_DEBUG").listCount(), before + (c.written ? 0 : 1));
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "KEEP");
}

// File Write on a disk that fills (imitated by a file size limit in a child process): an append
// that fails part way is taken back, the buffer kept; once there is room again, each line
// reaches the file once, whole.
TEST_F(FileChannelTest, FileWriteOnAFullDiskWritesEachLineOnceWhole) {
    path("C:\\OUT.TXT");
    Control& out = main.get("TIM_FILE_OUT");
    out.setInterval(300);
    std::vector<std::string> all;
    std::string expected;
    for (int i = 1; i <= 60; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "W%05d-", i);
        all.push_back(head + std::string(1992, 'z') + "\r"); // 2,000 bytes
        expected += all.back();
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Three lines a tick; the disk fills after twelve and a half.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit room {};
        ::getrlimit(RLIMIT_FSIZE, &room);
        const struct rlimit full { 25'000, room.rlim_max };
        int code = ::setrlimit(RLIMIT_FSIZE, &full) == 0 ? 0 : 2;
        const auto route = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                out.appendTag(all[static_cast<size_t>(i)]);
                if (i % 3 == 2)
                    channel.TIM_FILE_OUT_Timer();
            }
            channel.TIM_FILE_OUT_Timer();
        };
        route(0, 40);
        if (out.tag().empty() || QFileInfo(file("OUT.TXT")).size() != 24'000)
            code = code ? code : 3; // the failed appends left the file as it was
        ::setrlimit(RLIMIT_FSIZE, &room);
        route(40, 60);
        if (!out.tag().empty())
            code = code ? code : 4;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(drive.read("OUT.TXT"), expected);
}

// Lines dropped from the kept output (its bound reached while the file cannot be written) show
// in the file section's status ("Error", the count in its tooltip) until the file is written
// again; the debugger list then says how many went.
TEST_F(FileChannelTest, DroppedOutputShowsInTheStatusUntilTheFileIsWrittenAgain) {
    path("C:\\MISSING\\OUT.TXT"); // its folder is missing: nothing can be written
    Control& out = main.get("TIM_FILE_OUT");
    out.setInterval(300);
    Control& shown = main.get("AFF_FILE_STATUS");
    keepFileOutput(out, "A1\r", &shown, &debug, 8);
    keepFileOutput(out, "A2\r", &shown, &debug, 8);
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(status(), "No File");
    keepFileOutput(out, "A3\r", &shown, &debug, 8);
    EXPECT_EQ(out.tag(), "A2\rA3\r");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(statusColour(), main.get("ROUGE").backColor());
    EXPECT_NE(shown.shownToolTip().find("1 line(s) of the file output dropped"), std::string::npos)
        << shown.shownToolTip();
    ASSERT_TRUE(QDir().mkpath(file("MISSING")));
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(drive.read("MISSING/OUT.TXT"), "A2\rA3\r");
    EXPECT_EQ(shown.shownToolTip(), "FILE STATUS");
    const Control& list = main.get("LST_DEBUG");
    ASSERT_GT(list.listCount(), 0);
    EXPECT_NE(list.item(list.listCount() - 1).find("1 line(s) were dropped"), std::string::npos)
        << list.item(list.listCount() - 1);
}
