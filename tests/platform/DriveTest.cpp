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
    Drive drive;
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
