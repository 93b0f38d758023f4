// The configuration lock: what the box's text unlocks, locks, opens and ends.
#include "tests/app/ConfigLockFixture.h"

namespace corvane {
namespace {

TEST_F(ConfigLockTest, PasswordsAreHeldHashedAndPlainValuesAreHashedOnArrival) {
    lock();
    for (const char* name : {"AFF_PASSWORD", "INP_PASS_CH", "INP_PASS_CH_END"})
        EXPECT_TRUE(isPasswordHash(controls.text(name))) << name;
    EXPECT_TRUE(verifyPassword("QOX", controls.text("INP_PASS_CH_END")));
    // An older file's plain values, as the configuration load writes them.
    controls.setText("INP_PASS_CH", "secret");
    controls.setText("INP_PASS_CH_END", "  bye ");
    // Compared as they stand until their hashes are back from the worker.
    EXPECT_TRUE(m_lock->knownConfigPassword("secret"));
    settle();
    EXPECT_TRUE(isPasswordHash(controls.text("INP_PASS_CH")));
    EXPECT_TRUE(verifyPassword("SECRET", controls.text("INP_PASS_CH")));
    EXPECT_TRUE(verifyPassword("BYE", controls.text("INP_PASS_CH_END")));
    // An emptied configuration password takes the master password at once.
    controls.setText("INP_PASS_CH", "");
    EXPECT_EQ(controls.text("INP_PASS_CH"), controls.text("AFF_PASSWORD"));
}

// Each key locks at once; the words are checked once typing pauses: a pause after a beginning of
// the password leaves the box locked, the pause after its last key unlocks, the next key locks.
TEST_F(ConfigLockTest, TypingThePasswordUnlocksAtThePauseAfterItsLastKeyAndTheNextKeyLocks) {
    lock();
    controls.setText("INP_PASS", "x");
    controls.setText("INP_PASS", "");
    EXPECT_FALSE(unlocked());
    EXPECT_FALSE(m_lock->checkPending()) << "an empty box is no word";
    EXPECT_EQ(height, 1200);
    EXPECT_FALSE(controls.get("FR_MAIN").visible());
    const std::string password = "zqx.movrantellisen.kpt";
    for (size_t i = 1; i < password.size(); ++i) {
        controls.setText("INP_PASS", password.substr(0, i));
        ASSERT_FALSE(unlocked()) << i;
        ASSERT_TRUE(m_lock->checkPending()) << i;
    }
    m_lock->typingPaused(); // a pause on a beginning of the password
    EXPECT_FALSE(unlocked());
    EXPECT_FALSE(m_lock->checkPending());
    events.clear();
    controls.setText("INP_PASS", password);
    EXPECT_FALSE(unlocked()) << "checked at the key itself";
    m_lock->typingPaused();
    EXPECT_TRUE(unlocked());
    EXPECT_TRUE(controls.get("FR_MAIN").visible());
    EXPECT_EQ(height, 8135);
    EXPECT_TRUE(has("BUTTONS_REFRESH"));
    EXPECT_EQ(config.calls.back(), "CONFIG_WATCHER");
    // A second pause checks nothing more: one unlock record, one notice.
    events.clear();
    m_lock->typingPaused();
    EXPECT_TRUE(events.empty());
    controls.setText("INP_PASS", password + "x");
    EXPECT_FALSE(unlocked());
    EXPECT_EQ(height, 1200);
    EXPECT_TRUE(has("HIDE_START_HIDE_BUTTONS"));
    m_lock->typingPaused();
    EXPECT_FALSE(unlocked());
}

// The pause is a timer of the event loop: the typed password unlocks once the loop has run the
// pause, with no call of the test's own.
TEST_F(ConfigLockTest, ThePauseTimerChecksTheTypedText) {
    lock();
    controls.setText("INP_PASS", "qantro");
    EXPECT_FALSE(unlocked());
    QElapsedTimer waited;
    waited.start();
    while (!unlocked() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(unlocked());
}

TEST_F(ConfigLockTest, WhichTextsUnlock) {
    struct Case {
        const char* text;
        bool unlocks;
    } cases[] = {
        {"ZQX.MOVRANTELLISEN.KPT", true},
        {"Zqx.Movrantellisen.Kpt", true},
        {"qantro", true},
        {" qantro", false},
        {"qantro ", false},
        {"QANTR", false},
        {"QOX", false},
    };
    lock();
    for (const auto& c : cases) {
        enter(c.text);
        EXPECT_EQ(unlocked(), c.unlocks) << c.text;
        controls.setText("INP_PASS", "");
    }
}

TEST_F(ConfigLockTest, MasterWordIsAnInstallationSettingThatCanBeDisabled) {
    EXPECT_EQ(ConfigLock::readMasterWord(drive), "QANTRO");
    tmp.write("CVMASTERPWD.TXT", "  Other \r\n");
    EXPECT_EQ(ConfigLock::readMasterWord(drive), "Other");
    lock(ConfigLock::readMasterWord(drive));
    enter("qantro");
    EXPECT_FALSE(unlocked());
    enter("OTHER");
    EXPECT_TRUE(unlocked());

    tmp.write("CVMASTERPWD.TXT", "\r\n");
    lock(ConfigLock::readMasterWord(drive));
    controls.setText("INP_PASS", "");
    EXPECT_FALSE(unlocked());
    enter("QANTRO");
    EXPECT_FALSE(unlocked());

    // A FIFO at the name (no writer ever comes) is not read, nor waited for: the word is disabled,
    // as with a file that cannot be opened.
    const QString path = tmp.root() + "/CVMASTERPWD.TXT";
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(ConfigLock::readMasterWord(drive), "");
}

TEST_F(ConfigLockTest, FirstUnlockShowsTheNoticeAndEveryUnlockAppendsARecord) {
    lock();
    controls.setText("INP_PASS", "QANTRO"); // the key locks; the pause unlocks
    events.clear();
    m_lock->typingPaused();
    EXPECT_EQ((std::vector<std::string>(events.begin(), events.begin() + 3)),
              (std::vector<std::string>{"hideWindow", "notice", "showWindow"}));
    EXPECT_EQ(tag(), "03-05-2024 14:07:09\r\n");
    events.clear();
    controls.setText("INP_PASS", "");
    clock.advance(3600 * 5 + 1);
    enter("QANTRO");
    EXPECT_FALSE(has("notice"));
    EXPECT_EQ(tag(), "03-05-2024 14:07:09\r\n03-05-2024 19:07:10\r\n");
}

// A link planted at the unlock record's name is replaced by the record; its target is never
// written.
TEST_F(ConfigLockTest, UnlockRecordNeverWritesThroughALink) {
    tmp.write("../victim.txt", "victim\r\n");
    ASSERT_TRUE(QFile::link(tmp.sandbox() + "/victim.txt", tmp.root() + "/CorvaneProduction.CFG/PASSWORD.TAG"));
    lock();
    enter("QANTRO");
    EXPECT_EQ(tmp.read("../victim.txt"), "victim\r\n");
    EXPECT_FALSE(QFileInfo(tmp.root() + "/CorvaneProduction.CFG/PASSWORD.TAG").isSymLink());
    EXPECT_EQ(tag(), "03-05-2024 14:07:09\r\n");
}

TEST_F(ConfigLockTest, ClearingTheBoxLocksSavesAndClosesTheEditors) {
    controls.setValue("SW_KB_PAGE", 1);
    lock();
    enter("QANTRO");
    EXPECT_TRUE(has("SW_CFG=1"));
    events.clear();
    config.calls.clear();
    m_lock->INP_PASS_Click();
    EXPECT_FALSE(unlocked());
    EXPECT_EQ(config.calls, std::vector<std::string>{"B_SAVE_Click"});
    for (const char* e : {"unloadHelp", "hideButtonEditor", "hideKeyboardEditor", "SW_CFG=0", "BUTTONS_REFRESH"})
        EXPECT_TRUE(has(e)) << e;
    EXPECT_FALSE(has("end"));
}

// The detached debugger and data-filtering windows and the questionnaire editor change the
// configuration or run commands: every change that leaves the box locked closes them.
TEST_F(ConfigLockTest, LockingClosesTheDetachedWindowsAndTheQuestionnaire) {
    lock();
    controls.setText("INP_PASS", "QANTRO");
    events.clear();
    m_lock->typingPaused(); // the unlock
    EXPECT_FALSE(has("closeConfigWindows"));
    m_lock->INP_PASS_Click();
    EXPECT_TRUE(has("closeConfigWindows"));
    events.clear();
    type("a");
    EXPECT_TRUE(has("closeConfigWindows"));
}

TEST_F(ConfigLockTest, ExitPasswordEndsTheProgramButAnEmptyOneNeverMatches) {
    lock();
    type("qox");
    EXPECT_TRUE(has("end"));

    events.clear();
    controls.get("INP_PASS").setText("");
    lock();
    controls.get("INP_PASS_CH_END").setText("   "); // line 45 empty
    controls.setText("INP_PASS", "a");
    controls.setText("INP_PASS", "");
    m_lock->INP_PASS_Change();
    EXPECT_FALSE(has("end"));
    // A hash of the empty text is refused as well.
    controls.get("INP_PASS_CH_END").setText(hashPassword(""));
    m_lock->INP_PASS_Change();
    EXPECT_FALSE(has("end"));
}

// The exit word typed over the text that unlocked (the box's text selected, the word typed in its
// place): the first key locks at once, nothing ends before the pause, the pause ends the program.
TEST_F(ConfigLockTest, ExitWordTypedOverTheUnlockTextEndsTheProgram) {
    controls.setValue("SW_KB_PAGE", 1);
    lock();
    enter("qantro");
    ASSERT_TRUE(unlocked());
    events.clear();
    controls.setText("INP_PASS", "Q");
    EXPECT_FALSE(unlocked());
    EXPECT_TRUE(has("SW_CFG=0"));
    controls.setText("INP_PASS", "QO");
    controls.setText("INP_PASS", "QOX");
    EXPECT_FALSE(has("end"));
    m_lock->typingPaused();
    EXPECT_EQ(events.back(), "end");
    // Ended: a later change or pause runs nothing more.
    events.clear();
    controls.setText("INP_PASS", "QOXY");
    m_lock->typingPaused();
    EXPECT_TRUE(events.empty());
}

// Enter in the box ends the typing: the check comes at once (posted after the key), not after
// the pause.
TEST_F(ConfigLockTest, EnterInTheBoxChecksAtOnce) {
    lock();
    QLineEdit box;
    m_lock->attach(&box, nullptr, nullptr);
    controls.setText("INP_PASS", "qantro");
    QKeyEvent enterKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(&box, &enterKey);
    EXPECT_FALSE(unlocked()) << "not inside the key's handler";
    QCoreApplication::processEvents();
    EXPECT_TRUE(unlocked());
    EXPECT_FALSE(m_lock->checkPending());
}

TEST_F(ConfigLockTest, ExitPasswordEqualToTheMasterWordUnlocksThenEnds) {
    lock();
    controls.setText("INP_PASS_CH_END", "QANTRO");
    enter("qantro");
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(events.back(), "end");
}

TEST_F(ConfigLockTest, ServiceWordsAreTrimmedAndOpenTheirWindowsWithoutUnlocking) {
    struct Case {
        const char* text;
        const char* event;
    } cases[] = {
        {" twirl ", "mouseWindow"}, {"GLOMBUR", "logDecoder"}, {"fqvesta", "finder0"}, {"BQVESTA ", "finder1"}};
    lock();
    for (const auto& c : cases) {
        events.clear();
        enter(c.text);
        EXPECT_TRUE(has(c.event)) << c.text;
        EXPECT_FALSE(unlocked()) << c.text;
        controls.setText("INP_PASS", "");
    }
}

TEST_F(ConfigLockTest, SkinWordsRunAndLeaveAnEmptyLockedSavedBox) {
    lock();
    enter("QANTRO");
    config.calls.clear();
    controls.setText("INP_PASS", "plum_wort");
    EXPECT_TRUE(has("STORE_SKIN"));
    EXPECT_EQ(controls.text("INP_PASS"), "");
    EXPECT_FALSE(unlocked());
    EXPECT_EQ(config.calls.front(), "B_SAVE_Click");
    config.calls.clear();
    controls.setText("INP_PASS", "PEAR_WORT");
    EXPECT_EQ(config.calls.front(), "APPLY_SKIN");
    EXPECT_EQ(controls.text("INP_PASS"), "");
}

TEST_F(ConfigLockTest, PackageWordAsksForThePasswordThenLoadsTheChosenFile) {
    lock();
    // Wrong password: nothing is opened, the box is emptied.
    dialogs.setNextText("wrong");
    enter("GRAMBLE");
    EXPECT_EQ(dialogs.calls().at(0).kind, "input");
    EXPECT_TRUE(dialogs.calls().at(0).masked);
    EXPECT_EQ(dialogs.calls().at(1).kind, "msg");
    EXPECT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(controls.text("INP_PASS"), "");

    // Right password, then Cancel in the file dialog.
    dialogs.clearCalls();
    dialogs.setNextText("zqx.movrantellisen.kpt");
    enter("gramble");
    ASSERT_EQ(dialogs.calls().size(), 3u);
    EXPECT_EQ(dialogs.calls()[1].title, "Open Corvane Production configuration file");
    EXPECT_EQ(dialogs.calls()[2].text, "Error: File not found: ");
    EXPECT_EQ(dialogs.calls()[2].title, "Error !");
    EXPECT_FALSE(has("restore"));

    // A package file: its lines go to the log decoder and to the restore (the password is not
    // asked again there). A restore that wrote nothing leaves the program running and locked.
    tmp.write("pack.CVC", "[GENERAL.CFG]\nline\r\n");
    dialogs.clearCalls();
    dialogs.setNextText("QANTRO");
    dialogs.setNextText((tmp.root() + "/pack.CVC").toStdString());
    restoreSucceeds = false;
    config.calls.clear();
    enter("GRAMBLE");
    EXPECT_EQ(decoderText, "[GENERAL.CFG]\r\nline\r\n");
    EXPECT_TRUE(has("restore [GENERAL.CFG]\r\nline\r\n"));
    EXPECT_FALSE(has("end"));
    EXPECT_EQ(controls.text("INP_PASS"), "");
    EXPECT_FALSE(unlocked());

    // A restore that wrote the files ends the program itself: nothing is saved after it.
    events.clear();
    dialogs.setNextText("QANTRO");
    dialogs.setNextText((tmp.root() + "/pack.CVC").toStdString());
    restoreSucceeds = true;
    config.calls.clear();
    enter("GRAMBLE");
    EXPECT_EQ(events.back(), "restore [GENERAL.CFG]\r\nline\r\n");
    EXPECT_TRUE(config.calls.empty());
}

// A package past the bound is refused with a message that says why, before it is read: nothing
// reaches the log decoder or the restore. One at the bound is loaded.
TEST_F(ConfigLockTest, PackageLargerThanTheBoundIsRefusedAndRestoresNothing) {
    lock();
    const QString path = tmp.root() + "/huge.CVC";
    tmp.write("huge.CVC", "CONFIG FILE: C:\\X\\GENERAL.CFG\r\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(ConfigRestore::kMaxPackageBytes + 1)); // sparse: no disk taken
    }
    dialogs.setNextText("QANTRO");
    dialogs.setNextText(path.toStdString());
    enter("GRAMBLE");
    ASSERT_EQ(dialogs.calls().size(), 3u);
    EXPECT_EQ(dialogs.calls()[2].title, "Error !");
    EXPECT_EQ(dialogs.calls()[2].text, "The configuration package " + path.toStdString() +
                                           " is larger than 16 MiB, far more than any configuration holds: "
                                           "nothing is restored.");
    const auto restored = [this] {
        return std::count_if(events.begin(), events.end(),
                             [](const std::string& e) { return e.rfind("restore CONFIG FILE: ", 0) == 0; });
    };
    EXPECT_EQ(decoderText, "");
    EXPECT_EQ(restored(), 0);
    EXPECT_EQ(controls.text("INP_PASS"), "");

    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(ConfigRestore::kMaxPackageBytes));
    }
    dialogs.clearCalls();
    restoreSucceeds = false;
    dialogs.setNextText("QANTRO");
    dialogs.setNextText(path.toStdString());
    enter("GRAMBLE");
    EXPECT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(restored(), 1);
}

// A package of more lines than any configuration (8 MB of empty lines took gigabytes, every
// line an object of its own) is refused with a message that says why, before its lines reach
// the log decoder or the restore.
TEST_F(ConfigLockTest, PackageOfMoreLinesThanTheBoundIsRefusedAndRestoresNothing) {
    lock();
    const QString path = tmp.root() + "/lines.CVC";
    tmp.write("lines.CVC", "CONFIG FILE: C:\\X\\GENERAL.CFG\r\n" + std::string(ConfigRestore::kMaxLines, '\n'));
    dialogs.setNextText("QANTRO");
    dialogs.setNextText(path.toStdString());
    enter("GRAMBLE");
    ASSERT_EQ(dialogs.calls().size(), 3u);
    EXPECT_EQ(dialogs.calls()[2].title, "Error !");
    EXPECT_EQ(dialogs.calls()[2].text, "The configuration package " + path.toStdString() +
                                           " holds more than 100000 lines, far more than any configuration holds: "
                                           "nothing is restored.");
    EXPECT_EQ(decoderText, "");
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("restore", 0) == 0; }),
        0);
    EXPECT_EQ(controls.text("INP_PASS"), "");
}

