// FileSetCommit: a set of files is replaced whole or not at all, whenever the writing stops, and
// the start-up's recovery leaves no stray files.
#include "tests/config/ConfigFixture.h"

#include "config/FileSetCommit.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test {
namespace {

using Folder = std::map<QString, std::string>;

Folder listFolder(const QString& folder) {
    Folder out;
    const QDir dir(folder);
    for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(dir.filePath(e));
        f.open(QIODevice::ReadOnly);
        out[e] = f.readAll().toStdString();
    }
    return out;
}

void fillFolder(const QString& folder, const Folder& files) {
    for (const auto& [name, bytes] : files) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

class Commit : public ::testing::Test {
protected:
    QString folder() const { return temp.root(); }
    TempDrive temp;
    const Folder oldSet{{"TOUCHE_INP.CFG", "old-in\r\n"},
                        {"TOUCHE_OUT.CFG", "old-out\r\n"},
                        {"TELNET_QUESTIONS.CFG", "old-q\r\n"},
                        {"notes.txt", "not ours\r\n"}};
    // The new set rewrites two files, drops the questionnaire and adds GENERAL.CFG.
    const std::vector<FileSetCommit::File> newFiles{{"TOUCHE_INP.CFG", "new-in\r\n"},
                                                    {"TOUCHE_OUT.CFG", "new-out\r\n"},
                                                    {"TELNET_QUESTIONS.CFG", std::nullopt},
                                                    {"GENERAL.CFG", "new-general\r\n"}};
    const Folder newSet{{"TOUCHE_INP.CFG", "new-in\r\n"},
                        {"TOUCHE_OUT.CFG", "new-out\r\n"},
                        {"GENERAL.CFG", "new-general\r\n"},
                        {"notes.txt", "not ours\r\n"}};
};

TEST_F(Commit, ReplacesTheWholeSetAndLeavesNothingElse) {
    fillFolder(folder(), oldSet);
    const FileSetCommit::Result r = FileSetCommit::commit(folder(), newFiles);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(listFolder(folder()), newSet);
}

// Stopping after every step in turn, as a kill at that moment would, then recovering as the next
// start does: before the marker the old set stays, from the marker on the new set is complete.
TEST_F(Commit, StoppedAtAnyStepRecoversOneWholeSet) {
    // Three new files, the marker, four renames or removals, the marker's removal.
    const int steps = 3 + 1 + 4 + 1;
    for (int stop = 0; stop <= steps; ++stop) {
        SCOPED_TRACE("stopped after " + std::to_string(stop) + " steps");
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        fillFolder(folder(), oldSet);
        FileSetCommit::Options options;
        options.stopAfter = stop;
        FileSetCommit::commit(folder(), newFiles, options);
        const bool marked = QFileInfo::exists(QDir(folder()).filePath(FileSetCommit::kMarkerName));
        EXPECT_EQ(FileSetCommit::recover(folder()), marked);
        EXPECT_EQ(listFolder(folder()), stop < 4 ? oldSet : newSet);
    }
}

TEST_F(Commit, FileThatCannotBeWrittenLeavesTheOldSet) {
    fillFolder(folder(), oldSet);
    FileSetCommit::Options options;
    options.writer = [](const QString& path, std::string_view bytes, QString* error) {
        if (path.contains(QLatin1String("TOUCHE_OUT.CFG"))) {
            *error = QStringLiteral("disk full");
            return false;
        }
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes.data(), static_cast<qint64>(bytes.size())) >= 0;
    };
    const FileSetCommit::Result r = FileSetCommit::commit(folder(), newFiles, options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedName, "TOUCHE_OUT.CFG");
    EXPECT_EQ(r.error, QStringLiteral("disk full"));
    EXPECT_EQ(listFolder(folder()), oldSet);
}

TEST_F(Commit, TargetsKeepTheSpellingOfTheFilesTheyReplace) {
    fillFolder(folder(), {{"general.cfg", "old\r\n"}});
    ASSERT_TRUE(FileSetCommit::commit(folder(), {{"GENERAL.CFG", "new\r\n"}}).ok);
    EXPECT_EQ(listFolder(folder()), (Folder{{"general.cfg", "new\r\n"}}));
}

TEST_F(Commit, NamesThatAreNotPlainFileNamesWriteNothing) {
    for (const char* bad : {"../x.CFG", "sub/x.CFG", "C:x.CFG", "..", ""}) {
        SCOPED_TRACE(bad);
        const FileSetCommit::Result r = FileSetCommit::commit(folder(), {{"A.CFG", "a"}, {bad, "x"}});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(listFolder(folder()).empty());
    }
}

