// What the file channel reads and where it writes its work files: regular files only, links only
// when they are the user's own, large files in bounded parts, a copy made elsewhere when the
// watched folder has no room.
#include "tests/channels/FileChannelTestSupport.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::test::filechannel;

// A FIFO or a device at the watched path is not read (an open would wait for a writer and
// freeze the program): "Error", looked at again at every poll; a folder stays "Not Found".
TEST_F(FileChannelTest, OnlyARegularFileIsRead) {
    const QByteArray fifo = QFile::encodeName(file("PIPE.TXT"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A writer that comes only later: a reading open would wait for it, then take its line.
    QProcess writer;
    writer.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("sleep 2; echo FROM_PIPE > \"$0\""), file("PIPE.TXT")});
    ASSERT_TRUE(writer.waitForStarted());
    QDir(drive.root()).mkdir("FOLDER");
    // A device node (as /dev/null) in the folder; made where the system lets the test.
    const bool device = ::mknod(QFile::encodeName(file("DEVICE.TXT")).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    struct Case {
        std::string path;
        bool erase;
        const char* status;
    } cases[] = {
        {"C:\\PIPE.TXT", false, "Error"},
        {"C:\\DEVICE.TXT", true, "Error"},
        {"C:\\FOLDER", false, "Not Found"},
        {"C:\\FOLDER", true, "Not Found"},
    };
    for (const Case& c : cases) {
        if (c.path == "C:\\DEVICE.TXT" && !device)
            continue;
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path(c.path);
        runPoll(channel);
        EXPECT_EQ(status(), c.status) << c.path;
        EXPECT_EQ(lines(), Lines{}) << c.path;
    }
    writer.kill();
    writer.waitForFinished();
    // Later polls look again: a regular file put at the path is read.
    QFile::remove(file("PIPE.TXT"));
    drive.write("PIPE.TXT", "A\n");
    path("C:\\PIPE.TXT");
    main.setValue("SW_FILE_READ_ERASE", 1);
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"A"});
}

// The type of the watched path is looked at before anything is opened: a FIFO (or a device: a
// serial port's lines would toggle at every poll), at the path, behind the user's own link, or at
// the name of the previous look, is never opened.
TEST_F(FileChannelTest, AFileThatIsNotRegularIsNeverOpened) {
    const QByteArray fifo = QFile::encodeName(file("PIPE.TXT"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(file("PIPE.TXT"), file("LINK.TXT")));
    drive.write("SUB/IN.TXT", "A\n");
    const QByteArray listFifo = QFile::encodeName(file("SUB/FILE_LST.TMP"));
    ASSERT_EQ(::mkfifo(listFifo.constData(), 0600), 0);
    // Every open of either FIFO is seen.
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, fifo.constData(), IN_OPEN), 0);
    ASSERT_GE(::inotify_add_watch(opens, listFifo.constData(), IN_OPEN), 0);
    struct Case {
        std::string path;
        bool erase;
    } cases[] = {
        {"C:\\PIPE.TXT", true},  {"C:\\PIPE.TXT", false},    {"C:\\LINK.TXT", true},
        {"C:\\LINK.TXT", false}, {"C:\\SUB\\IN.TXT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.erase ? ", read and delete" : ", incremental"));
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path(c.path);
        runPoll(channel);
        EXPECT_EQ(status(), "Error");
        EXPECT_EQ(lines(), Lines{});
        char events[4096];
        EXPECT_LT(::read(opens, events, sizeof events), 0) << "opened";
    }
    ::close(opens);
}

