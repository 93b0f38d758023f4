// CVCFGDIR.TXT in "C:\" and in the current folder moves the configuration root.
#include "tests/config/ConfigFixture.h"

#include "platform/Ansi.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test {
namespace {

// Moves the process's current folder into the sandbox for each test. The destructor puts back the
// old current folder, so later tests find it unchanged.
class Redirect : public ConfigFixture {
protected:
    // The current folder lies inside the test's drive sandbox, which refuses any other.
    Redirect() : m_current(temp.sandbox() + QStringLiteral("/current")), m_oldCurrent(QDir::currentPath()) {
        // The folder is made before setCurrent, because the current folder cannot be set to a path
        // that does not exist.
        QDir().mkpath(m_current.path());
        QDir::setCurrent(m_current.path());
    }
    ~Redirect() override { QDir::setCurrent(m_oldCurrent); }
    // Writes the bytes exactly as given, adding no line end, so cases control CR and LF
    // themselves.
    void writeCurrent(const std::string& bytes) {
        QFile f(m_current.filePath(QStringLiteral("CVCFGDIR.TXT")));
        f.open(QIODevice::WriteOnly);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // Returns "" when the file cannot be opened, so a missing file and an empty one compare alike.
    std::string readCurrent() const {
        QFile f(m_current.filePath(QStringLiteral("CVCFGDIR.TXT")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    QDir m_current;
    QString m_oldCurrent;
};

// Root rules: the default root applies with no file. A current-folder file overrides the drive
// file, and only its first line counts. A current-folder line naming the default root in any
// letter case leaves the drive file's root in place. Blanks are trimmed. The watcher runs at 5000
// whenever a redirect file exists, even one that changes nothing, and is 0 without one.
TEST_F(Redirect, RootFromTheFiles) {
    struct Case {
        const char* name;
        const char* driveFile;   // nullptr: none
        const char* currentFile; // nullptr: none
        std::string root;
        bool watcher;
    };
    const Case cases[] = {
        {"no redirect", nullptr, nullptr, "C:\\CorvaneProduction.CFG", false},
        {"drive file", "D:\\CFG\r\n", nullptr, "D:\\CFG", true},
        {"current folder wins", "D:\\CFG\r\n", "E:\\X\r\nignored\r\n", "E:\\X", true},
        {"default root in any case changes nothing", "D:\\CFG\r\n", "c:\\corvaneproduction.cfg\r\n", "D:\\CFG", true},
        {"blanks trimmed", "  D:\\CFG  \r\n", nullptr, "D:\\CFG", true},
        {"default root still starts the watcher", "C:\\CorvaneProduction.CFG\r\n", nullptr, "C:\\CorvaneProduction.CFG",
         true},
        {"empty line changes nothing", "\r\n", nullptr, "C:\\CorvaneProduction.CFG", true},
        {"empty file changes nothing", "", nullptr, "C:\\CorvaneProduction.CFG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainControls m;
        m.setText("AFF_INSTANCE", "");
        ProgramState st;
        ConfigStore s(m, st, drive, nullptr, nullptr);
        // Both redirect files are removed first, so each case sees only the files it writes.
        QFile::remove(temp.root() + "/CVCFGDIR.TXT");
        QFile::remove(m_current.filePath(QStringLiteral("CVCFGDIR.TXT")));
        if (c.driveFile)
            temp.write(QStringLiteral("CVCFGDIR.TXT"), c.driveFile);
        if (c.currentFile)
            writeCurrent(c.currentFile);
        s.APPLY_SKIN();
        EXPECT_EQ(m.text("AFF_CFG_DIR"), c.root);
        EXPECT_EQ(s.watcherInterval(), c.watcher ? 5000 : 0);
    }
}

// A FIFO at either file's name is never waited on, a file past the byte bound is not read: each
// is told in the debugger list and taken as no file (the other file still moves the root).
TEST_F(Redirect, AFileThatCannotBeReadIsToldAndTakenAsNone) {
    struct Case {
        bool inCurrentFolder;
        bool fifo; // else past the byte bound
        const char* why;
    };
    const Case cases[] = {
        {false, true, "a FIFO stands at its name"},
        {false, false, "larger than 64 MiB"},
        {true, true, "a FIFO stands at its name"},
        {true, false, "larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inCurrentFolder ? "current folder, " : "drive, ") + c.why);
        MainControls m;
        m.setText("AFF_INSTANCE", "");
        ProgramState st;
        // The store gets a debug log here, so the refusal can be read back from LST_DEBUG.
        DebugLog debug(m, st, clock);
        ConfigStore s(m, st, drive, &debug, nullptr);
        const QString driveFile = temp.root() + "/CVCFGDIR.TXT";
        const QString currentFile = m_current.filePath(QStringLiteral("CVCFGDIR.TXT"));
        QFile::remove(driveFile);
        QFile::remove(currentFile);
        // The other file moves the root.
        if (c.inCurrentFolder)
            temp.write(QStringLiteral("CVCFGDIR.TXT"), "D:\\CFG\r\n");
        const QString refused = c.inCurrentFolder ? currentFile : driveFile;
        const QByteArray local = QFile::encodeName(refused);
        if (c.fifo) {
            // mkfifo puts a named pipe, readable and writable by the owner only, at the file's
            // name. A plain read of it would block until some writer opened the pipe.
            ASSERT_EQ(::mkfifo(local.constData(), 0600), 0);
        } else {
            QFile f(refused);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("E:\\X\r\n");
            f.close();
            // truncate extends the short file with zero bytes to one byte past kMaxCfgFileBytes,
            // so the bound is crossed without writing that much data.
            ASSERT_EQ(::truncate(local.constData(), kMaxCfgFileBytes + 1), 0);
        }
        s.APPLY_SKIN();
        // A refused drive file leaves the default root and no watcher. A refused current-folder
        // file lets the drive file still set D:\CFG and start the watcher.
        EXPECT_EQ(m.text("AFF_CFG_DIR"), c.inCurrentFolder ? "D:\\CFG" : "C:\\CorvaneProduction.CFG");
        EXPECT_EQ(s.watcherInterval(), c.inCurrentFolder ? 5000 : 0);
        const std::vector<std::string> rows = m.get("LST_DEBUG").items();
        ASSERT_EQ(rows.size(), 1u);
        // Named by its whole path: the folder it stands in, then the name.
        const std::string folder = qStringToAnsi(QFileInfo(refused).dir().dirName());
        const std::string told = folder + "/CVCFGDIR.TXT not read: " + c.why;
        EXPECT_NE(rows[0].find(told), std::string::npos) << rows[0];
        // The FIFO or oversized file is removed, so it cannot reach the next case.
        QFile::remove(refused);
    }
}

// The instance suffix "_A" is appended to the root "C:\CFG", giving "C:\CFG_A". Both folders are
// created, and LOAD_MAIN_CFG then reads GENERAL.CFG from the instance folder, taking its fourth
// line as the prefix.
TEST_F(Redirect, CreatesTheRootAndTheInstanceFolderAndLoadsFromThem) {
    temp.write(QStringLiteral("CVCFGDIR.TXT"), "C:\\CFG\r\n");
    main.setText("AFF_INSTANCE", "_A");
    store.APPLY_SKIN();
    EXPECT_TRUE(QFileInfo(temp.root() + "/CFG").isDir());
    EXPECT_TRUE(QFileInfo(temp.root() + "/CFG_A").isDir());
    EXPECT_EQ(store.instanceFolder(), "C:\\CFG_A");
    temp.write(QStringLiteral("CFG_A/GENERAL.CFG"), ".2\r\n\r\n 1 \r\nredirected\r\n");
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.text("INP_PREFIX"), "redirected");
}

// The parent C:\NO does not exist, so neither it nor the root below it is created.
TEST_F(Redirect, MissingParentCreatesNothing) {
    temp.write(QStringLiteral("CVCFGDIR.TXT"), "C:\\NO\\CFG\r\n");
    store.APPLY_SKIN();
    EXPECT_FALSE(QFileInfo::exists(temp.root() + "/NO"));
}

// Each redirect file is written only when it is missing, so the second save, with E:\OTHER, leaves
// both holding D:\CFG.
TEST_F(Redirect, SaveWritesMissingFilesOnly) {
    main.setText("AFF_CFG_DIR", "D:\\CFG");
    store.writeConfigFolderRedirect();
    EXPECT_EQ(temp.read(QStringLiteral("CVCFGDIR.TXT")), "D:\\CFG\r\n");
    EXPECT_EQ(readCurrent(), "D:\\CFG\r\n");
    main.setText("AFF_CFG_DIR", "E:\\OTHER");
    store.writeConfigFolderRedirect();
    EXPECT_EQ(temp.read(QStringLiteral("CVCFGDIR.TXT")), "D:\\CFG\r\n");
    EXPECT_EQ(readCurrent(), "D:\\CFG\r\n");
}

TEST_F(Redirect, SkinAppliedAfterTheFolders) {
    bool folderThere = false;
    main.setText("AFF_INSTANCE", "_B");
    // The hook records whether the instance folder exists at the moment the skin is applied, which
    // shows the folders are made first.
    store.hooks().applySkin = [&] { folderThere = QFileInfo(temp.root() + "/CorvaneProduction.CFG_B").isDir(); };
    store.APPLY_SKIN();
    EXPECT_TRUE(folderThere);
}

} // namespace
} // namespace corvane::test