// A marker that cannot be read whole (a FIFO at its name, a file past the byte bound) is never
// waited on: it decides nothing (the undecided copies go, as without a marker), is told, and
// what stands at its name is left as it is.
TEST_F(Commit, AMarkerThatCannotBeReadDecidesNothingAndIsTold) {
    MainControls main;
    ProgramState state;
    FakeClock clock;
    DebugLog debug(main, state, clock);
    const QString marker = QDir(folder()).filePath(FileSetCommit::kMarkerName);
    const QByteArray local = QFile::encodeName(marker);
    struct Case {
        bool fifo; // else past the byte bound
        const char* why;
    };
    for (const Case& c : {Case{true, "a FIFO stands at its name"}, Case{false, "larger than 64 MiB"}}) {
        SCOPED_TRACE(c.why);
        QFile::remove(marker);
        fillFolder(folder(), {{"GENERAL.CFG", "kept\r\n"}, {"GENERAL.CFG.CVNEW", "undecided\r\n"}});
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(local.constData(), 0600), 0);
        } else {
            fillFolder(folder(), {{FileSetCommit::kMarkerName, "R GENERAL.CFG\nEND\n"}});
            ASSERT_EQ(::truncate(local.constData(), kMaxCfgFileBytes + 1), 0);
        }
        main.get("LST_DEBUG").clear();
        EXPECT_FALSE(FileSetCommit::recover(folder(), &debug));
        EXPECT_EQ(temp.read(QStringLiteral("GENERAL.CFG")), "kept\r\n");
        EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/GENERAL.CFG.CVNEW")));
        struct stat st {};
        ASSERT_EQ(::lstat(local.constData(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), c.fifo);
        const std::vector<std::string> rows = main.get("LST_DEBUG").items();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0].find(std::string(FileSetCommit::kMarkerName) + " not read: " + c.why), std::string::npos)
            << rows[0];
    }
}

TEST_F(Commit, RecoveryRemovesTheProgramsOwnLeftoversOnly) {
    fillFolder(folder(), {{"GENERAL.CFG", "kept\r\n"},
                          {"GENERAL.CFG.CVNEW", "undecided\r\n"},
                          {"TOUCHE_INP.CFG.CVTMP-aB3dE9", "temporary copy of a killed write\r\n"},
                          {"SKIN_MAIN.TXT.CVTMP-Q1w2E3", "temporary copy of a killed skin save\r\n"},
                          {"GENERAL.CFG.141226", "a user's copy of 14 December\r\n"},
                          {"TOUCHE_INP.CFG.backup", "a user's backup\r\n"},
                          {"TOUCHE_INP.CFG.aB3dE9", "a user's copy\r\n"},
                          {"notes.txt.Xy12Z9", "someone else's\r\n"},
                          {"GENERAL.CFG.bak", "a user's copy\r\n"}});
    EXPECT_FALSE(FileSetCommit::recover(folder()));
    EXPECT_EQ(listFolder(folder()), (Folder{{"GENERAL.CFG", "kept\r\n"},
                                            {"GENERAL.CFG.141226", "a user's copy of 14 December\r\n"},
                                            {"TOUCHE_INP.CFG.backup", "a user's backup\r\n"},
                                            {"TOUCHE_INP.CFG.aB3dE9", "a user's copy\r\n"},
                                            {"notes.txt.Xy12Z9", "someone else's\r\n"},
                                            {"GENERAL.CFG.bak", "a user's copy\r\n"}}));
}

// Links planted at the new copies' names (while the program runs) are replaced, never written
// through: the files they point to stay as they were and no target becomes a link, whether the
// commit runs whole or a recovery finishes it.
TEST_F(Commit, NewCopiesNeverWriteThroughPlantedLinks) {
    const QString outside = temp.sandbox() + "/outside";
    QDir().mkpath(outside);
    fillFolder(outside, {{"victim-in", "victim\r\n"}, {"victim-marker", "marker victim\r\n"}});
    auto plant = [&](const QString& name, const QString& to) {
        ASSERT_TRUE(QFile::link(outside + "/" + to, QDir(folder()).filePath(name)));
    };
    fillFolder(folder(), oldSet);
    plant("TOUCHE_INP.CFG.CVNEW", "victim-in");
    plant(QString(FileSetCommit::kMarkerName) + ".CVNEW", "victim-marker");
    plant("GENERAL.CFG.CVNEW", "created-through-link");
    ASSERT_TRUE(FileSetCommit::commit(folder(), newFiles).ok);
    EXPECT_EQ(listFolder(outside), (Folder{{"victim-in", "victim\r\n"}, {"victim-marker", "marker victim\r\n"}}));
    EXPECT_EQ(listFolder(folder()), newSet);
    for (const auto& [name, bytes] : newSet)
        EXPECT_FALSE(QFileInfo(QDir(folder()).filePath(name)).isSymLink()) << name.toStdString();

    // A recovery finds a marker whose new copy is a link: the target is never replaced by it.
    fillFolder(folder(), {{FileSetCommit::kMarkerName, "R TOUCHE_OUT.CFG\nEND\n"}});
    plant("TOUCHE_OUT.CFG.CVNEW", "victim-in");
    EXPECT_TRUE(FileSetCommit::recover(folder()));
    EXPECT_FALSE(QFileInfo(QDir(folder()).filePath("TOUCHE_OUT.CFG")).isSymLink());
    EXPECT_EQ(listFolder(folder()), newSet);
}

