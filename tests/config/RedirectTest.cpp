// CVCFGDIR.TXT in "C:\" and in the current folder moves the configuration root.
#include "tests/config/ConfigFixture.h"

#include <QTemporaryDir>

namespace corvane::test {
namespace {

class Redirect : public ConfigFixture {
protected:
    // The current folder lies inside the test's drive sandbox, which refuses any other.
    Redirect() : m_current(temp.sandbox() + QStringLiteral("/current")), m_oldCurrent(QDir::currentPath()) {
        QDir().mkpath(m_current.path());
        QDir::setCurrent(m_current.path());
    }
    ~Redirect() override { QDir::setCurrent(m_oldCurrent); }
    void writeCurrent(const std::string& bytes) {
        QFile f(m_current.filePath(QStringLiteral("CVCFGDIR.TXT")));
        f.open(QIODevice::WriteOnly);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string readCurrent() const {
        QFile f(m_current.filePath(QStringLiteral("CVCFGDIR.TXT")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    QDir m_current;
    QString m_oldCurrent;
};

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

TEST_F(Redirect, MissingParentCreatesNothing) {
    temp.write(QStringLiteral("CVCFGDIR.TXT"), "C:\\NO\\CFG\r\n");
    store.APPLY_SKIN();
    EXPECT_FALSE(QFileInfo::exists(temp.root() + "/NO"));
}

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
    store.hooks().applySkin = [&] { folderThere = QFileInfo(temp.root() + "/CorvaneProduction.CFG_B").isDir(); };
    store.APPLY_SKIN();
    EXPECT_TRUE(folderThere);
}

} // namespace
} // namespace corvane::test
