// SIGTERM while a device's lines are still being typed: the program stops typing at its next
// key, closes the port and ends at once; what was not typed is not typed.
#include "tests/support/SerialRoad.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace corvane::test;

TEST(ShutdownUnderLoad, SigtermEndsTheProgramWithoutTypingTheBacklog) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR));
    ASSERT_TRUE(road.start());

    // 20,000 bytes: 200 lines of 99 characters, far more than is typed in the time allowed.
    std::string backlog;
    for (int k = 0; k < 200; ++k)
        backlog += std::string(99, static_cast<char>('a' + k % 26)) + "\r";
    ASSERT_TRUE(road.device().write(backlog));
    // Typing has begun.
    road.target().waitForLength(100, 30000);
    ASSERT_GE(road.target().text().size(), 100);

    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
    const bool ended = road.program().waitForFinished(10000);
    EXPECT_TRUE(ended) << "still running " << t.elapsed() << " ms after SIGTERM";
    if (ended) {
        EXPECT_EQ(road.program().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(road.program().exitCode(), 0);
    }
    road.target().poll(500);
    EXPECT_LT(road.target().text().size(), static_cast<qsizetype>(backlog.size()));
}
