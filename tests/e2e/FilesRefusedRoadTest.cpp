// Files the program reads from the drive, each with a FIFO (no writer ever comes) or a file past
// the byte bound at its name: the real program starts all the same, types a device's line, says
// on its error output which file it did not read and why, and ends on SIGTERM within five
// seconds. The files of the configuration load with a file of gigabytes at their names: nothing
// of it read. A SIGTERM while the start reads: a clean end. And the debug dump's save with a .CFG
// past the bound in the instance folder.
#include "config/CfgText.h"
#include "config/FileSetCommit.h"
#include "platform/RegularFile.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kInstance = QStringLiteral("CorvaneProduction.CFG/");

// Puts a FIFO, or a sparse file one byte past the bound, at the path.
void block(const QString& path, bool fifo) {
    const QByteArray local = QFile::encodeName(path);
    if (fifo) {
        ASSERT_EQ(::mkfifo(local.constData(), 0600), 0);
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("C:\\X\r\n");
    f.close();
    ASSERT_EQ(::truncate(local.constData(), kMaxCfgFileBytes + 1), 0);
}

// The program types a device's line into the target window, ends on SIGTERM within five seconds,
// and its error output holds `told`.
void answersEndsAndTells(SerialRoad& road, const QString& errors, const std::string& told) {
    ASSERT_TRUE(road.device().write("ANSWER\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("ANSWER\n"), 30000), QStringLiteral("ANSWER\n"));
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
    const bool ended = road.program().waitForFinished(5000);
    EXPECT_TRUE(ended) << "still running " << t.elapsed() << " ms after SIGTERM";
    if (ended) {
        EXPECT_EQ(road.program().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(road.program().exitCode(), 0);
    }
    QFile f(errors);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string said = f.readAll().toStdString();
    EXPECT_NE(said.find(told), std::string::npos) << said;
}

enum class Place { DriveRedirect, FolderRedirect, SerialInit, Skin, Marker };

struct Row {
    const char* name;
    Place place;
    bool fifo; // else past the byte bound
};

class FilesRefusedRoad : public testing::TestWithParam<Row> {};

TEST_P(FilesRefusedRoad, TheProgramStartsAnswersTellsAndEnds) {
    const Row row = GetParam();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR));
    // The program runs in a folder of its own (where the working folder's redirect is looked for),
    // inside the drive's sandbox, out of which the program reaches nothing.
    const QDir working(road.drive().sandbox() + QStringLiteral("/working"));
    ASSERT_TRUE(working.mkpath(QStringLiteral(".")));
    road.program().setWorkingDirectory(working.path());
    const QString errors = working.filePath(QStringLiteral("errors.txt"));
    road.setProgramErrorFile(errors);
    const QString root = road.drive().root() + QLatin1Char('/');
    QString path;
    std::string named; // how the error output names the file
    switch (row.place) {
    case Place::DriveRedirect:
        path = root + QStringLiteral("CVCFGDIR.TXT");
        named = QFile::encodeName(path).toStdString();
        break;
    case Place::FolderRedirect:
        path = working.filePath(QStringLiteral("CVCFGDIR.TXT"));
        named = "/CVCFGDIR.TXT";
        break;
    case Place::SerialInit:
        path = root + kInstance + QStringLiteral("INIT_SERIAL.TXT");
        named = "C:\\CorvaneProduction.CFG\\INIT_SERIAL.TXT";
        break;
    case Place::Skin:
        path = root + kInstance + QStringLiteral("SkinMain_Label_CFG.TXT");
        named = QFile::encodeName(path).toStdString();
        break;
    case Place::Marker:
        path = root + kInstance + QLatin1String(FileSetCommit::kMarkerName);
        named = QFile::encodeName(path).toStdString();
        break;
    }
    block(path, row.fifo);
    ASSERT_TRUE(road.start());
    answersEndsAndTells(road, errors,
                        named + " not read: " + (row.fifo ? "a FIFO stands at its name" : "larger than 64 MiB"));
}

const Row kRows[] = {
    {"DriveRedirectFifo", Place::DriveRedirect, true},
    {"DriveRedirectPastBound", Place::DriveRedirect, false},
    {"FolderRedirectFifo", Place::FolderRedirect, true},
    {"FolderRedirectPastBound", Place::FolderRedirect, false},
    {"SerialInitFifo", Place::SerialInit, true},
    {"SerialInitPastBound", Place::SerialInit, false},
    {"SkinFifo", Place::Skin, true},
    {"SkinPastBound", Place::Skin, false},
    {"CommitMarkerFifo", Place::Marker, true},
    {"CommitMarkerPastBound", Place::Marker, false},
};

INSTANTIATE_TEST_SUITE_P(Files, FilesRefusedRoad, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The bytes the process has read so far (read() and its kin, whatever they read from): -1 when
// its /proc entry cannot be read.
long long bytesReadBy(qint64 pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A sparse file of three gigabytes (no disk taken) holding one line at its start.
void putHugeFile(const QString& path, long long size = 3LL * 1000 * 1000 * 1000) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x\r\n");
    f.close();
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
}

// The files of the configuration load, the on-screen buttons and the keyboard window (the
// layout L of KB_DEFAULT.CFG, shown at the start): the start refuses a huge one before it reads
// a byte of it, answers and ends on SIGTERM with status 0.
struct LoadRow {
    const char* file;
    bool answers; // the serial road still leads to the target without that file
};

class LoadFilePastTheBound : public testing::TestWithParam<LoadRow> {};

TEST_P(LoadFilePastTheBound, IsNotReadAndTheStartGoesOn) {
    const LoadRow row = GetParam();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [](ConfigFiles& files) {
        files.controls.setValue("SW_ENABLE_VKB", 1);
        files.controls.setValue("SW_KB_PAGE", 1);
        files.otherFiles.emplace_back("KB_DEFAULT.CFG", "L\r\n");
        files.otherFiles.emplace_back("KB_B_L.CFG", "");
        files.otherFiles.emplace_back("KB_G_L.CFG", "");
        files.otherFiles.emplace_back("DEFAULT_BUTTONS.CFG", "");
        files.otherFiles.emplace_back("TELNET_QUESTIONS.CFG", "");
    });
    putHugeFile(road.drive().root() + QLatin1Char('/') + kInstance + QLatin1String(row.file));
    ASSERT_TRUE(road.start());
    const qint64 pid = road.program().processId();
    if (row.answers) {
        ASSERT_TRUE(road.device().write("ANSWER\r"));
        EXPECT_EQ(road.target().waitForText(QStringLiteral("ANSWER\n"), 30000), QStringLiteral("ANSWER\n"));
    }
    // Everything the program read up to here, its libraries' files and the X connection
    // included, is far below the one bound a read of the file would have reached.
    const long long read = bytesReadBy(pid);
    ASSERT_GE(read, 0);
    EXPECT_LT(read, kMaxCfgFileBytes / 4) << read << " bytes read";
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    ASSERT_TRUE(road.program().waitForFinished(5000));
    EXPECT_EQ(road.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(road.program().exitCode(), 0);
}

const LoadRow kLoadRows[] = {
    {"GENERAL.CFG", false},         {"TOUCHE_INP.CFG", true},      {"TOUCHE_OUT.CFG", true}, {"TOUCHE_REM.CFG", true},
    {"TELNET_QUESTIONS.CFG", true}, {"DEFAULT_BUTTONS.CFG", true}, {"KB_B_L.CFG", true},     {"KB_G_L.CFG", true},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadFilePastTheBound, testing::ValuesIn(kLoadRows),
                         [](const testing::TestParamInfo<LoadRow>& info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// A SIGTERM while the start reads a large rule table (32 MiB of 1,000-byte rules, within the
// bounds) ends the start once that file is read: the process ends by itself with status 0.
TEST(StartStop, ASigtermWhileTheStartReadsEndsItCleanly) {
    TempDrive drive;
    ConfigFiles files;
    files.rules = {{"a", "b"}};
    files.writeTo(drive);
    constexpr long long kTable = kMaxCfgFileBytes / 2;
    {
        QFile table(drive.root() + QLatin1Char('/') + kInstance + QStringLiteral("TOUCHE_INP.CFG"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        const QByteArray rule = QByteArray(998, 'r') + "\r\n";
        for (long long written = 0; written < kTable; written += rule.size())
            ASSERT_EQ(table.write(rule), rule.size());
    }
    ProgramProcess program(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"));
    ASSERT_TRUE(program.launch());
    const qint64 pid = program.processId();
    // The barrier: the start is reading the table (more read than a whole start reads besides).
    long long read = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            read = bytesReadBy(pid);
            return read > kTable / 8;
        },
        60000));
    ASSERT_LT(read, kTable * 3 / 4) << "the start had read most of the table";
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(10000)) << "still running after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// The debug dump's save reads every .CFG of the instance folder: one past the bound is named in
// the dump as not read and told with why; the program goes on, answers and ends on SIGTERM.
TEST(FilesRefusedRoadDump, TheDumpSavesAndTellsTheFileItCannotRead) {
    const std::string password = "e2e";
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600",
                    [&](ConfigFiles& files) { files.controls.setText("INP_PASS_CH", password); });
    const QDir working(road.drive().sandbox() + QStringLiteral("/working"));
    ASSERT_TRUE(working.mkpath(QStringLiteral(".")));
    road.program().setWorkingDirectory(working.path());
    const QString errors = working.filePath(QStringLiteral("errors.txt"));
    road.setProgramErrorFile(errors);
    // Not a first use: no first-unlock notice.
    road.drive().write(kInstance + QStringLiteral("PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
    const QString folder = road.drive().root() + QLatin1Char('/') + kInstance;
    block(folder + QStringLiteral("BIG.CFG"), false);
    ASSERT_TRUE(road.start());

    XPerson person;
    ASSERT_TRUE(person.ok());
    const Window main = road.mainWindow();
    ASSERT_NE(main, 0u);
    ASSERT_NE(person.unlock(main, password), 0);
    // "Save Debugger Data" at 3060, 2520 (2040 x 315) of the debugger panel.
    person.openDebuggerPanel(main);
    person.clickInPanel(main, 3060 + 1020, 2520 + 157);
    QString dump;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList found = QDir(folder).entryList({QStringLiteral("CorvanePDebug_*.txt")}, QDir::Files);
        if (found.isEmpty())
            return false;
        dump = QDir(folder).filePath(found.front());
        return true;
    }));
    // The message saying where the dump is: closed as a person does.
    const Window said = person.waitShown("Debugger saved");
    ASSERT_NE(said, 0u);
    ASSERT_TRUE(person.key("Return"));
    ASSERT_TRUE(waitUntil([&] { return waitForViewableWindow("Debugger saved", 0) == 0; }));
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    EXPECT_NE(text.find("CONFIG FILE: C:\\CorvaneProduction.CFG\\BIG.CFG\r\n*** THIS FILE COULD NOT BE READ ***\r\n"),
              std::string::npos);
    // The device's line goes to the target once it holds the focus again.
    ASSERT_TRUE(focusOn(road.target().window()));
    answersEndsAndTells(road, errors, "C:\\CorvaneProduction.CFG\\BIG.CFG not read: larger than 64 MiB");
}

} // namespace
