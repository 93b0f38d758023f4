// The password editor: the new passwords it stores, the exit passwords it refuses, its checks on
// the password worker.
#include "tests/app/ConfigLockFixture.h"

namespace corvane {
namespace {

TEST_F(ConfigLockTest, PasswordEditorStoresHashesAndRefusesAnUnsafeExitPassword) {
    lock();
    enter("QANTRO");
    dialogs.setNextText(" newpass ");
    dialogs.setNextText("NEWPASS"); // equal: first message
    dialogs.setNextText("new");     // a beginning: second message
    dialogs.setNextText("leave");
    config.calls.clear();
    editPasswords();
    std::vector<std::string> messages;
    for (const auto& c : dialogs.calls()) {
        if (c.kind == "msg")
            messages.push_back(c.text);
        else
            EXPECT_EQ(c.defaultText, "") << "a password is never pre-filled";
    }
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "The Configuration password must be different from that to Exit !",
                  "The beginning of the Exit password must be different or longer from that to Configured !"}));
    EXPECT_TRUE(verifyPassword("newpass", controls.text("INP_PASS_CH")));
    EXPECT_TRUE(verifyPassword("LEAVE", controls.text("INP_PASS_CH_END")));
    EXPECT_EQ(controls.text("INP_PASS_CH").find("NEWPASS"), std::string::npos);
    EXPECT_EQ(config.calls, (std::vector<std::string>{"B_SAVE_Click", "B_SAVE_Click"}));
}

// A stored exit word of this computer (a hash at the current rounds): the editor checks it against
// every beginning of the words that unlock, a derivation each, all on its worker: the window
// thread derives nothing and its timers keep their pace. A new configuration word that the kept
// exit word begins is still refused; one it does not begin is taken, the exit word kept.
TEST_F(ConfigLockTest, PasswordEditorChecksTheKeptExitWordOffTheWindowThread) {
    struct Case {
        const char* name;
        const char* config;
        std::vector<std::string> messages;
        const char* exitWord; // the exit word in force afterwards
    };
    const Case cases[] = {
        {"the exit word begins the new password",
         "shop",
         {"The beginning of the Exit password must be different or longer from that to Configured !"},
         "LEAVE"},
        {"it does not", "market", {}, "SHO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = ScriptedDialogs();
        lock();
        controls.setText("INP_PASS_CH_END", hashPassword("sho"));
        enter(ConfigLock::DefaultPassword);
        ASSERT_TRUE(unlocked());
        dialogs.setNextText(c.config);
        dialogs.setNextText(""); // keep the exit word in force
        dialogs.setNextText("leave");
        // A timer that fires every 50 ms on the window thread while the editor runs.
        QTimer beat;
        QElapsedTimer sinceBeat;
        qint64 longestGap = 0;
        QObject::connect(&beat, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceBeat.restart()); });
        const std::uint64_t before = passwordDerivationsOnThisThread();
        const std::uint64_t all = passwordDerivations();
        sinceBeat.start();
        beat.start(50);
        editPasswords();
        beat.stop();
        EXPECT_EQ(passwordDerivationsOnThisThread(), before) << "a derivation ran on the window thread";
        EXPECT_GE(passwordDerivations() - all, 4u) << "the beginnings of the words were checked";
        std::vector<std::string> messages;
        for (const auto& call : dialogs.calls())
            if (call.kind == "msg")
                messages.push_back(call.text);
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(verifyPassword(c.config, controls.text("INP_PASS_CH")));
        EXPECT_TRUE(verifyPassword(c.exitWord, controls.text("INP_PASS_CH_END")));
        std::printf("longest gap between 50 ms beats of the window thread: %lld ms\n",
                    static_cast<long long>(longestGap));
    }
}

TEST_F(ConfigLockTest, PasswordEditorChecksTheExitAnswerAgainstThePasswordThatUnlocked) {
    lock();
    controls.setText("INP_PASS_CH", "abcdef");
    settle(); // hashed on the worker, as a plain value of an older file is
    enter("ABCDEF");
    ASSERT_TRUE(unlocked());
    dialogs.setNextText("");    // keep the configuration password
    dialogs.setNextText("abc"); // a beginning of it
    dialogs.setNextText("abcdefg");
    editPasswords();
    ASSERT_EQ(dialogs.calls().size(), 4u);
    EXPECT_EQ(dialogs.calls()[2].kind, "msg");
    EXPECT_TRUE(verifyPassword("ABCDEF", controls.text("INP_PASS_CH")));
    EXPECT_TRUE(verifyPassword("ABCDEFG", controls.text("INP_PASS_CH_END")));
}

