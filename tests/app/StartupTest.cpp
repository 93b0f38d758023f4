// The start-up sequence and the shut-down.
#include "StartupFixture.h"

#include <QFile>

using namespace corvane;
using namespace corvane::test;

// With PASSWORD.TAG present and no switches, the window is hidden and only the icon shows;
// LST_ID_VISIBLE is -1 here, while the hidden mode gives 0.
TEST_F(StartupFixture, UsualStartHidesTheWindowBehindTheTrayIcon) {
    unlockedBefore();
    ASSERT_EQ(startup.Form_Load(CommandLine("")), Startup::Outcome::Running);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(trayIcon.isShown);
    EXPECT_EQ(state.LST_ID_VISIBLE, -1);
    EXPECT_EQ(window.windowTitle().toStdString(), "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S");
    EXPECT_FALSE(main.get("AFF_INSTANCE").visible());
    EXPECT_EQ(main.text("AFF_INSTANCE"), "");
    EXPECT_EQ(main.get("B_SAVE").tag(), "OK");
    // The skin and redirect come before the configuration, the configuration before the buttons.
    EXPECT_EQ(config.calls, (std::vector<std::string>{"APPLY_SKIN", "LOAD_MAIN_CFG"}));
    // Gives the position of a step's first appearance in steps, so the checks below compare the
    // order in which hooks ran.
    const auto at = [this](const std::string& s) { return std::find(steps.begin(), steps.end(), s) - steps.begin(); };
    // The serial lists are filled before the instance folder's default button file loads, and the
    // password change handler runs after that load.
    EXPECT_LT(at("INIT_SERIAL_LISTS"), at("LOAD_BUTTON_CFG C:\\CorvaneProduction.CFG\\Default_Buttons.CFG"));
    EXPECT_LT(at("LOAD_BUTTON_CFG C:\\CorvaneProduction.CFG\\Default_Buttons.CFG"), at("INP_PASS_Change"));
    EXPECT_TRUE(has("HIDE_START_HIDE_BUTTONS"));
    EXPECT_FALSE(has("showDisplayNotice"));
    // Start values and lists.
    EXPECT_EQ(main.value("SW_OUTPUT", 1), 1); // file channel writes until the configuration says otherwise
    EXPECT_EQ(main.value("SW_ENABLE_PLUGIN"), 0);
    EXPECT_EQ(main.get("LST_HANDSHAKING").items(), (std::vector<std::string>{"None", "XonXoff", "Rts", "RtsXonXoff"}));
    EXPECT_EQ(main.get("INP_TST_CMD").listCount(), 30);
    EXPECT_EQ(main.get("INP_TST_CMD").item(15), "*** Some Scales/Balances commands ***");
    EXPECT_EQ(state.INIT_COUNT, 9999);
    // The default root is created on the temporary drive even though the fake configuration
    // services read nothing from it.
    EXPECT_TRUE(QDir(drive.root() + "/CorvaneProduction.CFG").exists());
}

// No unlockedBefore call, so PASSWORD.TAG is absent and the start-up takes the first-run path.
TEST_F(StartupFixture, FirstRunShowsTheWindowWithTheHelpAndTheFirstSteps) {
    ASSERT_EQ(startup.Form_Load(CommandLine("")), Startup::Outcome::Running);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(trayIcon.isShown);
    EXPECT_TRUE(has("showHelp"));
    EXPECT_TRUE(main.get("PIC_PASSWORD").visible());
    EXPECT_TRUE(main.get("FR_STEP").visible()); // no GENERAL.CFG either
}

// Refilling the handshaking list keeps its text, so a fresh configuration saves "None".
TEST_F(StartupFixture, HandshakingListIsRefilledAndKeepsNone) {
    unlockedBefore();
    ASSERT_EQ(startup.Form_Load(CommandLine("")), Startup::Outcome::Running);
    EXPECT_EQ(main.get("LST_HANDSHAKING").items(), (std::vector<std::string>{"None", "XonXoff", "Rts", "RtsXonXoff"}));
    EXPECT_EQ(main.text("LST_HANDSHAKING"), "None");
}

// A redirected root whose parent folder is missing is not created with its parents.
TEST_F(StartupFixture, OnlyTheLastLevelOfTheRootIsCreated) {
    // AFF_CFG_DIR is set before Form_Load and is read as the redirected root; only Root.CFG may be
    // created, and its parent Missing does not exist.
    main.get("AFF_CFG_DIR").setText("C:\\Missing\\Root.CFG");
    startup.Form_Load(CommandLine(""));
    EXPECT_FALSE(QDir(drive.root() + "/Missing").exists());
}