// A file far larger than any part: read and handed on in parts (a line past the bound in parts of
// at most 1 MiB, told, nothing lost), and the memory the passes take stays flat.
TEST_F(FileChannelTest, ALargeFileIsReadInBoundedParts) {
    const std::string line(48 * 1024 * 1024, 'x');
    size_t bytes = 0;
    size_t largest = 0;
    size_t parts = 0;
    receiver.onLine = [&](const std::string& part) {
        bytes += part.size();
        largest = std::max(largest, part.size());
        ++parts;
        receiver.received.clear();
    };
    const auto peakGrowthMb = [](const std::function<void()>& run) {
        const auto kb = [](const char* field) {
            QFile status(QStringLiteral("/proc/self/status"));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& l : status.readAll().split('\n'))
                if (l.startsWith(field))
                    return l.mid(static_cast<int>(strlen(field))).trimmed().split(' ').first().toLongLong();
            return 0LL;
        };
        // The peak is counted anew from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const long long before = kb("VmRSS:");
        run();
        return (kb("VmHWM:") - before) / 1024;
    };
    {
        QFile f(file("BIG.TXT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3; ++i) {
            f.write(line.data(), static_cast<qint64>(line.size()));
            f.write("\r\n");
        }
    }
    path("C:\\BIG.TXT");
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "read and delete" : "incremental");
        main.setValue("SW_FILE_READ_ERASE", erase ? 1 : 0);
        bytes = largest = parts = 0;
        const long long growth = peakGrowthMb([&] { runPoll(channel); });
        EXPECT_EQ(status(), "Present");
        // Incremental hands each line on with a CR.
        EXPECT_EQ(bytes, 3 * line.size() + (erase ? 0 : 3));
        EXPECT_LE(largest, FileChannel::kMaxLine);
        EXPECT_GE(parts, 3 * line.size() / FileChannel::kMaxLine);
        EXPECT_LT(growth, 40) << "MB over the size before the pass";
    }
    EXPECT_FALSE(exists("BIG.TXT"));
    // The incremental pass kept the file it saw as its previous look, whole.
    EXPECT_EQ(QFileInfo(file("FILE_LST.TMP")).size(), static_cast<qint64>(3 * (line.size() + 2)));
}

// Read-and-delete makes its private copy elsewhere when it cannot be made beside the file: in the
// temporary folder when the disk beside it is full, as a named file removed at once where files
// without a name are refused, and from the file itself when no copy can be made anywhere. The
// lines arrive once and the file goes.
TEST_F(FileChannelTest, ReadAndDeleteReadsAFileThatCannotBeCopiedBesideItself) {
    const QString beside = drive.root();
    struct Case {
        const char* name;
        std::function<int(const QString&, FileChannel::CopyStep)> fault;
    } cases[] = {
        {"no room beside the file",
         [&](const QString& folder, FileChannel::CopyStep step) {
             return folder == beside && step == FileChannel::CopyStep::Write ? ENOSPC : 0;
         }},
        {"files without a name refused",
         [](const QString&, FileChannel::CopyStep step) {
             return step == FileChannel::CopyStep::UnnamedOpen ? EOPNOTSUPP : 0;
         }},
        {"no copy anywhere",
         [](const QString&, FileChannel::CopyStep step) {
             return step == FileChannel::CopyStep::UnnamedOpen ? EOPNOTSUPP : ENOSPC;
         }},
    };
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    for (const bool leases : {true, false}) {
        channel.setLeasesAllowed(leases);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (leases ? ", with leases" : ", without leases"));
            channel.setCopyFault(c.fault);
            drive.write("IN.TXT", "A\nB\n");
            if (!leases)
                runPoll(channel); // taken once unchanged for one poll
            runPoll(channel);
            EXPECT_EQ(lines(), (Lines{"A", "B"}));
            EXPECT_EQ(status(), "Present");
            EXPECT_FALSE(exists("IN.TXT"));
            EXPECT_EQ(QDir(beside).entryList({QStringLiteral("FILE_*")}, QDir::Files | QDir::Hidden), QStringList{})
                << "a copy left behind";
        }
    }
    channel.setCopyFault({});
}