// Where only the hash of the configuration password is known (the box was unlocked with the
// master word), every exit answer, the first and each one asked again, is checked against it:
// one that would need its beginning checked waits for the configuration password, and without
// it the exit password stays as it was. The master word, known here in plain, is never taken as an
// exit password nor a beginning of it.
TEST_F(ConfigLockTest, PasswordEditorChecksEveryExitAnswerAskedAgain) {
    const std::string equal = "The Configuration password must be different from that to Exit !";
    const std::string beginning =
        "The beginning of the Exit password must be different or longer from that to Configured !";
    struct Case {
        std::vector<std::string> answers; // after the kept configuration password
        std::vector<std::string> messages;
        std::string exit; // the exit password afterwards
    } cases[] = {
        {{"sec", "secret", "other"}, {beginning}, "OTHER"},
        {{"sec", ""}, {}, "QOX"},
        {{"sec", "wrong", ""}, {ConfigLock::WrongConfigMessage}, "QOX"},
        {{"sec", "wrong", "secret", "secretly"}, {ConfigLock::WrongConfigMessage, beginning}, "SECRETLY"},
        {{"secret", "other", "secret"}, {equal}, "OTHER"},
        {{"secret", "secret ", "other", "secret"}, {equal, equal}, "OTHER"},
        {{"qantro", "qan", "other", "secret"}, {equal, beginning}, "OTHER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front() + " " + std::to_string(c.answers.size()));
        lock();
        controls.setText("INP_PASS_CH", hashPassword("SECRET"));
        controls.setText("INP_PASS_CH_END", hashPassword("QOX"));
        enter("QANTRO");
        ASSERT_TRUE(unlocked());
        dialogs = ScriptedDialogs();
        dialogs.setNextText(""); // keep the configuration password
        for (const std::string& a : c.answers)
            dialogs.setNextText(a);
        editPasswords();
        std::vector<std::string> messages;
        for (const auto& call : dialogs.calls())
            if (call.kind == "msg")
                messages.push_back(call.text);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(dialogs.calls().size(), 1 + c.answers.size() + c.messages.size()) << "every answer asked for";
        EXPECT_TRUE(verifyPassword(c.exit, controls.text("INP_PASS_CH_END")));
        EXPECT_TRUE(verifyPassword("SECRET", controls.text("INP_PASS_CH")));
    }
}

// The exit password the editor lets through is never met while the configuration password is
// typed: after an unlock with the master word, typing "secret" key by key unlocks, it does not
// end the program.
TEST_F(ConfigLockTest, PasswordEditorAfterTheMasterWordNeverLetsTheConfigurationPasswordEndTheProgram) {
    lock();
    controls.setText("INP_PASS_CH", hashPassword("SECRET"));
    enter("QANTRO");
    dialogs.setNextText(""); // keep the configuration password
    dialogs.setNextText("sec");
    dialogs.setNextText(""); // the configuration password, asked for: not given
    editPasswords();
    events.clear();
    const std::string typed = "secret";
    for (size_t n = 1; n <= typed.size(); ++n)
        enter(typed.substr(0, n));
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 0);
}

// An empty answer to the exit question, Cancel included, keeps the exit password in force: a
// user who only looked leaves the editor without inventing a new exit word.
TEST_F(ConfigLockTest, PasswordEditorEmptyExitAnswerKeepsTheExitPassword) {
    lock();
    enter("QANTRO");
    const std::string exitBefore = controls.text("INP_PASS_CH_END");
    const std::string configBefore = controls.text("INP_PASS_CH");
    dialogs.setNextText(""); // keep the configuration password
    dialogs.setNextText(""); // keep the exit password
    config.calls.clear();
    editPasswords();
    ASSERT_EQ(dialogs.calls().size(), 2u);
    for (const auto& c : dialogs.calls())
        EXPECT_EQ(c.kind, "input");
    EXPECT_EQ(controls.text("INP_PASS_CH_END"), exitBefore);
    EXPECT_EQ(controls.text("INP_PASS_CH"), configBefore);
    EXPECT_TRUE(verifyPassword("QOX", controls.text("INP_PASS_CH_END")));
    EXPECT_TRUE(config.calls.empty());
}

