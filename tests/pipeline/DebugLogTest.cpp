#include "pipeline/DebugLog.h"
#include "app/MainControls.h"
#include "pipeline/FileHandles.h"
#include "pipeline/Pause.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tools/DebuggerWindowList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {
struct FakeDebugger : DebuggerWindowList {
    std::vector<std::string> items;
    bool scroll = true;
    int selected = -1;
    int debugCount() const override { return static_cast<int>(items.size()); }
    void debugRemoveFirst() override { items.erase(items.begin()); }
    void debugAdd(const std::string& e) override { items.push_back(e); }
    bool autoScroll() const override { return scroll; }
    void debugSelectLast() override { selected = debugCount() - 1; }
};

struct DebugLogFixture : ::testing::Test {
    MainControls controls;
    ProgramState state;
    FakeClock clock;
    DebugLog log{controls, state, clock};
    const Control& list() { return controls.get("LST_DEBUG"); }
};
} // namespace

TEST_F(DebugLogFixture, WritesTheEntryInDecimalOrHex) {
    struct Case {
        std::string text;
        const char* label;
        bool hex;
        std::string expected;
    };
    const Case cases[] = {
        {"AB", "RX SERIAL:", false, "RX SERIAL:AB = DEC:[65][66] [05-03-2024 14:07:09]"},
        {"AB", "RX SERIAL:", true, "RX SERIAL:AB = HEX:[41][42] [05-03-2024 14:07:09]"},
        {"", "RX ALL:", false, "RX ALL: = DEC: [05-03-2024 14:07:09]"},
        {std::string("a\0b", 3), "CMD:", false, "CMD:a?b = DEC:[97][0][98] [05-03-2024 14:07:09]"},
        {std::string("\0\n\xE9", 3), "TX KB:", true, "TX KB:?\n\xE9 = HEX:[00][0A][E9] [05-03-2024 14:07:09]"},
    };
    for (const Case& c : cases) {
        controls.get("SW_DEBUG_DISPLAY", c.hex ? 1 : 0).setValue(Control::True);
        log.ADD_DEBUG(c.text, c.label);
        EXPECT_EQ(list().item(list().listCount() - 1), c.expected);
    }
}

TEST_F(DebugLogFixture, KeepsTheLast100AndHexOnlyChangesNewEntries) {
    for (int i = 0; i < 101; ++i)
        log.ADD_DEBUG(std::to_string(i), "RX ALL:");
    ASSERT_EQ(list().listCount(), 100);
    EXPECT_EQ(list().item(0).substr(0, 8), "RX ALL:1");
    controls.get("SW_DEBUG_DISPLAY", 1).setValue(Control::True);
    log.ADD_DEBUG("A", "CMD:");
    EXPECT_NE(list().item(98).find("DEC:"), std::string::npos);
    EXPECT_NE(list().item(99).find("HEX:[41]"), std::string::npos);
}

// A long text is shown cut after kMaxShownText characters, with its length, its codes only for
// what is shown: 100 entries of routed lines of 1 MiB stay small, in both lists.
TEST_F(DebugLogFixture, ALongEntryIsShownCutWithItsLength) {
    const std::string cut(DebugLog::kMaxShownText, '7');
    std::string codes;
    for (size_t i = 0; i < cut.size(); ++i)
        codes += "[55]";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {cut, "TX TCP:" + cut + " = DEC:" + codes + " [05-03-2024 14:07:09]"},
        {cut + "8", "TX TCP:" + cut + "... (1025 characters) = DEC:" + codes + " [05-03-2024 14:07:09]"},
        {std::string(1 << 20, '7'),
         "TX TCP:" + cut + "... (1048576 characters) = DEC:" + codes + " [05-03-2024 14:07:09]"},
    };
    for (const Case& c : cases) {
        log.ADD_DEBUG(c.text, "TX TCP:");
        EXPECT_EQ(list().item(list().listCount() - 1), c.expected);
    }
    FakeDebugger window;
    log.setDebuggerWindow(&window);
    state.BIG_DEBUGGER = -1;
    const std::string line(1 << 20, '1');
    for (int i = 0; i < 100; ++i)
        log.ADD_DEBUG(line, "TX TCP:");
    size_t bytes = 0, windowBytes = 0;
    for (int i = 0; i < list().listCount(); ++i)
        bytes += list().item(i).size();
    for (const std::string& item : window.items)
        windowBytes += item.size();
    EXPECT_LT(bytes, 1024u * 1024u);
    EXPECT_LT(windowBytes, 1024u * 1024u);
}

TEST_F(DebugLogFixture, MirrorsIntoTheOpenDebuggerWindow) {
    FakeDebugger window;
    log.setDebuggerWindow(&window);
    log.ADD_DEBUG("x", "CMD:"); // not open yet
    EXPECT_TRUE(window.items.empty());
    state.BIG_DEBUGGER = -1;
    for (int i = 0; i < 105; ++i)
        log.ADD_DEBUG(std::to_string(i), "RX ALL:");
    EXPECT_EQ(window.items.size(), 100u);
    EXPECT_EQ(window.selected, 99);
    window.scroll = false;
    window.selected = 3;
    log.ADD_DEBUG("y", "CMD:");
    EXPECT_EQ(window.selected, 3);
    EXPECT_EQ(window.items.back().substr(0, 5), "CMD:y");
}

TEST(Pause, EndsAfterItsTimeAtMidnightAndAtOnceForZero) {
    FakeClock clock;
    clock.setStep(0.001);
    PAUSE(clock, 0);
    EXPECT_EQ(clock.reads(), 2);
    PAUSE(clock, -5);
    EXPECT_EQ(clock.reads(), 4);
    const int before = clock.reads();
    PAUSE(clock, 0.05);
    EXPECT_NEAR(clock.reads() - before, 51, 1);
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 500)));
    clock.setStep(0.1);
    const int atMidnight = clock.reads();
    PAUSE(clock, 1.0); // would end at 00:00:00.5 but ends when the clock wraps
    EXPECT_LE(clock.reads() - atMidnight, 7);
}

TEST(FileHandles, CloseAllFilesClosesEveryOpenFile) {
    QTemporaryDir dir;
    auto& files = FileHandles::instance();
    ASSERT_NE(files.open(dir.filePath("a"), QIODevice::WriteOnly), nullptr);
    ASSERT_NE(files.open(dir.filePath("b"), QIODevice::WriteOnly), nullptr);
    EXPECT_EQ(files.open(dir.filePath("no/such/c"), QIODevice::ReadOnly), nullptr);
    EXPECT_EQ(files.openCount(), 2);
    CLOSE_ALL_FILES();
    EXPECT_EQ(files.openCount(), 0);
    CLOSE_ALL_FILES();
}
