#include "platform/Drive.h"
#include "tests/support/TempDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
