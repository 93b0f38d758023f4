/*
 * Tests the help window, built from a source the fixture fills with the main controls, link URLs,
 * the main caption, the main frame and callbacks for the default words, plus a shell that records
 * the documents it is asked to open. The text tests rewire those callbacks to the password worker
 * and wait until it is idle, since the text naming the default words is written again once the
 * worker answers. Other tests check the placement under the main window, the copied links and
 * labels with the mailto address, and that typing cannot change the text.
 */
#include "tools/HelpWindow.h"

#include "app/MainControls.h"
#include "app/PasswordHint.h"
#include "app/PasswordWorker.h"
#include "platform/PasswordHash.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace corvane {
namespace {

using Rows = std::vector<std::string>;

class HelpWindowTest : public ::testing::Test {
protected:
    // B_MIN's height of 615 enters the help window's top. linkUrl uses map operator[], so an
    // unknown name gives an empty string. frame and defaultInUse are read at call time, so a test
    // may change them before a load.
    HelpWindowTest() {
        main.setText("LNK_MANUAL", "Manual ...");
        main.setText("URLLink1", "www.example.test");
        main.setText("URLLink2", "More");
        main.setText("URL_SUPPORT", "help@example.test");
        main.get("B_MIN").setGeometry(0, 0, 300, 615);
        source.main = &main;
        source.linkUrl = [this](const std::string& name) { return urls[name]; };
        source.mainCaption = [] { return std::string("Corvane Dozedezo [Scanner]"); };
        source.mainFrameTwips = [this] { return frame; };
        source.defaultPasswordInUse = [this] { return defaultInUse; };
        source.programPath = "/opt/corvane/bin/selvarin";
    }
    std::unique_ptr<F_HELP> load() { return std::make_unique<F_HELP>(source, &shell, 0); }
    // The words in force as the program wires them: whether a stored word is its default is
    // learned by the password worker, and the text written again once it answered.
    void wordsAsTheProgramWiresThem() {
        // Each callback reads the main controls when it is called, so words stored after this
        // wiring are the ones judged.
        source.defaultPasswordInUse = [this] { return defaultPasswordShown(main); };
        source.defaultExitWordInUse = [this] { return defaultExitWordShown(main); };
        source.learnDefaultWords = [this](std::shared_ptr<bool> alive, std::function<void()> then) {
            return learnDefaultWords(main, std::move(alive), std::move(then));
        };
    }
    // The worker has answered what the window asked, and the window has written its text again.
    static void learned() {
        // Waits up to 120000 ms for the shared worker to stop being busy; it is then taken that
        // the window's text has been rewritten.
        ASSERT_TRUE(test::waitUntil([] { return !PasswordWorker::shared().busy(); }, 120000));
    }