// The hidden mode's marker goes into the instance folder only when its parents exist.
TEST_F(StartupFixture, HideSwitchCreatesNoParentsOfARedirectedRoot) {
    main.get("AFF_CFG_DIR").setText("C:\\Missing\\Root.CFG");
    // The upper-case switch would write HIDEPRG.TXT, but under a missing parent it must not create
    // the folder or its parents.
    startup.Form_Load(CommandLine("/#B# -HIDEPRG"));
    EXPECT_FALSE(QDir(drive.root() + "/Missing").exists());
}

TEST_F(StartupFixture, NamedInstanceGetsItsFolderCaptionAndLabel) {
    // The name between the #s is trimmed and joined to the root with an underscore, so the tag
    // goes into CorvaneProduction.CFG_Line 2.
    unlockedBefore(QStringLiteral("CorvaneProduction.CFG_Line 2"));
    ASSERT_EQ(startup.Form_Load(CommandLine("/#  Line 2 #")), Startup::Outcome::Running);
    EXPECT_EQ(main.text("AFF_INSTANCE"), "_Line 2");
    EXPECT_TRUE(main.get("AFF_INSTANCE").visible());
    // The label shows in the top band under the password box, red on yellow.
    QWidget* label = window.widget("AFF_INSTANCE");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisibleTo(&window));
    EXPECT_EQ(label->geometry(), QRect(0, 21, 194, 16));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Instance Name"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("V8.0S_Line 2")));
    EXPECT_TRUE(QDir(drive.root() + "/CorvaneProduction.CFG_Line 2").exists());
    EXPECT_FALSE(window.isVisible()); // its own PASSWORD.TAG counts
    EXPECT_EQ(trayIcon.tip, "Corvane Dozedezo www.corvane-dozedezo.example _Line 2");
}

