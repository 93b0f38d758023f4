#include "app/ConfigLock.h"
#include "app/MainControls.h"
#include "app/PasswordHint.h"
#include "app/Sections.h"
#include "config/CfgText.h"
#include "config/ConfigRestore.h"
#include "config/ConfigStore.h"
#include "config/ReadOnlyMark.h"
#include "pipeline/ProgramState.h"
#include "platform/Colour.h"
#include "platform/PasswordHash.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPasswordDigestor>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace corvane {
namespace {

using test::FakeClock;
using test::FakeConfigServices;
using test::ScriptedDialogs;
using test::TempDrive;

// Clicks the password editor and lets the event loop run until its questions and checks are done.
void runPasswordEditor(ConfigLock& lock) {
    lock.B_PASSWORD_EDIT_Click();
    ASSERT_TRUE(test::waitUntil([&] { return !lock.passwordEditorBusy(); }, 60000)) << "the editor never ended";
}

class ConfigLockTest : public ::testing::Test {
protected:
    ConfigLockTest() {
        // Controls of the start-up, the keyboard window and the field finder that the lock reads.
        controls.add("AFF_CFG_DIR", Control::Kind::Label).setText("C:\\CorvaneProduction.CFG");
        controls.add("AFF_INSTANCE", Control::Kind::Label).setText("");
        controls.add("SW_KB_PAGE", Control::Kind::CheckBox);
        controls.add("TIM_INPUT_KB", Control::Kind::Timer);
        controls.add("SW_FIELD_BUTTON", Control::Kind::CheckBox);
        Sections::applyDesignPlaces(controls);
        QDir(tmp.root()).mkpath("CorvaneProduction.CFG");
    }

    ConfigLock& lock(std::string master = ConfigLock::DefaultMasterWord) {
        ConfigLockHooks h;
        h.setWindowHeight = [this](int t) { height = t; };
        h.setWindowVisible = [this](bool v) { record(v ? "showWindow" : "hideWindow"); };
        h.showFirstUnlockNotice = [this] { record("notice"); };
        h.endProgram = [this] { record("end"); };
        h.STORE_SKIN = [this] { record("STORE_SKIN"); };
        h.showLogDecoder = [this] { record("logDecoder"); };
        h.setLogDecoderText = [this](const std::string& t) { decoderText = t; };
        h.restorePackage = [this](const std::string& text) {
            record("restore " + text);
            return restoreSucceeds;
        };
        h.unloadHelp = [this] { record("unloadHelp"); };
        h.showMousePosition = [this] { record("mouseWindow"); };
        h.unloadFieldFinder = [this] { record("unloadFinder"); };
        h.showFieldFinder = [this] { record("finder" + std::to_string(controls.value("SW_FIELD_BUTTON"))); };
        h.hideButtonEditor = [this] { record("hideButtonEditor"); };
        h.BUTTONS_REFRESH = [this] { record("BUTTONS_REFRESH"); };
        h.HIDE_START_HIDE_BUTTONS = [this] { record("HIDE_START_HIDE_BUTTONS"); };
        h.hideKeyboardEditor = [this] { record("hideKeyboardEditor"); };
        h.closeConfigWindows = [this] { record("closeConfigWindows"); };
        h.setKeyboardConfigMode = [this](int v) { record("SW_CFG=" + std::to_string(v)); };
        m_lock = std::make_unique<ConfigLock>(controls, state, clock, drive, dialogs, &config, h, std::move(master));
        return *m_lock;
    }
    void record(std::string s) { events.push_back(std::move(s)); }
    bool has(const std::string& s) const { return std::find(events.begin(), events.end(), s) != events.end(); }
    // Types the text key by key, then pauses: the words are checked once typing pauses.
    void type(const std::string& text) {
        std::string sofar = controls.text("INP_PASS");
        for (char c : text) {
            sofar += c;
            controls.setText("INP_PASS", sofar);
        }
        m_lock->typingPaused();
    }
    // The password editor run to its end: its checks are posted back from its worker.
    void editPasswords() { runPasswordEditor(*m_lock); }
    // The box's text set (as a paste or a quick typist would), then a pause.
    void enter(const std::string& text) {
        controls.setText("INP_PASS", text);
        m_lock->typingPaused();
    }
    bool unlocked() const { return controls.get("INP_PASS").backColor() == Colours::UnlockedGreen; }
    std::string tag() const { return tmp.read("CorvaneProduction.CFG/PASSWORD.TAG"); }
    bool restoreSucceeds = true;

    TempDrive tmp;
    Drive drive = tmp.drive();
    MainControls controls;
    ProgramState state;
    FakeClock clock;
    ScriptedDialogs dialogs;
    FakeConfigServices config;
    std::vector<std::string> events;
    std::string decoderText;
    int height = 0;
    std::unique_ptr<ConfigLock> m_lock;
};

TEST_F(ConfigLockTest, PasswordsAreHeldHashedAndPlainValuesAreHashedOnArrival) {
    lock();
    for (const char* name : {"AFF_PASSWORD", "INP_PASS_CH", "INP_PASS_CH_END"})
        EXPECT_TRUE(isPasswordHash(controls.text(name))) << name;
    EXPECT_TRUE(verifyPassword("QOX", controls.text("INP_PASS_CH_END")));
    // An older file's plain values, as the configuration load writes them.
    controls.setText("INP_PASS_CH", "secret");
    controls.setText("INP_PASS_CH_END", "  bye ");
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

TEST_F(ConfigLockTest, PasswordEditorChecksTheExitAnswerAgainstThePasswordThatUnlocked) {
    lock();
    controls.setText("INP_PASS_CH", "abcdef");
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
    EXPECT_FALSE(m_lock->isConfigPassword("zqx.movrantellisen.kpt"));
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
    EXPECT_EQ(main.text("INP_PASS_CH"), olderSecret) << "its word is not known yet";
    EXPECT_FALSE(needsRehash(main.text("INP_PASS_CH_END")));
    EXPECT_TRUE(verifyPassword("QOX", main.text("INP_PASS_CH_END")));

    main.setText("INP_PASS", "secret");
    lock.typingPaused();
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
// each still holds its default word is learned as the settings load, so the hint and the help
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
        EXPECT_FALSE(lock.unlocked());
        main.setText("INP_PASS", ""); // a save: the kept file stays as it is
        EXPECT_EQ(tmp.read("CorvaneProduction.CFG/GENERAL.CFG"), file);

        main.setText("INP_PASS", "qantro");
        lock.typingPaused();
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
