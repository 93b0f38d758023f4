#include "platform/Drive.h"
#include "tests/support/TempDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

TEST(Drive, MapsWindowsPathsOntoTheDriveFolderIgnoringCase) {
    TempDrive temp;
    temp.write("CorvaneProduction.CFG/General.cfg", "x");
    Drive drive(temp.root(), QString()); // the mapping as the program has it, without a sandbox
    const QString root = temp.root();
    struct Case {
        const char* windows;
        QString local;
    };
    const Case cases[] = {
        {"C:\\CorvaneProduction.CFG\\GENERAL.CFG", root + "/CorvaneProduction.CFG/General.cfg"},
        {"c:\\corvaneproduction.cfg\\NEW.CFG", root + "/CorvaneProduction.CFG/NEW.CFG"},
        {"C:\\", root + "/"},
        {"D:\\data\\x.txt", QFileInfo(root).absolutePath() + "/D/data/x.txt"},
        {"/tmp/plain/path.txt", "/tmp/plain/path.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drive.toLocal(c.windows), c.local) << c.windows;
    EXPECT_TRUE(drive.exists("C:\\CORVANEPRODUCTION.CFG\\general.CFG"));
}

// The tests' drive is a sandbox: a path leading out of its temporary folder is refused, so no
// command of a test can read, write or delete anything else.
TEST(Drive, TheTestDriveRefusesPathsOutsideItsFolder) {
    TempDrive temp;
    const QString box = temp.sandbox();
    struct Case {
        const char* windows;
        QString local;
    };
    const QString refused = QString::fromLatin1(Drive::kRefusedPath);
    const Case cases[] = {
        {"C:\\x.txt", temp.root() + "/x.txt"},
        {"C:\\a\\..\\b.txt", temp.root() + "/a/../b.txt"},
        {"D:\\x", box + "/D/x"},
        {"C:\\..\\..\\x", refused},
        {"C:\\..\\C\\..\\..\\etc\\passwd", refused},
        {"/etc/x", refused},
        {"relative.txt", refused},
        {"..\\x", refused},
    };
    for (const Drive& drive : {Drive(), temp.drive(), Drive(temp.root())})
        for (const Case& c : cases)
            EXPECT_EQ(drive.toLocal(c.windows), c.local) << c.windows;
    // Without the sandbox (the program) the same paths map where they say.
    EXPECT_EQ(Drive(temp.root(), QString()).toLocal("/etc/x"), "/etc/x");
}

TEST(Drive, PlainFileNamesNeverNameAPathElsewhere) {
    EXPECT_EQ(plainFileName("GENERAL.CFG"), "GENERAL.CFG");
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "C:x"})
        EXPECT_EQ(plainFileName(bad), "") << bad;
}

