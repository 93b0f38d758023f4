// The real program under a real X server: it starts, shows its main window, and ends when told.
#include "tests/support/TempDrive.h"
#include "tests/support/XWindows.h"

#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace corvane::test;

TEST(ProgramStart, ShowsTheMainWindow) {
    TempDrive drive;
    QProcess program;
    program.setProgram(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    ASSERT_TRUE(program.waitForStarted(5000));
    const unsigned long window = waitForWindow("Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S", 30000);
    EXPECT_NE(window, 0u);
    EXPECT_TRUE(windowViewable(window, 30000)); // a first start shows the window
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(5000));
}

TEST(ProgramStart, SaysClearlyThatItNeedsADisplay) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"), {});
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("needs an X display"));
}

// A display that cannot be reached (an autostart entry run before X is up, a stale DISPLAY) ends
// the start with one line that names the display, and a failure exit, not Qt's abort.
TEST(ProgramStart, SaysClearlyThatTheDisplayCannotBeOpened) {
    // A loopback port nobody listens on, as the display whose X server would listen there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int closedPort = probe.serverPort();
    probe.close();
    ASSERT_GT(closedPort, 6000);
    const QString unreachable = QStringLiteral("127.0.0.1:%1").arg(closedPort - 6000);
    for (const QString& display : {unreachable, QStringLiteral("no display here")}) {
        SCOPED_TRACE(display.toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"), {});
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(program.exitCode(), 0);
        const QStringList lines =
            QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("selvarin cannot open the X display ") + display + ": "))
            << lines.front().toStdString();
    }
}

// A second copy without an instance name ends at once, and says why on one line of its standard
// error: which configuration the running copy holds, through which lock file.
TEST(ProgramStart, ASecondCopySaysWhichCopyIsInTheWay) {
    TempDrive drive;
    QProcess first;
    first.setProgram(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"));
    first.start();
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_NE(waitForWindow("Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S", 30000), 0u);

    QProcess second;
    second.start(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(second.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    const QString lockFile = drive.root() + QStringLiteral("/.selvarin.lock");
    const QStringList told = lines.filter(QStringLiteral("already runs"));
    ASSERT_EQ(told.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(told.front().contains(lockFile)) << told.front().toStdString();
    EXPECT_TRUE(told.front().contains(drive.root())) << told.front().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(5000));
}
