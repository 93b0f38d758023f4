// Passwords as files store them: older hashes renewed, default words learned, unreadable hashes.
#include "tests/app/ConfigLockFixture.h"

namespace corvane {
namespace {

// Hashes of an older version (2,000 rounds) in GENERAL.CFG: the configuration password's verifies
// and is hashed anew once typed, the exit word's (the default, no secret) as soon as it is read,
// and the next save (the lock) writes both at the current rounds.
TEST(ConfigLockOlderHashes, AreHashedAnewAndTheNextSaveStoresThem) {
    const std::string olderSecret =
        "$pbkdf2-sha256$2000$AQIDBAUGBwgJCgsMDQ4PEA==$OwivI+Dfcxq0IheJp2Pju4O6PbaUeso8lnOcRKrznAU=";
    const std::string olderQox =
        "$pbkdf2-sha256$2000$AQIDBAUGBwgJCgsMDQ4PEA==$HJ6m/jOOs5FLPZNIbARvp4Jbkdlsqrmu90RIrZrzpO0=";
    TempDrive tmp;
    const Drive drive = tmp.drive();
    {
        test::ConfigFiles files;
        files.controls.setText("INP_PASS_CH", olderSecret);
        files.controls.setText("INP_PASS_CH_END", olderQox);
        files.writeTo(tmp);
    }
    const std::vector<std::string> before = splitCfgLines(tmp.read("CorvaneProduction.CFG/GENERAL.CFG"));
    ASSERT_GT(before.size(), 44u);
    ASSERT_EQ(before[20], olderSecret);
    ASSERT_EQ(before[44], olderQox);

    MainControls main;
    main.setText("AFF_INSTANCE", "");
    main.add("TIM_INPUT_KB", Control::Kind::Timer);
    ProgramState state;
    FakeClock clock;
    ScriptedDialogs dialogs;
    ConfigStore store(main, state, drive, nullptr, &dialogs);
    ConfigLock lock(main, state, clock, drive, dialogs, &store, ConfigLockHooks{}, ConfigLock::DefaultMasterWord);
    store.LOAD_MAIN_CFG();
    main.get("B_SAVE").setTag("OK"); // the start-up has finished loading
    settlePasswordWorker();          // the default word learned and hashed anew on the worker
    EXPECT_EQ(main.text("INP_PASS_CH"), olderSecret) << "its word is not known yet";
    EXPECT_FALSE(needsRehash(main.text("INP_PASS_CH_END")));
    EXPECT_TRUE(verifyPassword("QOX", main.text("INP_PASS_CH_END")));

    main.setText("INP_PASS", "secret");
    lock.typingPaused();
    ASSERT_TRUE(test::waitUntil([&] { return !lock.checkPending(); }, 120000));
    ASSERT_TRUE(lock.unlocked());
    EXPECT_FALSE(needsRehash(main.text("INP_PASS_CH")));
    EXPECT_TRUE(verifyPassword("SECRET", main.text("INP_PASS_CH")));

    main.setText("INP_PASS", ""); // locks and saves
    const std::vector<std::string> after = splitCfgLines(tmp.read("CorvaneProduction.CFG/GENERAL.CFG"));
    ASSERT_GT(after.size(), 44u);
    for (const auto& [line, word] : {std::pair<size_t, const char*>{20, "SECRET"}, {44, "QOX"}}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(isPasswordHash(after[line]));
        EXPECT_FALSE(needsRehash(after[line])) << after[line];
        EXPECT_TRUE(verifyPassword(word, after[line]));
    }
}

// The passwords as an earlier run saved them (hashes with salts this run has never seen): whether
// each still holds its default word is learned as the settings load (on the password worker), so the hint and the help
// window of the start, drawn right after the main window shows, derive nothing (each derivation
// held the help window, and the focus it takes, back behind the main window).
TEST(ConfigLockStoredWords, AreKnownForTheHintAndTheHelpOnceTheSettingsAreLoaded) {
    struct Case {
        const char* name;
        std::string configPassword;
        std::string exitWord;
        bool defaults;
    };
    const Case cases[] = {
        {"the defaults", hashPassword(ConfigLock::DefaultPassword), hashPassword(kDefaultExitWord), true},
        {"words of this computer", hashPassword("secret"), hashPassword("bye"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive tmp;
        const Drive drive = tmp.drive();
        {
            test::ConfigFiles files;
            files.controls.setText("INP_PASS_CH", c.configPassword);
            files.controls.setText("INP_PASS_CH_END", c.exitWord);
            files.writeTo(tmp);
        }
        MainControls main;
        main.setText("AFF_INSTANCE", "");
        main.add("TIM_INPUT_KB", Control::Kind::Timer);
        ProgramState state;
        FakeClock clock;
        ScriptedDialogs dialogs;
        ConfigStore store(main, state, drive, nullptr, &dialogs);
        ConfigLock lock(main, state, clock, drive, dialogs, &store, ConfigLockHooks{}, ConfigLock::DefaultMasterWord);
        store.LOAD_MAIN_CFG();
        ASSERT_EQ(main.text("INP_PASS_CH"), c.configPassword);
        ASSERT_EQ(main.text("INP_PASS_CH_END"), c.exitWord);
        settlePasswordWorker(); // what the words hold is learned on the worker as they load

        const std::uint64_t before = passwordDerivations();
        const PasswordHint hint = passwordHint(main);
        const std::optional<std::string> shownPassword = defaultPasswordShown(main);
        const std::optional<std::string> shownExitWord = defaultExitWordShown(main);
        EXPECT_EQ(passwordDerivations(), before);
        EXPECT_EQ(hint.showsPassword, c.defaults);
        EXPECT_EQ(shownPassword.has_value(), c.defaults);
        EXPECT_EQ(shownExitWord, c.defaults ? std::optional<std::string>(kDefaultExitWord) : std::nullopt);
    }
}

// A password line holding a hash this version cannot read (more rounds than the bound): its text
// typed into the box unlocks nothing, GENERAL.CFG is kept (no save writes over it) and the mark
// says why; the master word still unlocks, and a word set anew in the password editor is saved.
TEST(ConfigLockUnreadableHash, UnlocksNothingKeepsTheFileAndTheEditorReplacesIt) {
    const std::string unreadable =
        "$pbkdf2-sha256$1000001$AQIDBAUGBwgJCgsMDQ4PEA==$Z6FQkgitVIBZA5yNkUKHF6lO9JpUbk4QJLnXSFvwR9I=";
    const struct Case {
        const char* control;
        size_t line;
        // The configuration question, the exit question (and for a new exit word the
        // configuration password in force, which the master word does not tell).
        std::vector<std::string> editorAnswers;
        const char* newWord;
    } cases[] = {
        {"INP_PASS_CH", 20, {"shop", ""}, "SHOP"},
        {"INP_PASS_CH_END", 44, {"", "bye", ConfigLock::DefaultPassword}, "BYE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        TempDrive tmp;
        const Drive drive = tmp.drive();
        {
            test::ConfigFiles files;
            files.controls.setText(c.control, unreadable);
            files.writeTo(tmp);
        }
        const std::string file = tmp.read("CorvaneProduction.CFG/GENERAL.CFG");
        ASSERT_EQ(splitCfgLines(file).at(c.line), unreadable);

        MainControls main;
        main.setText("AFF_INSTANCE", "");
        main.add("TIM_INPUT_KB", Control::Kind::Timer);
        ProgramState state;
        FakeClock clock;
        ScriptedDialogs dialogs;
        ConfigStore store(main, state, drive, nullptr, &dialogs);
        ConfigLock lock(main, state, clock, drive, dialogs, &store, ConfigLockHooks{}, ConfigLock::DefaultMasterWord);
        store.LOAD_MAIN_CFG();
        main.get("B_SAVE").setTag("OK"); // the start-up has finished loading
        EXPECT_EQ(main.text(c.control), unreadable) << "never hashed as a plain word";
        const std::optional<std::string> why = ReadOnlyMark::reason(main, ReadOnlyMark::keptFile("GENERAL.CFG"));
        ASSERT_TRUE(why.has_value());
        EXPECT_NE(why->find("line " + std::to_string(c.line + 1)), std::string::npos) << *why;
        EXPECT_NE(why->find("password editor"), std::string::npos) << *why;

        // The hash's own text is no word: it neither unlocks nor ends the program.
        main.setText("INP_PASS", unreadable);
        lock.typingPaused();
        ASSERT_TRUE(test::waitUntil([&] { return !lock.checkPending(); }, 120000));
        EXPECT_FALSE(lock.unlocked());
        main.setText("INP_PASS", ""); // a save: the kept file stays as it is
        EXPECT_EQ(tmp.read("CorvaneProduction.CFG/GENERAL.CFG"), file);

        main.setText("INP_PASS", "qantro");
        lock.typingPaused();
        ASSERT_TRUE(test::waitUntil([&] { return !lock.checkPending(); }, 120000));
        ASSERT_TRUE(lock.unlocked());
        for (const std::string& answer : c.editorAnswers)
            dialogs.setNextText(answer);
        runPasswordEditor(lock);
        const std::vector<std::string> saved = splitCfgLines(tmp.read("CorvaneProduction.CFG/GENERAL.CFG"));
        ASSERT_GT(saved.size(), c.line);
        EXPECT_TRUE(isPasswordHash(saved[c.line])) << saved[c.line];
        EXPECT_TRUE(verifyPassword(c.newWord, saved[c.line]));
        EXPECT_FALSE(ReadOnlyMark::fileKept(main, "GENERAL.CFG"));
    }
}

} // namespace
} // namespace corvane