TEST(Drive, AtomicWriteReplacesWholeAndKeepsTheOldFileOnFailure) {
    TempDrive temp;
    const QString path = temp.root() + "/GENERAL.CFG";
    ASSERT_TRUE(writeFileAtomically(path, "first\r\n"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    ASSERT_TRUE(writeFileAtomically(path, "second\r\n"));
    EXPECT_EQ(temp.read("GENERAL.CFG"), "second\r\n");
    // A failed write says why and leaves no partial file behind.
    QString error;
    EXPECT_FALSE(writeFileAtomically(temp.root() + "/missing/dir/x", "y", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(temp.root()).entryList(QDir::Files), QStringList{"GENERAL.CFG"});
}

// A killed atomic write leaves "<name>.CVTMP-" and six letters or digits; only such files are
// cleared, of one name or of every name, whatever else looks like a copy.
TEST(Drive, OnlyTheAtomicWritesOwnTemporaryFilesAreCleared) {
    TempDrive temp;
    const QStringList all{
        "CVCFGDIR.TXT.CVTMP-aB3dE9", "cvcfgdir.txt.CVTMP-000000",     "SKIN.TXT.CVTMP-Zz9Zz9", "CVCFGDIR.TXT.aB3dE9",
        "CVCFGDIR.TXT.CVTMP-aB3dE",  "CVCFGDIR.TXT.CVTMP-aB3dE9.bak", "GENERAL.CFG.141226",    ".CVTMP-aB3dE9"};
    for (const QString& name : all)
        temp.write(name, "x");
    auto left = [&] {
        QStringList names = QDir(temp.root()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    removeTemporaryCopies(temp.root(), "CVCFGDIR.TXT");
    QStringList expected{".CVTMP-aB3dE9",       "CVCFGDIR.TXT.CVTMP-aB3dE", "CVCFGDIR.TXT.CVTMP-aB3dE9.bak",
                         "CVCFGDIR.TXT.aB3dE9", "GENERAL.CFG.141226",       "SKIN.TXT.CVTMP-Zz9Zz9"};
    EXPECT_EQ(left(), expected);
    removeTemporaryCopies(temp.root());
    expected.removeAll("SKIN.TXT.CVTMP-Zz9Zz9");
    EXPECT_EQ(left(), expected);
    // A successful write leaves none.
    ASSERT_TRUE(writeFileAtomically(temp.root() + "/SKIN.TXT", "skin\r\n"));
    expected.append("SKIN.TXT");
    expected.sort();
    EXPECT_EQ(left(), expected);
}

namespace {
void writePlain(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
QByteArray readPlain(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

// A link planted at the name a save writes (to a file elsewhere, or dangling) is replaced by the
// saved file; the file it points to is never written.
// Records are written on a thread of their own while the window thread may sweep the same folder
// for leftovers (a configuration load, an interrupted save finished): a sweep never takes the
// temporary file of a write still under way, so every write lands, and none is left behind.
TEST(Drive, ASweepForLeftoversLeavesAWriteUnderWayAlone) {
    TempDrive temp;
    const QString record = temp.root() + "/FILE_POS.TMP";
    const std::string bytes(64 * 1024, 'r');
    std::atomic<bool> done{false};
    int failed = 0;
    QString error;
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i)
            if (!writeFileAtomically(record, bytes, &error))
                ++failed;
        done = true;
    });
    int sweeps = 0;
    while (!done) {
        removeTemporaryCopies(temp.root());
        ++sweeps;
    }
    writer.join();
    EXPECT_EQ(failed, 0) << error.toStdString() << " (" << sweeps << " sweeps)";
    EXPECT_EQ(temp.read("FILE_POS.TMP"), bytes);
    EXPECT_EQ(QDir(temp.root()).entryList(QDir::Files | QDir::Hidden), QStringList{"FILE_POS.TMP"});
}

TEST(Drive, SavesReplaceALinkAtTheirNameAndNeverWriteThroughIt) {
    struct Case {
        const char* what;
        bool (*write)(const QString&, std::string_view, QString*);
    };
    const Case writers[] = {{"atomic", writeFileAtomically}, {"new file", writeNewFile}, {"append", appendToFile}};
    for (const Case& c : writers) {
        SCOPED_TRACE(c.what);
        TempDrive temp;
        QDir(temp.sandbox()).mkdir("elsewhere");
        const QString victim = temp.sandbox() + "/elsewhere/victim.txt";
        writePlain(victim, "victim");
        const QString link = temp.root() + "/link.txt";
        const QString dangling = temp.root() + "/dangling.txt";
        const QString notYet = temp.sandbox() + "/elsewhere/created-through-link.txt";
        ASSERT_TRUE(QFile::link(victim, link));
        ASSERT_TRUE(QFile::link(notYet, dangling));
        ASSERT_TRUE(c.write(link, "saved\r\n", nullptr));
        ASSERT_TRUE(c.write(dangling, "saved too\r\n", nullptr));
        EXPECT_EQ(readPlain(victim), "victim");
        EXPECT_FALSE(QFileInfo::exists(notYet));
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_FALSE(QFileInfo(dangling).isSymLink());
        EXPECT_EQ(readPlain(link), "saved\r\n");
        EXPECT_EQ(readPlain(dangling), "saved too\r\n");
        // A folder at the name is never removed: the save fails and says why.
        QDir(temp.root()).mkdir("folder");
        QString error;
        EXPECT_FALSE(c.write(temp.root() + "/folder", "x", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QFileInfo(temp.root() + "/folder").isDir());
    }
    // An append adds to a regular file.
    TempDrive temp;
    ASSERT_TRUE(appendToFile(temp.root() + "/log.txt", "one\r\n"));
    ASSERT_TRUE(appendToFile(temp.root() + "/log.txt", "two\r\n"));
    EXPECT_EQ(readPlain(temp.root() + "/log.txt"), "one\r\ntwo\r\n");
}

TEST(Drive, RegularFilesAreReadWholeWithinTheirBoundOnly) {
    TempDrive temp;
    writePlain(temp.root() + "/small", "12345");
    writePlain(temp.root() + "/exact", QByteArray(64, 'x'));
    writePlain(temp.root() + "/large", QByteArray(65, 'x'));
    const QString fifo = temp.root() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(temp.root()).mkdir("folder");
    struct Case {
        const char* name;
        FileRead::Status status;
        size_t size;
    };
    const Case cases[] = {
        {"small", FileRead::Status::Read, 5},      {"exact", FileRead::Status::Read, 64},
        {"large", FileRead::Status::TooLarge, 0},  {"fifo", FileRead::Status::NotAFile, 0},
        {"folder", FileRead::Status::NotAFile, 0}, {"missing", FileRead::Status::CannotOpen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileRead r = readRegularFile(temp.root() + "/" + c.name, 64);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.bytes.size(), c.size);
    }
}

// A file is read through a symbolic link only when the link is the user's own (a package the
// user picked through a link of their own still reads); a link of another user, or one leading to
// a FIFO, is never followed or opened.
TEST(Drive, RegularFilesAreReadThroughTheUsersOwnLinkOnly) {
    TempDrive temp;
    const QString target = temp.root() + "/package";
    writePlain(target, "12345");
    const QString fifo = temp.root() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(target, temp.root() + "/own"));
    ASSERT_TRUE(QFile::link(fifo, temp.root() + "/tofifo"));
    ASSERT_TRUE(QFile::link(target, temp.root() + "/foreign"));
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    const bool foreign = ::lchown(QFile::encodeName(temp.root() + "/foreign").constData(), other, other) == 0;
    struct Case {
        const char* name;
        FileRead::Status status;
        size_t size;
    };
    const Case cases[] = {
        {"own", FileRead::Status::Read, 5},
        {"tofifo", FileRead::Status::NotAFile, 0},
        {"foreign", FileRead::Status::CannotOpen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "foreign" && !foreign)
            continue;
        const FileRead r = readRegularFile(temp.root() + "/" + c.name, 64);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.bytes.size(), c.size);
    }
}