// The two halves of a commit: a staged set changes no target until it is finished, and one
// whose copies went meanwhile is not finished at all.
TEST_F(Commit, StagedSetChangesNothingUntilFinished) {
    fillFolder(folder(), oldSet);
    FileSetCommit::Staged staged;
    ASSERT_TRUE(FileSetCommit::stage(folder(), newFiles, staged).ok);
    Folder withCopies = oldSet;
    for (const char* n : {"TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "GENERAL.CFG"})
        withCopies[QString(n) + ".CVNEW"] = listFolder(folder())[QString(n) + ".CVNEW"];
    EXPECT_EQ(listFolder(folder()), withCopies);
    ASSERT_TRUE(FileSetCommit::finish(staged).ok);
    EXPECT_EQ(listFolder(folder()), newSet);

    fillFolder(folder(), oldSet);
    QFile::remove(QDir(folder()).filePath("GENERAL.CFG"));
    ASSERT_TRUE(FileSetCommit::stage(folder(), newFiles, staged).ok);
    QFile::remove(QDir(folder()).filePath("TOUCHE_OUT.CFG.CVNEW"));
    const FileSetCommit::Result r = FileSetCommit::finish(staged);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedName, "TOUCHE_OUT.CFG");
    EXPECT_EQ(listFolder(folder()), oldSet);
}

// The child: saves numbered rule pairs into the folder named by the environment until killed.
TEST(CommitChild, SavesPairsUntilKilled) {
    const QByteArray dir = qgetenv("CORVANE_COMMIT_CHILD_FOLDER");
    if (dir.isEmpty())
        GTEST_SKIP() << "run by Commit.KilledMidSaveNeverMixesTwoSaves";
    const QString folder = QString::fromLocal8Bit(dir);
    for (int i = 0;; ++i) {
        const std::string n = std::to_string(i) + "\r\n";
        FileSetCommit::commit(folder, {{"TOUCHE_INP.CFG", "in " + n}, {"TOUCHE_OUT.CFG", "out " + n}});
    }
}

TEST_F(Commit, KilledMidSaveNeverMixesTwoSaves) {
    fillFolder(folder(), {{"TOUCHE_INP.CFG", "in start\r\n"}, {"TOUCHE_OUT.CFG", "out start\r\n"}});
    int mixedBeforeRecovery = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_COMMIT_CHILD_FOLDER"), folder());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CommitChild.SavesPairsUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(QRandomGenerator::global()->bounded(20, 120));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());
        Folder f = listFolder(folder());
        if (f["TOUCHE_INP.CFG"].substr(3) != f["TOUCHE_OUT.CFG"].substr(4))
            ++mixedBeforeRecovery;
        FileSetCommit::recover(folder());
        f = listFolder(folder());
        ASSERT_EQ(f.size(), 2u) << "stray files after recovery";
        EXPECT_EQ(f["TOUCHE_INP.CFG"].substr(3), f["TOUCHE_OUT.CFG"].substr(4));
    }
    // Only informative: how often a kill fell between the renames.
    RecordProperty("mixed_before_recovery", mixedBeforeRecovery);
}

// The load finishes a save that was cut short between its renames before it reads the rules.
using CommitLoad = ConfigFixture;

TEST_F(CommitLoad, LoadFinishesAnInterruptedSaveFirst) {
    writeCfg("TOUCHE_INP.CFG", "old\r\n");
    writeCfg("TOUCHE_OUT.CFG", "OLD\r\n");
    FileSetCommit::Options options;
    options.stopAfter = 4; // two new files, the marker, then one rename
    FileSetCommit::commit(cfgPath(""), {{"TOUCHE_INP.CFG", "new\r\n"}, {"TOUCHE_OUT.CFG", "NEW\r\n"}}, options);
    ASSERT_EQ(readCfg("TOUCHE_INP.CFG"), "new\r\n");
    ASSERT_EQ(readCfg("TOUCHE_OUT.CFG"), "OLD\r\n"); // the pair is mixed until the load
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.get("LST_TOUCHES", 0).items(), std::vector<std::string>{"new"});
    EXPECT_EQ(main.get("LST_TOUCHES", 1).items(), std::vector<std::string>{"NEW"});
    EXPECT_FALSE(QFileInfo::exists(cfgPath(FileSetCommit::kMarkerName)));
}

} // namespace
} // namespace corvane::test