// Another lock on the same folder takes it first, so Form_Load returns OtherCopyRuns before any
// configuration load, icon add or hide marker, even with -HIDEPRG.
TEST_F(StartupFixture, SecondUnnamedCopyEndsBeforeAnyChannelOpens) {
    InstanceLock other(lockDir.path());
    ASSERT_EQ(other.acquire(true), InstanceLock::Result::Running);
    EXPECT_EQ(startup.Form_Load(CommandLine("-HIDEPRG")), Startup::Outcome::OtherCopyRuns);
    EXPECT_TRUE(config.calls.empty());
    EXPECT_EQ(trayIcon.adds, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(QFile::exists(drive.root() + "/CorvaneProduction.CFG/HIDEPRG.TXT"));
}

TEST_F(StartupFixture, InstanceNameThatLeavesTheRootIsRefused) {
    // A name containing .. would place the folder outside the root: one dialog containing "cannot
    // hold" is shown and nothing is loaded.
    EXPECT_EQ(startup.Form_Load(CommandLine("/#..\\Windows#")), Startup::Outcome::BadInstanceName);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_NE(dialogs.calls()[0].text.find("cannot hold"), std::string::npos);
    EXPECT_TRUE(config.calls.empty());
}

TEST_F(StartupFixture, SwitchesSetSeparatorAndTwoEventCapture) {
    unlockedBefore();
    // The three digits after /cmd_sep= are taken as a character code, so 059 gives ';'; /Kp2Events
    // shows PressKeyEvents, and the raw line is stored in COMMAND_LINE.
    startup.Form_Load(CommandLine("/cmd_sep=059 /Kp2Events"));
    EXPECT_EQ(main.text("AFF_SEP"), ";");
    EXPECT_TRUE(main.get("PressKeyEvents").visible());
    EXPECT_EQ(state.COMMAND_LINE, "/cmd_sep=059 /Kp2Events");
}

TEST_F(StartupFixture, SeparatorSwitchWithoutDigitsKeepsTheComma) {
    unlockedBefore();
    // With no digits the separator keeps its default comma, and the two-event control stays
    // hidden.
    startup.Form_Load(CommandLine("/CMD_SEP="));
    EXPECT_EQ(main.text("AFF_SEP"), ",");
    EXPECT_FALSE(main.get("PressKeyEvents").visible());
}

TEST_F(StartupFixture, HideSwitchCreatesTheMarkerAndRunsWithoutIconOrWindow) {
    // This is also a first run, yet the hide switch wins over showing the window; the help hook
    // still runs.
    ASSERT_EQ(startup.Form_Load(CommandLine("-HIDEPRG")), Startup::Outcome::Running);
    EXPECT_TRUE(QFile::exists(drive.root() + "/CorvaneProduction.CFG/HIDEPRG.TXT"));
    EXPECT_FALSE(trayIcon.isShown);
    EXPECT_FALSE(window.isVisible()); // the first-run window too
    EXPECT_EQ(state.LST_ID_VISIBLE, 0);
    EXPECT_TRUE(has("showHelp")); // the first run's help window stays open
}

TEST_F(StartupFixture, LowerCaseHideSwitchCreatesNoMarkerButAnExistingMarkerHides) {
    unlockedBefore();
    // Only the upper-case switch creates the marker, so the icon still shows here.
    startup.Form_Load(CommandLine("-hideprg"));
    EXPECT_FALSE(QFile::exists(drive.root() + "/CorvaneProduction.CFG/HIDEPRG.TXT"));
    EXPECT_TRUE(trayIcon.isShown);
}

TEST_F(StartupFixture, ExistingMarkerHidesWithoutTheSwitch) {
    unlockedBefore();
    // A lower-case hideprg.txt also hides, so the marker lookup ignores case.
    drive.write(QStringLiteral("CorvaneProduction.CFG/hideprg.txt"), "");
    startup.Form_Load(CommandLine(""));
    EXPECT_FALSE(trayIcon.isShown);
    EXPECT_EQ(state.LST_ID_VISIBLE, 0);
}

TEST_F(StartupFixture, WithoutATrayTheWindowStaysShownAndTheLogSaysWhy) {
    unlockedBefore();
    // With no tray available the window stays visible, and a line containing "No system tray" goes
    // to LST_DEBUG.
    trayIcon.available = false;
    startup.Form_Load(CommandLine(""));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(logged("No system tray"));
}

TEST_F(StartupFixture, DriveProbeWritesOnlyToAnEmptyDrive) {
    unlockedBefore(); // a folder only: "C:\*.*" matches no file
    startup.Form_Load(CommandLine(""));
    // The probe writes CChkDir.cfg only when the drive root matches no file; here the root holds
    // just the configuration folder.
    EXPECT_EQ(drive.read(QStringLiteral("CChkDir.cfg")), "2024-03-05\r\n");
}

TEST_F(StartupFixture, DriveProbeLeavesADriveWithAFileAlone) {
    unlockedBefore();
    // One file at the root is enough for the probe to skip writing.
    drive.write(QStringLiteral("autoexec.bat"), "");
    startup.Form_Load(CommandLine(""));
    EXPECT_FALSE(QFile::exists(drive.root() + "/CChkDir.cfg"));
}

TEST_F(StartupFixture, DisplayNoticeAtOtherResolutionsUnlessSuppressed) {
    unlockedBefore();
    // 120 differs from the fixture's 96, so the notice hook runs.
    dpi = 120;
    startup.Form_Load(CommandLine(""));
    EXPECT_TRUE(has("showDisplayNotice"));
}

TEST_F(StartupFixture, DisplayNoticeSuppressedByItsSwitch) {
    unlockedBefore();
    dpi = 120;
    // -CORRUPT suppresses the notice even at 120.
    startup.Form_Load(CommandLine("-CORRUPT"));
    EXPECT_FALSE(has("showDisplayNotice"));
}

TEST_F(StartupFixture, UnloadClosesChannelsRemovesTheIconAndEndsOnce) {
    unlockedBefore();
    startup.Form_Load(CommandLine(""));
    // Clearing steps leaves only the shut-down hooks to compare.
    steps.clear();
    startup.Form_Unload();
    // Pending file output is flushed before the TCP client, the TCP listener and the serial port
    // close, and endProcess comes last.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"flushFileOutput", "closeTcpip", "closeTcpListen", "closeComm", "endProcess"}));
    EXPECT_FALSE(trayIcon.isShown);
    // A second call must run no hook again, so steps stays at five entries.
    startup.Form_Unload(); // a signal arriving during the shut-down
    EXPECT_EQ(steps.size(), 5u);
}

// Port faults are told only once the saved settings are in place: the hook that releases them
// runs after the configuration load, not before (the design port "0" is no fault to report).
TEST_F(StartupFixture, PortFaultsAreToldOnlyAfterTheSavedSettingsAreApplied) {
    unlockedBefore();
    std::vector<std::string> loadedWhenReleased;
    // This hook set has only savedSettingsApplied; the hook copies config.calls when it fires,
    // which records how far loading had got at that moment.
    StartupHooks h;
    h.savedSettingsApplied = [&] { loadedWhenReleased = config.calls; };
    startup.setHooks(std::move(h));
    ASSERT_EQ(startup.Form_Load(CommandLine("")), Startup::Outcome::Running);
    EXPECT_EQ(loadedWhenReleased, (std::vector<std::string>{"APPLY_SKIN", "LOAD_MAIN_CFG"}));
}
