// What the program's end cut is kept in the instance folder for the next start, read there, kept
// while nobody has looked (a second end adds to it), and removed once the user looked; a FIFO or a
// link at its name is neither waited on nor followed.
#include "app/KeysCutRecord.h"
#include "platform/controls/ControlSet.h"
#include "tests/support/TempDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvane;
using corvane::test::TempDrive;

namespace {

class KeysCutRecordTest : public ::testing::Test {
protected:
    KeysCutRecordTest() {
        controls.add("AFF_CFG_DIR", Control::Kind::Label).setText("C:\\CorvaneProduction.CFG");
        controls.add("AFF_INSTANCE", Control::Kind::Label).setText("");
        QDir().mkpath(temp.root() + "/CorvaneProduction.CFG");
    }
    QString file() const { return temp.root() + "/CorvaneProduction.CFG/" + KeysCutRecord::kFileName; }

    TempDrive temp;
    Drive drive = temp.drive();
    ControlSet controls;
};

TEST_F(KeysCutRecordTest, WhatAnEndCutIsReadAtTheNextStartAndGoesOnceTheUserLooked) {
    const std::string cut = "the last line before the end was cut after 11 characters: S002316-400";
    {
        KeysCutRecord end(controls, drive);
        EXPECT_TRUE(end.keep({}));
        EXPECT_FALSE(QFileInfo::exists(file())) << "nothing cut, nothing written";
        EXPECT_TRUE(end.keep({cut}));
    }
    KeysCutRecord start(controls, drive);
    EXPECT_EQ(start.read(), std::vector<std::string>{cut});
    // The program ends again before the user looked: the record keeps both.
    const std::string second = "the last line before the end was cut after 3 characters: S0";
    EXPECT_TRUE(start.keep({second}));
    EXPECT_EQ(KeysCutRecord(controls, drive).read(), (std::vector<std::string>{cut, second}));
    start.forget();
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(KeysCutRecord(controls, drive).read().empty());
}

TEST_F(KeysCutRecordTest, AFifoOrALinkAtItsNameIsNotRead) {
    ASSERT_EQ(::mkfifo(file().toLocal8Bit().constData(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KeysCutRecord(controls, drive).read().empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not read"), std::string::npos);
    ASSERT_TRUE(QFile::remove(file()));
    temp.write("elsewhere.txt", "the last line before the end was cut after 1 characters: x\n");
    ASSERT_TRUE(QFile::link(temp.root() + "/elsewhere.txt", file()));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KeysCutRecord(controls, drive).read().empty());
    testing::internal::GetCapturedStderr();
}

} // namespace
