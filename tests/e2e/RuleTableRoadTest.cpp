// A shop's rule table end to end: the real program starts on a generated table of 150,000 rules,
// a scan is typed by its last rule into the target window, and an unlock and a lock with no edit
// write the table back byte for byte. A table past the reading bound is left as it is by the
// lock, and the read-only mark in the top band says so.
#include "config/CfgText.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <gtest/gtest.h>

#include <cstdio>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"
#include <X11/Xutil.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kPassword = "e2e";
const QString kInp = QStringLiteral("CorvaneProduction.CFG/TOUCHE_INP.CFG");
const QString kOut = QStringLiteral("CorvaneProduction.CFG/TOUCHE_OUT.CFG");

// Rules IN000000 -> OUT000000 ..., not a first start, a password of the test's own.
std::function<void(ConfigFiles&)> table(size_t rules) {
    return [rules](ConfigFiles& files) {
        files.otherFiles.push_back({"PASSWORD.TAG", "01-02-2024 10:00:00\r\n"});
        files.controls.setText("INP_PASS_CH", kPassword);
        files.rules.reserve(rules);
        char search[32];
        char replace[32];
        for (size_t i = 0; i < rules; ++i) {
            std::snprintf(search, sizeof search, "IN%06zu", i);
            std::snprintf(replace, sizeof replace, "OUT%06zu", i);
            files.rules.emplace_back(search, replace);
        }
    };
}

// Whether the red read-only mark shows in the main window's top band (PIC_READONLY at 2160, 0,
// 300 x 300 twips): its red strokes are on the screen. (Read from the screen: an accessibility
// walk of a window whose rule list holds 150,000 rows takes minutes.)
bool markShown(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    int red = 0;
    if (XImage* image = XGetImage(d, static_cast<Window>(window), 144, 0, 20, 20, AllPlanes, ZPixmap)) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                red += ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return red > 10;
}

TEST(RuleTableRoad, ATableOf150000RulesTypesByItsLastRuleAndALockWritesItBackWhole) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", table(150000));
    const std::string inp = road.drive().read(kInp);
    const std::string out = road.drive().read(kOut);
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.device().write("IN149999\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("OUT149999\n"), 60000), QStringLiteral("OUT149999\n"));
    EXPECT_FALSE(markShown(road.mainWindow()));

    XPerson person;
    ASSERT_TRUE(person.ok());
    const int lockedHeight = person.unlock(road.mainWindow(), kPassword);
    ASSERT_NE(lockedHeight, 0);
    ASSERT_TRUE(person.lock(road.mainWindow(), lockedHeight));
    // The lock's save is done when the window is back to its height (one handler does both).
    EXPECT_TRUE(road.drive().read(kInp) == inp);
    EXPECT_TRUE(road.drive().read(kOut) == out);
    EXPECT_FALSE(markShown(road.mainWindow()));
}

TEST(RuleTableRoad, ATablePastTheBoundIsLeftAsItIsByTheLockWithTheMark) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", table(kMaxCfgFileLines + 5));
    const std::string inp = road.drive().read(kInp);
    const std::string out = road.drive().read(kOut);
    ASSERT_TRUE(road.start());
    EXPECT_TRUE(waitUntil([&] { return markShown(road.mainWindow()); }, 30000)) << "no read-only mark";
    // The rules that were read work.
    ASSERT_TRUE(road.device().write("IN999999\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("OUT999999\n"), 60000), QStringLiteral("OUT999999\n"));

    XPerson person;
    ASSERT_TRUE(person.ok());
    const int lockedHeight = person.unlock(road.mainWindow(), kPassword);
    ASSERT_NE(lockedHeight, 0);
    ASSERT_TRUE(person.lock(road.mainWindow(), lockedHeight));
    EXPECT_TRUE(road.drive().read(kInp) == inp);
    EXPECT_TRUE(road.drive().read(kOut) == out);
    EXPECT_TRUE(markShown(road.mainWindow()));
}

} // namespace