    MainControls main;
    HelpWindowSource source;
    test::RecordingShell shell;
    std::map<std::string, std::string> urls{{"LNK_MANUAL", "https://docs.example.test/"},
                                            {"URLLink1", "https://www.example.test/"},
                                            {"URLLink2", "https://more.example.test/"}};
    QRect frame{1500, 900, 11520, 2000};
    std::optional<std::string> defaultInUse = std::string("ZQX.MOVRANTELLISEN.KPT");
};

TEST_F(HelpWindowTest, TheTextLineByLineNamesOnlyTheDefaultWordsInForce) {
    const Rows common = {
        "",
        "To use some interfaces, for example 2 serials ports, start some instance of the software.",
        "Use this syntax: selvarin /#INSTANCE_NAME#",
        "The INSTANCE_NAME can contain any characters and or numbers",
        "Each instance can have a different configuration !",
        "",
        "Example #1: To create a Shortcut instance Scanner_001",
        "- Create a shortcut on your desktop to start CorvaneRedirect software",
        "Shortcut properties: First field (Target) enter:",
        "\"/opt/corvane/bin/selvarin\" /#Scanner_001#",
        "- Start my software with this shortcut",
        "",
        "Example #2: To create a Shortcut instance Scanner_002",
        "- Create a shortcut on your desktop to start CorvaneRedirect software",
        "Shortcut properties: First field (Target) enter:",
        "\"/opt/corvane/bin/selvarin\" /#Scanner_002#",
        "- Start my software with this shortcut",
        "",
        "Custom Software Development",
    };
    // The two lines about the password box follow the words in force, as the program wires them:
    // a word is named only while it is the default in force, never one set for this computer.
    const std::string changeLine = " = To change the configuration";
    const std::string closeLine = " = To close this Software";
    struct Case {
        const char* name;
        std::string configPassword; // INP_PASS_CH as stored
        std::string exitWord;       // INP_PASS_CH_END as stored
        std::string line2, line3;
        std::vector<std::string> neverShown;
    };
    // Hashed words are compared as their hashes. Plain words from an older file match the defaults
    // regardless of case and surrounding spaces, as " qox " shows. An empty exit word counts as
    // set for this computer.
    const Case cases[] = {
        {"both defaults",
         hashPassword("ZQX.MOVRANTELLISEN.KPT"),
         hashPassword("QOX"),
         "zqx.movrantellisen.kpt" + changeLine,
         "QOX" + closeLine,
         {}},
        {"exit word changed",
         hashPassword("ZQX.MOVRANTELLISEN.KPT"),
         hashPassword("LEAVE"),
         "zqx.movrantellisen.kpt" + changeLine,
         "The exit password set for this computer" + closeLine,
         {"LEAVE", "leave", "QOX"}},
        {"configuration password changed",
         hashPassword("SECRET"),
         hashPassword("QOX"),
         "The configuration password set for this computer" + changeLine,
         "QOX" + closeLine,
         {"SECRET", "secret", "zqx"}},
        {"both changed",
         hashPassword("SECRET"),
         hashPassword("LEAVE"),
         "The configuration password set for this computer" + changeLine,
         "The exit password set for this computer" + closeLine,
         {"SECRET", "LEAVE", "zqx", "QOX"}},
        {"plain words of an older file",
         "zqx.movrantellisen.kpt",
         " qox ",
         "zqx.movrantellisen.kpt" + changeLine,
         "QOX" + closeLine,
         {}},
        {"plain changed words of an older file",
         "Secret",
         "Leave",
         "The configuration password set for this computer" + changeLine,
         "The exit password set for this computer" + closeLine,
         {"Secret", "Leave", "SECRET", "LEAVE"}},
        {"an empty exit word ends nothing",
         hashPassword("ZQX.MOVRANTELLISEN.KPT"),
         "",
         "zqx.movrantellisen.kpt" + changeLine,
         "The exit password set for this computer" + closeLine,
         {"QOX"}},
    };
    wordsAsTheProgramWiresThem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main.setText("INP_PASS_CH", c.configPassword);
        main.setText("INP_PASS_CH_END", c.exitWord);
        auto w = load();
        learned();
        const std::string text = w->controls().text("AFF_HLP");
        for (const std::string& word : c.neverShown)
            EXPECT_EQ(text.find(word), std::string::npos) << word;
        // Every line ends with CR LF, the last one too.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        Rows lines;
        // Each pass takes the text up to the next CR LF; text after the last one would be dropped,
        // which the check above rules out.
        for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            lines.push_back(text.substr(pos, end - pos));
        // 26 lines: 3 about the password box, 19 shared lines (3 to 21), 2 unchecked lines (22 and
        // 23) and the 2 contact lines.
        ASSERT_EQ(lines.size(), 26u);
        EXPECT_EQ(lines[0], "You can enter in the PASSWORD FIELD:");
        EXPECT_EQ(lines[1], c.line2);
        EXPECT_EQ(lines[2], c.line3);
        EXPECT_EQ(Rows(lines.begin() + 3, lines.begin() + 22), common);
        EXPECT_EQ(lines[24], "To request a feature, a Customize option or any kind of Software:");
        EXPECT_EQ(lines[25], "Contact by email: help@example.test");
    }
}

// The text is written at every showing, not once at the load: a help window left open (or hidden)
// while both words are changed names neither once it is shown again, and the defaults again
// once they are back.
TEST_F(HelpWindowTest, AWindowLeftOpenNamesTheWordsInForceWhenShownAgain) {
    wordsAsTheProgramWiresThem();
    // Returns whether the default configuration word and the default exit word are named. "QOX = "
    // matches only the password line.
    auto named = [](const std::string& text) {
        return std::make_pair(text.find("zqx.movrantellisen.kpt") != std::string::npos,
                              text.find("QOX = ") != std::string::npos);
    };
    main.setText("INP_PASS_CH", hashPassword("ZQX.MOVRANTELLISEN.KPT"));
    main.setText("INP_PASS_CH_END", hashPassword("QOX"));
    auto w = load();
    w->show();
    learned();
    EXPECT_EQ(named(w->controls().text("AFF_HLP")), std::make_pair(true, true));
    main.setText("INP_PASS_CH", hashPassword("SECRET"));
    main.setText("INP_PASS_CH_END", hashPassword("LEAVE"));
    w->refreshText(); // shown again while open (the help button, the tray)
    learned();
    EXPECT_EQ(named(w->controls().text("AFF_HLP")), std::make_pair(false, false));
    main.setText("INP_PASS_CH", hashPassword("ZQX.MOVRANTELLISEN.KPT"));
    main.setText("INP_PASS_CH_END", hashPassword("QOX"));
    w->hide();
    w->show(); // hidden and shown again
    learned();
    EXPECT_EQ(named(w->controls().text("AFF_HLP")), std::make_pair(true, true));
}

