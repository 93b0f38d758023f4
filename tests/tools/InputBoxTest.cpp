/*
 * Tests the input box. SHOW_INPUT_BOX puts its arguments into an InputBoxModule, and a runner
 * opens F_InputBoxCorvane on that module; the answer is returned as a string. The fixture's runner
 * loads the window and records what it shows into seen. It then plays the case's user action and
 * expects that action to have unloaded the window. The last two tests build the window directly on
 * a module, to check its layout and the widen button in twips.
 */
#include "tools/InputBoxCorvane.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

namespace corvane {
namespace {

// The screen is 1280 x 1024 at 15 twips per pixel, so 19200 x 15360 twips; both the box and the
// window get it through these lambdas.
constexpr int kScreenWidth = 1280 * 15;
constexpr int kScreenHeight = 1024 * 15;

// The box as the program runs it, with the user's actions played while it is "open".
class InputBoxTest : public ::testing::Test {
protected:
    // The first lambda gives the screen size. The second runs the window for one call on the
    // module that SHOW_INPUT_BOX has filled, and the answer is read back after it returns.
    InputBoxCorvane box{[] { return QSize(kScreenWidth, kScreenHeight); },
                        [this](InputBoxModule& m) {
                            F_InputBoxCorvane window(m, [] { return kScreenWidth; });
                            window.Form_Load();
                            // What the loaded window shows is recorded before the user acts, so
                            // later edits do not change seen. selectedAll starts false for the
                            // check below.
                            seen = {window.windowTitle().toStdString(),
                                    window.controls().text("AFF_TXT"),
                                    window.controls().text("INP_TXT"),
                                    window.leftTwips(),
                                    window.topTwips(),
                                    window.widthTwips(),
                                    window.heightTwips(),
                                    false};
                            // An empty entry would count as fully selected, so selectedAll also
                            // needs some text. If the entry is not a plain text edit, the cast
                            // fails and selectedAll stays false.
                            if (auto* e = qobject_cast<QPlainTextEdit*>(window.widget("INP_TXT")))
                                seen.selectedAll =
                                    e->textCursor().selectedText() == e->toPlainText() && !e->toPlainText().isEmpty();
                            if (user)
                                user(window);
                            // Every action has to close the window, by a button or by a key.
                            EXPECT_TRUE(window.unloaded());
                        }};
    // Position and height default to -1 and width to 6000; the tests below show that values of 0
    // or below fall back to defaults.
    std::string ask(const std::string& def = "", int left = -1, int top = -1, int height = -1, int width = 6000) {
        return box.SHOW_INPUT_BOX("Prompt text", "Title", def, left, top, height, width);
    }
    struct Seen {
        std::string title, prompt, text;
        int left, top, width, height;
        bool selectedAll;
    } seen{};
    std::function<void(F_InputBoxCorvane&)> user;
};

TEST_F(InputBoxTest, ClosingAnswers) {
    struct Case {
        const char* name;
        const char* defaultText;
        std::function<void(F_InputBoxCorvane&)> action;
        std::string answer;
    };
    auto type = [](const char* text) {
        return [text](F_InputBoxCorvane& w) { w.controls().setText("INP_TXT", text); };
    };
    // OK returns the entry's text, including an untouched default. Cancel and Escape (27) return
    // an empty string even when there is a default.
    const Case cases[] = {
        {"OK keeps the text", "",
         [&](F_InputBoxCorvane& w) {
             type("abc")(w);
             w.B_OK_Click();
         },
         "abc"},
        {"Enter keeps the text", "",
         [&](F_InputBoxCorvane& w) {
             type("abc")(w);
             // Enter (13) is swallowed by returning 0, and it closes the box as OK does.
             EXPECT_EQ(w.INP_TXT_KeyPress(13), 0);
         },
         "abc"},
        {"Cancel empties", "def", [](F_InputBoxCorvane& w) { w.B_CANCEL_Click(); }, ""},
        {"Escape empties", "def", [](F_InputBoxCorvane& w) { EXPECT_EQ(w.INP_TXT_KeyPress(27), 0); }, ""},
        {"OK on an empty box", "", [](F_InputBoxCorvane& w) { w.B_OK_Click(); }, ""},
        {"OK keeps the default", "def", [](F_InputBoxCorvane& w) { w.B_OK_Click(); }, "def"},
        {"line breaks are removed", "",
         [&](F_InputBoxCorvane& w) {
             // CR, LF and CR LF are all stripped rather than turned into blanks, so
             // "ab\r\ncd\ne\rf" becomes "abcdef".
             type("ab\r\ncd\ne\rf")(w);
             w.B_OK_Click();
         },
         "abcdef"},
        {"other keys edit", "",
         [](F_InputBoxCorvane& w) {
             // Other keys come back unchanged for the entry to handle. KeyPress does not insert
             // them itself, so OK still returns "".
             EXPECT_EQ(w.INP_TXT_KeyPress('a'), 'a');
             w.B_OK_Click();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's runner reads user during ask, so it must be set before each call.
        user = c.action;
        EXPECT_EQ(ask(c.defaultText), c.answer);
    }
}

TEST_F(InputBoxTest, LoadShowsPromptTitleAndSelectedDefault) {
    user = [](F_InputBoxCorvane& w) { w.B_OK_Click(); };
    ask("S1");
    EXPECT_EQ(seen.title, "Title");
    EXPECT_EQ(seen.prompt, "Prompt text");
    EXPECT_EQ(seen.text, "S1");
    // A non-empty default opens fully selected.
    EXPECT_TRUE(seen.selectedAll);
    ask("");
    EXPECT_EQ(seen.text, "");
    EXPECT_FALSE(seen.selectedAll);
    // An empty title leaves the caption empty; the texts do not outlive a call.
    box.SHOW_INPUT_BOX("P", "", "", -1, -1, -1, 6000);
    EXPECT_EQ(seen.title, "");
    // After a call the module's prompt, default and result are empty again, so nothing carries
    // into the next box.
    EXPECT_TRUE(box.module().INPUTBOX_PROMPT.empty());
    EXPECT_TRUE(box.module().INPUTBOX_DEFAULT.empty());
    EXPECT_TRUE(box.module().INPUTBOX_RESULT.empty());
}

TEST_F(InputBoxTest, PlaceAndSizeDefaultsAndRememberedWidth) {
    user = [](F_InputBoxCorvane& w) { w.B_OK_Click(); };
    // The first box with no width gets the width the default left is centred for.
    ask("", 0, -5, 0, 0);
    EXPECT_EQ(seen.width, InputBoxCorvane::kDefaultWidth);
    // The box is centred: 19200 / 2 - 5827.5 = 3772.5, truncated to 3772. 1177.5 is half the
    // default height 2355, so top is 7680 - 1177.5 = 6502.
    EXPECT_EQ(seen.left, static_cast<int>(kScreenWidth / 2.0 - 5827.5));
    EXPECT_EQ(seen.top, static_cast<int>(kScreenHeight / 2.0 - 1177.5));
    EXPECT_EQ(seen.height, 2355);
    ask("", 300, 450, 3000, 7000);
    EXPECT_EQ(seen.left, 300);
    EXPECT_EQ(seen.top, 450);
    EXPECT_EQ(seen.height, 3000);
    EXPECT_EQ(seen.width, 7000);
    // A width of 0 or below keeps the previous call's width.
    ask("", -1, -1, -1, -1);
    EXPECT_EQ(seen.width, 7000);
}

TEST(InputBoxWindow, LayoutKeepsTheEntryAtTheBottomAndTheButtonsTopRight) {
    InputBoxModule m;
    m.INPUTBOX_WIDTH = 9000;
    m.INPUTBOX_HEIGHT = 3000;
    F_InputBoxCorvane w(m, [] { return kScreenWidth; });
    w.Form_Load();
    const ControlSet& c = w.controls();
    const Control& entry = c.get("INP_TXT");
    // In a 9000 x 3000 box the entry is 735 high and sits 600 above the bottom, at top 1665, and
    // it spans 8295. The widen button starts right after it, at 8345, on the same row.
    EXPECT_EQ(entry.top(), 3000 - 735 - 600);
    EXPECT_EQ(entry.left(), 50);
    EXPECT_EQ(entry.width(), 9000 - 300 - 405);
    EXPECT_EQ(entry.height(), 735);
    EXPECT_EQ(c.get("B_MAX_WIDTH").left(), entry.width() + 50);
    EXPECT_EQ(c.get("B_MAX_WIDTH").top(), entry.top());
    // The prompt takes the width left of the buttons, 7935, and the height above the entry, 1615.
    // OK sits 50 from the top and Cancel at 445, both with left 7935.
    EXPECT_EQ(c.get("AFF_TXT").width(), 9000 - 200 - 765 - 100);
    EXPECT_EQ(c.get("AFF_TXT").height(), 3000 - 735 - 650);
    EXPECT_EQ(c.get("B_OK").left(), 9000 - 765 - 300);
    EXPECT_EQ(c.get("B_OK").top(), 50);
    EXPECT_EQ(c.get("B_CANCEL").left(), 9000 - 765 - 300);
    EXPECT_EQ(c.get("B_CANCEL").top(), 345 + 100);
    // Too small for the entry's width: that statement is skipped, the others run.
    w.setSizeTwips(500, 3000);
    // 500 - 705 would be negative, so the entry keeps 8295, while OK moves to 500 - 1065 = -565; a
    // negative left is applied.
    EXPECT_EQ(c.get("INP_TXT").width(), 9000 - 300 - 405);
    EXPECT_EQ(c.get("B_OK").left(), 500 - 765 - 300);
}

TEST(InputBoxWindow, WidenButtonTogglesAndDoesNothingWithNothingRemembered) {
    InputBoxModule m;
    m.INPUTBOX_LEFT = 900;
    m.INPUTBOX_TOP = 600;
    m.INPUTBOX_WIDTH = 6000;
    m.INPUTBOX_HEIGHT = 2355;
    F_InputBoxCorvane w(m, [] { return kScreenWidth; });
    w.Form_Load();
    // The first press widens the box to the screen with left 1. It keeps the old left, 900, in the
    // window's tag and the old width, 6000, in OK's tag; the second press reads them back.
    w.B_MAX_WIDTH_Click();
    EXPECT_EQ(w.widthTwips(), kScreenWidth);
    EXPECT_EQ(w.leftTwips(), 1);
    EXPECT_EQ(w.tag(), "900");
    EXPECT_EQ(w.controls().get("B_OK").tag(), "6000");
    w.B_MAX_WIDTH_Click();
    EXPECT_EQ(w.widthTwips(), 6000);
    EXPECT_EQ(w.leftTwips(), 900);

    // A box that opens as wide as the screen stays as it is.
    m.INPUTBOX_WIDTH = kScreenWidth;
    F_InputBoxCorvane wide(m, [] { return kScreenWidth; });
    wide.Form_Load();
    // The box already spans the screen, so the press leaves width and left unchanged.
    wide.B_MAX_WIDTH_Click();
    EXPECT_EQ(wide.widthTwips(), kScreenWidth);
    EXPECT_EQ(wide.leftTwips(), 900);
}

} // namespace
} // namespace corvane