// The kept exit password still obeys both rules against a configuration password just changed.
TEST_F(ConfigLockTest, PasswordEditorRefusesToKeepAnExitPasswordTheNewConfigurationPasswordBreaks) {
    lock();
    enter("QANTRO");
    struct Case {
        std::string config;
        std::string message;
    } cases[] = {
        {"qox", "The Configuration password must be different from that to Exit !"},
        {"qoxide", "The beginning of the Exit password must be different or longer from that to Configured !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        controls.setText("INP_PASS_CH_END", hashPassword("QOX"));
        dialogs = ScriptedDialogs();
        dialogs.setNextText(c.config);
        dialogs.setNextText(""); // keep the exit password: refused
        dialogs.setNextText("leave");
        editPasswords();
        std::vector<std::string> messages;
        for (const auto& call : dialogs.calls())
            if (call.kind == "msg")
                messages.push_back(call.text);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(verifyPassword("LEAVE", controls.text("INP_PASS_CH_END")));
    }
}

// An empty exit password (an older file's empty line) is never kept.
TEST_F(ConfigLockTest, PasswordEditorDoesNotKeepAnEmptyExitPassword) {
    lock();
    enter("QANTRO");
    controls.setText("INP_PASS_CH_END", "");
    dialogs.setNextText("");
    dialogs.setNextText("");
    dialogs.setNextText("leave");
    dialogs.setNextText(ConfigLock::DefaultPassword); // the configuration password, asked for
    editPasswords();
    ASSERT_EQ(dialogs.calls().size(), 5u);
    EXPECT_EQ(dialogs.calls()[2].text,
              "The beginning of the Exit password must be different or longer from that to Configured !");
    EXPECT_TRUE(verifyPassword("LEAVE", controls.text("INP_PASS_CH_END")));
}

// No exit word meets a word that unlocks: typing that word would end the program at the key that
// completes the exit word. A master word known in plain is checked whole and for every beginning;
// one held as a hash only for the whole; the built-in password only while it is in force.
TEST_F(ConfigLockTest, PasswordEditorRefusesAnExitWordThatMeetsAWordThatUnlocks) {
    const std::string equal = "The Configuration password must be different from that to Exit !";
    const std::string beginning =
        "The beginning of the Exit password must be different or longer from that to Configured !";
    struct Case {
        std::string master;
        std::string config; // the configuration password set by the first answer; empty: the default
        std::vector<std::string> answers;
        std::vector<std::string> messages;
        std::string exit;
    } cases[] = {
        {"QANTRO", "secret", {"qan", "qantro", "leave"}, {beginning, equal}, "LEAVE"},
        {"qantro", "secret", {"q", "quit"}, {beginning}, "QUIT"},
        {hashPassword("MASTERWORD"), "secret", {"masterword", "master"}, {equal}, "MASTER"},
        {"", "secret", {"qantro"}, {}, "QANTRO"},
        {"QANTRO", "", {"zqx.", "zqx.movrantellisen.kpt", "zqy"}, {beginning, equal}, "ZQY"},
        {"QANTRO", "zqy", {"zqx.movrantellisen.kpt"}, {}, "ZQX.MOVRANTELLISEN.KPT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master + " " + c.answers.front());
        lock(c.master);
        controls.setText("INP_PASS_CH", hashPassword(ConfigLock::DefaultPassword));
        controls.setText("INP_PASS_CH_END", hashPassword("QOX"));
        enter("zqx.movrantellisen.kpt");
        ASSERT_TRUE(unlocked());
        dialogs = ScriptedDialogs();
        dialogs.setNextText(c.config);
        for (const std::string& a : c.answers)
            dialogs.setNextText(a);
        editPasswords();
        std::vector<std::string> messages;
        for (const auto& call : dialogs.calls())
            if (call.kind == "msg")
                messages.push_back(call.text);
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(verifyPassword(c.exit, controls.text("INP_PASS_CH_END")));
    }
}

// "qan" is refused, so typing the master word key by key unlocks and never ends the program.
TEST_F(ConfigLockTest, TypingTheMasterWordNeverEndsTheProgram) {
    lock();
    enter("QANTRO");
    dialogs.setNextText("secret");
    dialogs.setNextText("qan"); // refused
    dialogs.setNextText("leave");
    editPasswords();
    controls.setText("INP_PASS", "");
    events.clear();
    // A slow typist: a pause after every key, each beginning checked.
    const std::string typed = "qantro";
    for (size_t n = 1; n <= typed.size(); ++n)
        enter(typed.substr(0, n));
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 0);
}

// The editor's OK is a save the person asked for: one that fails says what was not saved.
TEST_F(ConfigLockTest, PasswordEditorSaysWhenThePasswordsAreNotSaved) {
    lock();
    enter("QANTRO");
    // The mark of a keyboard layout's failed save is not the passwords' concern.
    ReadOnlyMark::set(controls, ReadOnlyMark::kKeyboardLayout,
                      "Configuration not saved: KB_B_Shop.CFG: Permission denied");
    config.onSave = [this] {
        ReadOnlyMark::set(controls, ReadOnlyMark::kMainSave,
                          "Configuration not saved: GENERAL.CFG: No space left on device");
    };
    dialogs.setNextText("secret");
    dialogs.setNextText("leave");
    editPasswords();
    std::vector<std::string> messages;
    for (const auto& call : dialogs.calls())
        if (call.kind == "msg") {
            messages.push_back(call.text);
            EXPECT_EQ(call.title, "Configuration not saved !");
        }
    const std::string said = "The password is not saved: it holds only until the program ends.\r\n\r\n"
                             "Configuration not saved: GENERAL.CFG: No space left on device";
    EXPECT_EQ(messages, (std::vector<std::string>{said, said}));
    EXPECT_TRUE(verifyPassword("SECRET", controls.text("INP_PASS_CH")));

    // Saved: no message, though the layout's mark is still up.
    config.onSave = [this] { ReadOnlyMark::clear(controls, ReadOnlyMark::kMainSave); };
    dialogs.clearCalls();
    dialogs.setNextText("secret2");
    dialogs.setNextText("leave");
    editPasswords();
    for (const auto& call : dialogs.calls())
        EXPECT_NE(call.kind, "msg") << call.text;
    EXPECT_TRUE(controls.get("PIC_READONLY").visible());
}

} // namespace
} // namespace corvane