// The left edge is the frame's left edge (1500). The top is the frame's top plus B_MIN's height
// plus 800: 900 + 615 + 800 = 2315. The width is the frame's, 11520.
TEST_F(HelpWindowTest, PlacedUnderTheMainWindowsTopBandWithItsWidth) {
    auto w = load();
    EXPECT_EQ(w->leftTwips(), 1500);
    EXPECT_EQ(w->topTwips(), 900 + 615 + 800);
    EXPECT_EQ(w->widthTwips(), 11520);
    EXPECT_EQ(w->heightTwips(), 6765);
    EXPECT_TRUE(w->topmost());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Help Corvane Dozedezo [Scanner]"));
    // Moved or resized, the main window places the next help window.
    frame = QRect(0, 3000, 9000, 2000);
    auto next = load();
    EXPECT_EQ(next->leftTwips(), 0);
    // The same 1415 offset under the moved frame's top: 3000 + 1415.
    EXPECT_EQ(next->topTwips(), 3000 + 1415);
    EXPECT_EQ(next->widthTwips(), 9000);
}

// Link texts and labels are copied at the load. Label1 index 7 matches the main window, while
// index 12 reads "Request:".
TEST_F(HelpWindowTest, LinksAndLabelsAreCopiedAndOpenThroughTheShell) {
    auto w = load();
    const ControlSet& c = w->controls();
    EXPECT_EQ(c.text("LNK_MANUAL"), "Manual ...");
    EXPECT_EQ(c.text("URLLink1"), "www.example.test");
    EXPECT_EQ(c.text("URLLink2"), "More");
    EXPECT_EQ(c.text("URL_SUPPORT"), "help@example.test");
    EXPECT_EQ(c.text("Label1", 7), main.text("Label1", 7));
    EXPECT_EQ(c.text("Label1", 12), "Request:");
    // The subject carries the design caption, encoded; the visible text is the address.
    EXPECT_EQ(w->URL("URL_SUPPORT"),
              "mailto:help@example.test?subject=Request%20Support%20%3AHelp%20Corvane%20Dozedezo%20Serial%20COM%20"
              "Port%20to%20Keyboard&body=Your%20Question%3A%20%20%20%20");
    // A left press on each link opens its URL through the shell. The support link opens the mailto
    // URL, and PIC_MANUAL opens the manual again, five documents in order.
    for (const char* link : {"LNK_MANUAL", "URLLink1", "URLLink2", "URL_SUPPORT"}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w->widget(link), &press);
    }
    w->PIC_MANUAL_Click();
    EXPECT_EQ(shell.documents,
              (Rows{"https://docs.example.test/", "https://www.example.test/", "https://more.example.test/",
                    w->URL("URL_SUPPORT"), "https://docs.example.test/"}));
    // A change on the main window shows at the next load only.
    main.setText("URLLink1", "changed");
    EXPECT_EQ(c.text("URLLink1"), "www.example.test");
    EXPECT_EQ(load()->controls().text("URLLink1"), "changed");
}

// A letter, Backspace, Delete and Return are each sent to the text box, and the text must stay as
// it was.
TEST_F(HelpWindowTest, TypingIntoTheTextChangesNothing) {
    auto w = load();
    const std::string before = w->controls().text("AFF_HLP");
    auto* text = qobject_cast<QPlainTextEdit*>(w->widget("AFF_HLP"));
    ASSERT_NE(text, nullptr);
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QString());
        QCoreApplication::sendEvent(text, &press);
    }
    EXPECT_EQ(w->controls().text("AFF_HLP"), before);
}

} // namespace
} // namespace corvane
