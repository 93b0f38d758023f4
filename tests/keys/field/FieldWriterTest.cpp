// The field writer on a laid-out desktop: which window a title names (LST_ACT_WIN), writing
// into and pressing the numbered controls of that window only, SEND_TO_FIELD's click marker.
#include "app/MainControls.h"
#include "keys/WindowFieldWriter.h"
#include "tests/support/FakeWindowSystem.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

struct FieldWriterTest : testing::Test {
    FieldWriterTest() {
        windows.addWindow(12345, "Notes");
        windows.addWindow(777, "");
        windows.addWindow(502, "order entry");
        windows.addWindow(501, "Order Entry, main");
        for (WindowId w : {501, 502, 777, 12345})
            windows.addForm(w, 3, {"Apply", "Send"});
    }
    // Windows whose forms changed, with what changed.
    std::vector<WindowId> touched() {
        std::vector<WindowId> out;
        for (auto& [w, form] : windows.forms) {
            bool written = false;
            for (const std::string& t : form.fieldTexts)
                written = written || !t.empty();
            if (written || !form.presses.empty())
                out.push_back(w);
        }
        return out;
    }

    MainControls main;
    FakeWindowSystem windows;
    WindowFieldWriter writer{main, windows};
};

} // namespace

TEST_F(FieldWriterTest, ListsTheDesktopFrontToBackWithCommasMadeBlanks) {
    writer.findWindow("x");
    const std::vector<std::string> rows{"501,Order Entry  main", "502,order entry", "777,<777>", "12345,Notes"};
    EXPECT_EQ(main.get("LST_ACT_WIN").items(), rows);
    EXPECT_FALSE(main.get("LST_ACT_WIN").visible());
    // Refilled, not added to, at the next call.
    windows.windows.erase(777);
    std::erase(windows.stacking, WindowId{777});
    writer.findWindow("x");
    EXPECT_EQ(main.get("LST_ACT_WIN").listCount(), 3);
}

TEST_F(FieldWriterTest, TitleIsFoundInAnyCaseAnywhereInTheRowFirstWindowWins) {
    struct Case {
        const char* title;
        WindowId expected;
    } cases[] = {
        {"ORDER ENTRY", 501}, // both match: the front one
        {"order entry", 501},
        {"entry  main", 501}, // the title's comma became a blank
        {"Entry, main", 0},   // so a comma never matches
        {"502,ORDER", 502},   // handle and comma are part of the row
        {"2345", 12345},      // digits can match a handle
        {"<777>", 777},       // an untitled window by its handle
        {"", 501},            // empty: the frontmost window
        {"Spreadsheet", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writer.findWindow(c.title), c.expected) << c.title;
}

TEST_F(FieldWriterTest, WritesAndPressesOnlyTheNumberedControlOfThatWindow) {
    EXPECT_TRUE(writer.writeField("notes", 2, "4711"));
    EXPECT_EQ(windows.forms[12345].fieldTexts, (std::vector<std::string>{"", "4711", ""}));
    // The whole text is replaced; ANSI characters go to the window as they are (the window
    // system converts them for the target).
    EXPECT_TRUE(writer.writeField("notes", 2, "M\xFCller \x80"));
    EXPECT_EQ(windows.forms[12345].fieldTexts[1], "M\xFCller \x80");
    EXPECT_TRUE(writer.clickButton("NOTES", 2));
    EXPECT_EQ(windows.forms[12345].presses, std::vector<int>{2});
    EXPECT_EQ(touched(), std::vector<WindowId>{12345});
}

TEST_F(FieldWriterTest, NothingHappensWithoutAWindowOrControl) {
    struct Case {
        const char* title;
        int n;
    } cases[] = {{"Spreadsheet", 1}, {"notes", 0}, {"notes", 4}, {"notes", -1}};
    for (const Case& c : cases) {
        EXPECT_FALSE(writer.writeField(c.title, c.n, "x")) << c.title << c.n;
        EXPECT_FALSE(writer.clickButton(c.title, c.n)) << c.title << c.n;
    }
    // A window that does not answer accessibility requests.
    windows.forms[12345].accessible = false;
    EXPECT_FALSE(writer.writeField("notes", 1, "x"));
    EXPECT_FALSE(writer.clickButton("notes", 1));
    EXPECT_TRUE(touched().empty());
}

TEST_F(FieldWriterTest, SendToFieldPressesOnlyForTheExactClickMarker) {
    writer.SEND_TO_FIELD("notes", 1, "[[CLICKBUTTON]]");
    EXPECT_EQ(windows.forms[12345].presses, std::vector<int>{1});
    EXPECT_EQ(windows.forms[12345].fieldTexts[0], "");
    for (const char* text : {"[[clickbutton]]", " [[CLICKBUTTON]]", "[[CLICKBUTTON]] "}) {
        writer.SEND_TO_FIELD("notes", 1, text);
        EXPECT_EQ(windows.forms[12345].fieldTexts[0], text);
    }
    EXPECT_EQ(windows.forms[12345].presses.size(), 1u);
    writer.SEND_TO_FIELD("notes", 3, "");
    EXPECT_EQ(windows.forms[12345].fieldTexts[2], "");
}
