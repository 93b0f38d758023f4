// B_SAVE_Click: saves only when allowed, never loses the old files, reports failures.
#include "tests/config/ConfigFixture.h"

namespace corvane::test {
namespace {

using Save = ConfigFixture;

TEST_F(Save, NothingWhileLoading) {
    // The "LOAD" tag on B_SAVE blocks the whole save: no handler runs and no file is written.
    main.get("B_SAVE").setTag("LOAD");
    store.B_SAVE_Click();
    EXPECT_TRUE(calls.empty()); // not even the buttons
    EXPECT_FALSE(QFile::exists(cfgPath("GENERAL.CFG")));
}

// The button save is the only handler call. New files get owner read and write permissions only.
// An empty state gives 47 lines in GENERAL.CFG, an empty TOUCHE_INP.CFG and "0\r\n" in
// TOUCHE_REM.CFG.
TEST_F(Save, WritesTheButtonsFirstAndNewFilesForTheOwnerOnly) {
    allowSave();
    store.B_SAVE_Click();
    EXPECT_EQ(calls, std::vector<std::string>{"B_SAVE_CFG_Click"});
    for (const char* n : {"GENERAL.CFG", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(QFile::permissions(cfgPath(n)),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    EXPECT_EQ(splitCfgLines(readCfg("GENERAL.CFG")).size(), 47u);
    EXPECT_EQ(readCfg("TOUCHE_INP.CFG"), "");
    EXPECT_EQ(readCfg("TOUCHE_REM.CFG"), "0\r\n");
}

TEST_F(Save, InterruptedAfterTheTemporaryWriteLeavesTheOldFilesWhole) {
    copyReference();
    store.LOAD_MAIN_CFG();
    main.setText("INP_PREFIX", "changed");
    main.get("LST_TOUCHES", 0).addItem("new");
    main.get("LST_TOUCHES", 1).addItem("pair");
    // The writer stops after the temporary copy of GENERAL.CFG, before the rename.
    store.setFileWriter([](const QString& path, std::string_view bytes, QString* error) {
        // Every file except GENERAL.CFG goes through the normal atomic writer. GENERAL.CFG leaves
        // only a side copy and reports the error "interrupted".
        if (!path.contains(QLatin1String("GENERAL.CFG")))
            return writeFileAtomically(path, bytes, error);
        QFile tmp(path + ".tmp-interrupted");
        tmp.open(QIODevice::WriteOnly);
        tmp.write(bytes.data(), static_cast<qint64>(bytes.size()));
        *error = QStringLiteral("interrupted");
        return false;
    });
    allowSave();
    store.B_SAVE_Click();
    // The save is one set: the rule files written before GENERAL.CFG failed are not replaced either.
    for (const char* n : {"GENERAL.CFG", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"})
        EXPECT_EQ(readCfg(n), referenceFile(n)) << n;
    // A failed save shows PIC_READONLY and logs the file name together with the writer's error
    // text.
    EXPECT_TRUE(main.get("PIC_READONLY").visible());
    const Control& log = main.get("LST_DEBUG");
    ASSERT_GE(log.listCount(), 1);
    EXPECT_NE(log.item(log.listCount() - 1).find("GENERAL.CFG not saved: interrupted"), std::string::npos);
    // The next save that succeeds hides the mark again.
    store.setFileWriter(writeFileAtomically);
    store.B_SAVE_Click();
    EXPECT_FALSE(main.get("PIC_READONLY").visible());
    EXPECT_EQ(splitCfgLines(readCfg("GENERAL.CFG"))[3], "changed");
}

TEST_F(Save, ReadOnlyFolderKeepsTheFilesAndShowsTheMark) {
    // permissionsHold is false when the superuser runs the tests, and the read-only checks below
    // would then not hold.
    if (!permissionsHold())
        GTEST_SKIP() << "the superuser writes into read-only folders";
    copyReference();
    store.LOAD_MAIN_CFG();
    main.setText("INP_PREFIX", "changed");
    // With read and execute rights only, no file can be created or renamed in the folder. Write
    // access is given back before the checks, so the folder can still be cleaned up.
    QFile::setPermissions(temp.root() + "/CorvaneProduction.CFG", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    allowSave();
    store.B_SAVE_Click();
    QFile::setPermissions(temp.root() + "/CorvaneProduction.CFG",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(main.get("PIC_READONLY").visible());
    for (const char* n : {"GENERAL.CFG", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"})
        EXPECT_EQ(readCfg(n), referenceFile(n)) << n;
}

// A missing instance folder shows the read-only mark without opening any dialog.
TEST_F(Save, MissingInstanceFolderShowsTheMark) {
    main.setText("AFF_INSTANCE", "_Gone");
    allowSave();
    store.B_SAVE_Click();
    EXPECT_TRUE(main.get("PIC_READONLY").visible());
    EXPECT_TRUE(dialogs.calls().empty());
}

TEST_F(Save, EmptyDriveSaysSoAndSavesOnlyTheButtons) {
    // Removing the root folder leaves the drive looking empty. One error dialog follows, and only
    // the button save runs.
    QDir(temp.root()).rmdir(QStringLiteral("CorvaneProduction.CFG"));
    allowSave();
    store.B_SAVE_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, "DRIVE C: NOT FOUND !");
    EXPECT_EQ(dialogs.calls()[0].title, "ERROR DRIVE C:");
    EXPECT_EQ(calls, std::vector<std::string>{"B_SAVE_CFG_Click"});
}

// TELNET_QUESTIONS.CFG is left as it was while the questionnaire hook gives no text. Once
// B_CFG_SAVE_Click returns text, that text replaces the file.
TEST_F(Save, QuestionnaireFileWrittenOnlyWhenItsWindowGivesIt) {
    writeCfg("TELNET_QUESTIONS.CFG", "kept\r\n");
    allowSave();
    store.B_SAVE_Click();
    EXPECT_EQ(readCfg("TELNET_QUESTIONS.CFG"), "kept\r\n");
    store.hooks().B_CFG_SAVE_Click = [] { return std::optional<std::string>("Q1\r\n"); };
    store.B_SAVE_Click();
    EXPECT_EQ(readCfg("TELNET_QUESTIONS.CFG"), "Q1\r\n");
}

} // namespace
} // namespace corvane::test
