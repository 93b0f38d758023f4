// The master word's file is read as every file of the drive is: a FIFO at its name is never
// waited on, a folder or a file past the byte bound is not read; each leaves no master word (only
// a missing file gives the default) and is told on the error output.
#include "app/ConfigLock.h"
#include "config/CfgText.h"
#include "tests/support/TempDrive.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test {
namespace {

TEST(MasterWordFile, AFileThatCannotBeReadLeavesNoMasterWordAndIsTold) {
    TempDrive tmp;
    const Drive drive = tmp.drive();
    const QString at = tmp.root() + QStringLiteral("/CVMASTERPWD.TXT");
    const QByteArray local = QFile::encodeName(at);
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
    EXPECT_EQ(ConfigLock::readMasterWord(drive), ConfigLock::DefaultMasterWord);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(at);
        QDir(at).removeRecursively();
        switch (c.kind) {
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(local.constData(), 0600), 0);
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(at));
            break;
        case Kind::PastBound:
            tmp.write(QStringLiteral("CVMASTERPWD.TXT"), "Other\r\n");
            ASSERT_EQ(::truncate(local.constData(), kMaxCfgFileBytes + 1), 0);
            break;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(ConfigLock::readMasterWord(drive), "");
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(told, std::string("selvarin: C:\\CVMASTERPWD.TXT not read: ") + c.why + "\n");
    }
    QDir(at).removeRecursively();
    QFile::remove(at);
    tmp.write(QStringLiteral("CVMASTERPWD.TXT"), "  Other \r\nsecond\r\n");
    EXPECT_EQ(ConfigLock::readMasterWord(drive), "Other");
}

} // namespace
} // namespace corvane::test
