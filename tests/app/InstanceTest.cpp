// The instance folder and the single-copy rule.
#include "app/Instance.h"
#include "app/MainControls.h"
#include "config/ConfigStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

// The instance text is appended straight to the root folder name with no separator: empty gives
// the bare root, "_Line2" gives "C:\CorvaneProduction.CFG_Line2", and instanceFile puts a file one
// backslash below it.
TEST(InstanceFolder, RootFollowedDirectlyByTheInstanceSuffix) {
    MainControls main;
    main.setText("AFF_INSTANCE", "");
    EXPECT_EQ(ConfigStore::instanceFolderOf(main), "C:\\CorvaneProduction.CFG");
    main.setText("AFF_INSTANCE", "_Line2");
    EXPECT_EQ(ConfigStore::instanceFolderOf(main), "C:\\CorvaneProduction.CFG_Line2");
    EXPECT_EQ(instanceFile(main, "GENERAL.CFG"), "C:\\CorvaneProduction.CFG_Line2\\GENERAL.CFG");
}

// Locks in a block live until its closing brace, so each acquire meets the earlier claims; the
// named ones still succeed while an unnamed copy holds the folder.
TEST(InstanceLock, AnUnnamedStartEndsWhileAnyOtherCopyRuns) {
    QTemporaryDir dir;
    using R = InstanceLock::Result;
    {
        InstanceLock first(dir.path());
        ASSERT_EQ(first.acquire(false), R::Running);
        InstanceLock second(dir.path());
        EXPECT_EQ(second.acquire(false), R::OtherCopyRuns);
        InstanceLock named(dir.path());
        EXPECT_EQ(named.acquire(true), R::Running); // named starts never test
        InstanceLock sameName(dir.path());
        EXPECT_EQ(sameName.acquire(true), R::Running);
    }
    {
        InstanceLock named(dir.path());
        ASSERT_EQ(named.acquire(true), R::Running);
        InstanceLock unnamed(dir.path());
        EXPECT_EQ(unnamed.acquire(false), R::OtherCopyRuns); // a named copy counts too
    }
    // Every earlier lock is destroyed by now, so an unnamed start succeeds again: a lock gives up
    // its claim when destroyed.
    InstanceLock afterAllEnded(dir.path());
    EXPECT_EQ(afterAllEnded.acquire(false), R::Running);
}

// Two copies of one user meet at the same lock whatever their environment: one started from a
// desktop session and one from a shell without a session's runtime folder.
TEST(InstanceLock, TheSingleCopyRuleDoesNotDependOnTheSessionsRuntimeFolder) {
    QTemporaryDir drive;
    QTemporaryDir runtime;
    // Saved to be put back at the end; isNull tells an unset variable from one set to empty.
    const QByteArray oldDrive = qgetenv("CORVANE_DRIVE_C");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("CORVANE_DRIVE_C", drive.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    InstanceLock first(InstanceLock::defaultFolder());
    ASSERT_EQ(first.acquire(false), InstanceLock::Result::Running);
    // Each defaultFolder call runs under a different runtime setting (unset here, a missing folder
    // below), and each must reach the lock the first copy holds.
    qunsetenv("XDG_RUNTIME_DIR");
    InstanceLock second(InstanceLock::defaultFolder());
    EXPECT_EQ(second.acquire(false), InstanceLock::Result::OtherCopyRuns);
    qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    InstanceLock third(InstanceLock::defaultFolder());
    EXPECT_EQ(third.acquire(false), InstanceLock::Result::OtherCopyRuns);
    oldDrive.isNull() ? qunsetenv("CORVANE_DRIVE_C") : qputenv("CORVANE_DRIVE_C", oldDrive);
    oldRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// No folder can be made under /proc, so acquire answers NoLock rather than OtherCopyRuns and
// error() carries the reason.
TEST(InstanceLock, UnusableFolderLetsTheCopyRunAndSaysWhy) {
    InstanceLock lock(QStringLiteral("/proc/corvane-no-such-folder"));
    EXPECT_EQ(lock.acquire(false), InstanceLock::Result::NoLock);
    EXPECT_FALSE(lock.error().isEmpty());
}