// The work files beside the watched one are never written through a symbolic link put at their
// names (another user's link in a shared folder would have the program overwrite its target).
TEST_F(FileChannelTest, WorkFilesAreNotWrittenThroughLinks) {
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PRIVATE");
    }
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\n");
    // A link at FILE_CPY.TMP: removed, the copy made anew; the link's target is untouched.
    ASSERT_TRUE(QFile::link(victim, file("FILE_CPY.TMP")));
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"A\r"});
    EXPECT_EQ(drive.read("FILE_LST.TMP"), "A\n");
    EXPECT_FALSE(QFileInfo(file("FILE_LST.TMP")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(file("FILE_CPY.TMP")) || QFileInfo(file("FILE_CPY.TMP")).isSymLink());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "PRIVATE");

    // A link at FILE_LST.TMP, dangling or not: the pass fails, nothing is created or read there.
    const QString nowhere = outside.filePath(QStringLiteral("created"));
    for (const QString& target : {nowhere, victim}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(file("FILE_LST.TMP"));
        ASSERT_TRUE(QFile::link(target, file("FILE_LST.TMP")));
        append("IN.TXT", "B\n");
        runPoll(channel);
        EXPECT_EQ(status(), "Error");
        EXPECT_EQ(lines(), Lines{});
        EXPECT_FALSE(QFile::exists(nowhere));
    }
}

// The watched path is followed through a symbolic link only when the link is the user's own.
TEST_F(FileChannelTest, AWatchedLinkIsFollowedOnlyWhenItIsTheUsersOwn) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SECRET\n");
    }
    path("C:\\IN.TXT");
    ASSERT_TRUE(QFile::link(secret, file("IN.TXT")));
    const QByteArray link = QFile::encodeName(file("IN.TXT"));
    // Another user: "nobody", or root when the test itself runs as nobody.
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    if (::lchown(link.constData(), other, other) != 0)
        GTEST_SKIP() << "a link of another user needs the right to change owners";
    runPoll(channel);
    runPoll(channel);
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(lines(), Lines{});
    EXPECT_TRUE(QFile::exists(secret));
    // The user's own link is followed.
    ASSERT_EQ(::lchown(link.constData(), ::geteuid(), ::getegid()), 0);
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"SECRET"});
}

// A link is followed only when every link of its chain is the user's own: the user's own link
// to another user's link in a shared folder is refused for an output and for the watched file
// ("Error", one debugger line each); nothing is written through it or read from it.
TEST_F(FileChannelTest, ALinkChainThroughAnotherUsersLinkIsRefused) {
    QTemporaryDir shared;
    const QString victim = shared.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SECRET1\n");
    }
    const QString handover = shared.filePath(QStringLiteral("handover.txt"));
    ASSERT_TRUE(QFile::link(victim, handover));
    // Another user: "nobody", or root when the test itself runs as nobody.
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    if (::lchown(QFile::encodeName(handover).constData(), other, other) != 0)
        GTEST_SKIP() << "a link of another user needs the right to change owners";
    ASSERT_TRUE(QFile::link(handover, file("OUT.TXT")));
    ASSERT_TRUE(QFile::link(handover, file("IN.TXT")));
    const auto victimText = [&] {
        QFile f(victim);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(gone)");
    };

    Control& out = main.get("TIM_FILE_OUT");
    path("C:\\OUT.TXT");
    out.setInterval(300);
    out.setTag("LINE\r");
    int before = main.get("LST_DEBUG").listCount();
    channel.TIM_FILE_OUT_Timer();
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(out.tag(), "LINE\r");
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_EQ(victimText(), "SECRET1\n");

    out.setInterval(0);
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    before = main.get("LST_DEBUG").listCount();
    runPoll(channel);
    runPoll(channel);
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(victimText(), "SECRET1\n");

    // A chain of the user's own links is followed.
    ASSERT_EQ(::lchown(QFile::encodeName(handover).constData(), ::geteuid(), ::getegid()), 0);
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"SECRET1"});
}