TEST_F(ConfigLockTest, KeyPressHoldsOffTheKeyCapture) {
    lock();
    m_lock->INP_PASS_KeyPress();
    EXPECT_EQ(controls.get("TIM_INPUT_KB").tag(), "2");
    EXPECT_EQ(state.KB_TX_SECOND, "09");
}

// A configuration password stored at more rounds than a new hash takes (a file of a newer version,
// within the bound): the typed word is checked against it on the worker, never on the window
// thread, and the box unlocks once the answer is back; a wrong word stays locked.
TEST_F(ConfigLockTest, AHashOfMoreRoundsIsCheckedOffTheWindowThread) {
    const QByteArray salt = QByteArray::fromBase64("AQIDBAUGBwgJCgsMDQ4PEA==");
    const int rounds = 1000000;
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "SHOP", salt, rounds, 32);
    const std::string stored = "$pbkdf2-sha256$" + std::to_string(rounds) + "$" + salt.toBase64().toStdString() + "$" +
                               key.toBase64().toStdString();
    ASSERT_EQ(passwordHashRoundsOf(stored), rounds);
    for (const auto& [typed, unlocks] : {std::pair<const char*, bool>{"wrong", false}, {"shop", true}}) {
        SCOPED_TRACE(typed);
        lock();
        controls.setText("INP_PASS_CH", stored);
        const std::uint64_t before = passwordDerivationsOnThisThread();
        controls.setText("INP_PASS", typed);
        m_lock->typingPaused();
        ASSERT_TRUE(test::waitUntil([&] { return !m_lock->checkPending(); }, 60000)) << "no answer from the worker";
        EXPECT_EQ(unlocked(), unlocks);
        EXPECT_EQ(passwordDerivationsOnThisThread(), before) << "a derivation ran on the window thread";
    }
}

// The built-in password is the same in every installation: it opens the configuration only
// while it is the configuration password in force. The master word stays the recovery word.
TEST_F(ConfigLockTest, DefaultPasswordUnlocksOnlyWhileItIsTheConfigurationPasswordInForce) {
    lock();
    enter("zqx.movrantellisen.kpt");
    EXPECT_TRUE(unlocked());
    controls.setText("INP_PASS", "");
    controls.setText("INP_PASS_CH", hashPassword("SECRET"));
    struct Case {
        std::string typed;
        bool unlocks;
    } cases[] = {
        {"zqx.movrantellisen.kpt", false},
        {"secret", true},
        {"qantro", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        controls.setText("INP_PASS", "");
        enter(c.typed);
        EXPECT_EQ(unlocked(), c.unlocks);
    }
    EXPECT_FALSE(isConfigPassword("zqx.movrantellisen.kpt"));
    EXPECT_TRUE(isConfigPassword("secret"));
}

} // namespace
} // namespace corvane
