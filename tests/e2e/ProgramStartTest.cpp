// The real program under a real X server: it starts, shows its main window, and ends when told.
#include "tests/support/TempDrive.h"
#include "tests/support/XWindows.h"

#include <QProcess>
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
