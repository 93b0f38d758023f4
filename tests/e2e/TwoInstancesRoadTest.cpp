// Two instances of the program on one desk, end to end: each with its own instance folder, its own
// device on a pseudo-terminal and its own till named as its target window, "Sent data only in this
// window" off and on. Scans written to both devices at the same moment, then long lines: every line
// arrives whole in its own till, and none in the other (the other instance activates its till
// between this one's activation and its typing).
#include "tests/support/RowName.h"
#include "tests/support/TwoInstances.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kScans = 20;
constexpr int kLongLines = 5;
constexpr int kLongLength = 600;

// Line k of instance i: scans of 13 digits, long lines of letters; each line is its own.
std::string scan(int i, int k) {
    return std::to_string(i + 1) + "00638133" + std::to_string(1000 + k);
}
std::string longLine(int i, int k) {
    std::string line = (i == 0 ? "one" : "two") + std::to_string(k) + ":";
    while (line.size() < kLongLength)
        line += static_cast<char>((i == 0 ? 'a' : 'n') + line.size() % 13);
    return line;
}

struct Row {
    const char* name;
    bool targetOnly;
};

class TwoInstancesRoad : public testing::TestWithParam<Row> {};

// Writes line k of each instance to its device at the same moment, then waits until both tills
// hold as many lines as were sent to them (a line in the wrong till counts there, so the wait ends).
void sendRound(TwoInstances& desk, std::vector<std::string> (&sent)[2], const std::string (&lines)[2]) {
    for (int i = 0; i < 2; ++i)
        sent[i].push_back(lines[i]);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(desk.road(i).device().write(lines[i] + "\r"));
    const int expected = static_cast<int>(sent[0].size() + sent[1].size());
    QString text[2];
    const auto linesIn = [&](int i) {
        desk.road(i).target().poll();
        text[i] = desk.road(i).target().text();
        return static_cast<int>(text[i].count(QLatin1Char('\n')));
    };
    for (int waited = 0; linesIn(0) + linesIn(1) < expected && waited < 1200; ++waited)
        desk.road(0).target().poll(50);
    ASSERT_EQ(linesIn(0) + linesIn(1), expected)
        << "lines lost; till one: " << text[0].toStdString() << "\ntill two: " << text[1].toStdString();
}

TEST_P(TwoInstancesRoad, EveryLineArrivesWholeInItsOwnTillAndNoneInTheOther) {
    TwoInstances desk(QStringLiteral(CORVANE_BUILD_DIR), GetParam().targetOnly);
    ASSERT_TRUE(desk.start());
    std::vector<std::string> sent[2];
    for (int k = 0; k < kScans; ++k) {
        const std::string lines[2] = {scan(0, k), scan(1, k)};
        ASSERT_NO_FATAL_FAILURE(sendRound(desk, sent, lines)) << "scan " << k;
    }
    for (int k = 0; k < kLongLines; ++k) {
        const std::string lines[2] = {longLine(0, k), longLine(1, k)};
        ASSERT_NO_FATAL_FAILURE(sendRound(desk, sent, lines)) << "long line " << k;
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(TwoInstances::tillTitle(i));
        const QString text = desk.road(i).target().text();
        const TillCount count = countTill(sent[i], sent[1 - i], tillLines(text));
        EXPECT_EQ(count.wrongWindow, 0) << text.toStdString();
        EXPECT_EQ(count.broken, 0) << text.toStdString();
        EXPECT_EQ(tillLines(text), sent[i]) << "every line whole, in the order it came";
    }
}

INSTANTIATE_TEST_SUITE_P(SentDataOnlyInThisWindow, TwoInstancesRoad,
                         testing::Values(Row{"off", false}, Row{"on", true}), RowName());

} // namespace
