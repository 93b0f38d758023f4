// The debug dump and the configuration restore: the dump's layout, the restore's reading of a
// dump, the round trip, and what each does when something is wrong.
#include "tests/config/ConfigFixture.h"

#include "config/ConfigRestore.h"
#include "config/DebugDump.h"
#include "config/FileSetCommit.h"
#include "platform/Drive.h"
#include "platform/PasswordHash.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test {
namespace {

// The 63-dash rule that closes a dump section. Tests build expected dumps and restore inputs from
// it, and a line one dash shorter must stay content.
const std::string kDashes(63, '-');

// Puts a dump and a restore on the ConfigFixture's controls, drive, clock, scripted dialogs and
// debug log. Their outward hooks are replaced by recorders, so each test can see the caption, the
// lock, the password check, the program's end and the box text without any window.
class DumpRestore : public ConfigFixture {
protected:
    DumpRestore() {
        // The dump's first line comes from this hook, so the golden file and the expected layouts
        // depend on the caption it returns.
        dump.hooks().windowCaption = [] { return std::string("Corvane Dozedezo V8.0S"); };
        dump.setDebugLog(&debug);
        // Reads the member when the restore calls it, so a test only has to set unlocked to false
        // before calling restore to make the password dialog appear.
        restore.hooks().unlocked = [this] { return unlocked; };
        restore.hooks().checkPassword = [](const std::string& typed) { return typed == "SECRET"; };
        restore.hooks().endProgram = [this] { ++ended; };
        // Records the box text together with the number of dialogs shown at that moment.
        // DumpThenRestoreGivesTheSameFilesInTheDefaultFolder needs that count to be zero, which
        // proves the box is filled before any message box shows.
        restore.hooks().setBoxText = [this](const std::string& text) {
            boxText = text;
            messagesBeforeBoxText = dialogs.calls().size();
        };
        // Starts the debugger list empty, so the row counts and the "not read" rows the tests
        // check come only from what each test itself causes.
        main.get("LST_DEBUG").clear();
    }
    // The dump written by the last B_SAVE_DEBUG_Click.
    std::string dumpText() const { return readCfg("CorvanePDebug_05-03-2024_140709.txt"); }
    QString restoredPath(const QString& name) const { return cfgPath(name); }

    // Declared after the base class members, which are built first, so main, drive, clock, store,
    // dialogs and debug already exist when these two are constructed.
    DebugDump dump{main, drive, clock, store, &dialogs};
    ConfigRestore restore{main, drive, clock, &dialogs, &debug};
    // True by default, so a restore asks no password unless a test locks it.
    bool unlocked = true;
    int ended = 0;
    std::string boxText;
    size_t messagesBeforeBoxText = 0;
};

// The expected bytes are the DUMP.txt reference file's. The stray notes.txt and the debugger rows
// holding tab, CR and NUL are therefore shown or left out exactly as that file says.
TEST_F(DumpRestore, DumpMatchesTheGoldenFile) {
    copyReference();
    writeCfg("notes.txt", "not a configuration file\r\n");
    main.get("LST_DEBUG").addItem("RX: a\tb\rc = DEC:[97]");
    // The length argument keeps the embedded NUL and the '!' after it. Built from a plain char
    // pointer, the string would stop at the NUL.
    main.get("LST_DEBUG").addItem(std::string("NUL:\0!", 6));
    const DebugDump::Result r = dump.B_SAVE_DEBUG_Click();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, "C:\\CorvaneProduction.CFG\\CorvanePDebug_05-03-2024_140709.txt");
    EXPECT_EQ(dumpText(), referenceFile("DUMP.txt"));
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, "Debugger data saved to:\r\n" + r.path);
    EXPECT_EQ(dialogs.calls()[0].title, "Debugger saved");
}

// With no .CFG files present, the dump is the caption, the dated rule, two empty lines, one
// closing rule, two more empty lines, then the DEBUGGER rule and the rows.
TEST_F(DumpRestore, DumpOfAFolderWithoutConfigurationFiles) {
    main.get("LST_DEBUG").addItem("row");
    dump.B_SAVE_DEBUG_Click();
    EXPECT_EQ(dumpText(),
              "Corvane Dozedezo V8.0S\r\n-------------------[05/03/2024]---[14:07:09]-------------------\r\n"
              "\r\n\r\n" +
                  kDashes +
                  "\r\n\r\n\r\n"
                  "--------------------------[DEBUGGER]---------------------------\r\nrow\r\n");
}

TEST_F(DumpRestore, DumpSavesTheConfigurationFirstAndCarriesPasswordsOnlyHashed) {
    copyReference();
    std::vector<std::string> general = splitCfgLines(referenceFile("GENERAL.CFG"));
    // Plain text goes into the lines at indices 20 and 44. The dump must carry both of them only
    // hashed.
    general[20] = "plain secret";
    general[44] = "bye";
    writeCfg("CFGB_A_GENERAL.CFG", joinCfgLines(general));
    store.LOAD_MAIN_CFG();
    main.setText("INP_PREFIX", "current");
    // The test expects the dump's own save to have written INP_PREFIX's new text, and B_SAVE's tag
    // is set to OK before that.
    allowSave();
    dump.B_SAVE_DEBUG_Click();
    const std::string text = dumpText();
    EXPECT_NE(text.find("\r\ncurrent\r\n"), std::string::npos); // saved before the dump
    EXPECT_EQ(text.find("plain secret"), std::string::npos);
    // CR LF is searched on both sides, so only a whole line "bye" counts, not the letters inside a
    // longer line or a hash.
    EXPECT_EQ(text.find("\r\nbye\r\n"), std::string::npos);
    const ConfigRestore::Parsed parsed = ConfigRestore::parse(text);
    ASSERT_EQ(parsed.sections[0].name, "CFGB_A_GENERAL.CFG");
    // The hashed lines stay at the same indices after parsing, and each must verify against the
    // plain text it replaced.
    EXPECT_TRUE(verifyPassword("plain secret", parsed.sections[0].lines[20]));
    EXPECT_TRUE(verifyPassword("bye", parsed.sections[0].lines[44]));
}

TEST_F(DumpRestore, UnreadableFileIsNamedAndLeftAloneByTheRestore) {
    // As superuser the process reads every file, so GENERAL.CFG could not be made unreadable and
    // the test would prove nothing.
    if (!permissionsHold())
        GTEST_SKIP() << "the superuser reads every file";
    copyReference();
    writeCfg("KB_DEFAULT.CFG", "layout\r\n");
    // Write-only for the duration of the dump, then read permission is given back, so the later
    // writeCfg and the fixture's cleanup can use the file.
    QFile::setPermissions(cfgPath("GENERAL.CFG"), QFileDevice::WriteOwner);
    dump.B_SAVE_DEBUG_Click();
    QFile::setPermissions(cfgPath("GENERAL.CFG"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = dumpText();
    // An unreadable file's section holds only the unreadable line before the dash rule; none of
    // its content appears.
    EXPECT_NE(text.find("CONFIG FILE: C:\\CorvaneProduction.CFG\\GENERAL.CFG\r\n" +
                        std::string(DebugDump::kUnreadableLine) + "\r\n" + kDashes + "\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("CONFIG FILE: C:\\CorvaneProduction.CFG\\KB_DEFAULT.CFG\r\nlayout\r\n"), std::string::npos);
    // Both files change after the dump. The restore must leave GENERAL.CFG as it is, because its
    // section holds only the unreadable line, and must write KB_DEFAULT.CFG back from the dump.
    writeCfg("GENERAL.CFG", "kept\r\n");
    writeCfg("KB_DEFAULT.CFG", "changed\r\n");
    EXPECT_EQ(restore.restore(text).status, ConfigRestore::Status::Restored);
    EXPECT_EQ(readCfg("GENERAL.CFG"), "kept\r\n");
    EXPECT_EQ(readCfg("KB_DEFAULT.CFG"), "layout\r\n");
}

// A .CFG past the byte bound is not read, and a FIFO at a .CFG name is never waited on: the dump
// is saved with each section saying the file could not be read, and the debugger list (which
// the dump carries too) says why.
TEST_F(DumpRestore, FilesTheDumpCannotReadAreNamedWithWhy) {
    writeCfg("KB_DEFAULT.CFG", "layout\r\n");
    writeCfg("BIG.CFG", "x\r\n");
    // truncate only grows the size past kMaxCfgFileBytes without writing the bytes. The dump must
    // refuse the file by its size before reading any of it.
    ASSERT_EQ(::truncate(QFile::encodeName(cfgPath("BIG.CFG")).constData(), kMaxCfgFileBytes + 1), 0);
    // A FIFO with no writer blocks a reading open, so this test would hang if the dump opened it
    // instead of refusing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cfgPath("PIPE.CFG")).constData(), 0600), 0);
    const DebugDump::Result r = dump.B_SAVE_DEBUG_Click();
    EXPECT_TRUE(r.ok) << r.error;
    const std::string text = dumpText();
    for (const char* name : {"BIG.CFG", "PIPE.CFG"})
        EXPECT_NE(text.find("CONFIG FILE: C:\\CorvaneProduction.CFG\\" + std::string(name) + "\r\n" +
                            std::string(DebugDump::kUnreadableLine) + "\r\n"),
                  std::string::npos)
            << name;
    EXPECT_NE(text.find("CONFIG FILE: C:\\CorvaneProduction.CFG\\KB_DEFAULT.CFG\r\nlayout\r\n"), std::string::npos);
    // Each reason must appear in the dump, which also carries the debugger list. It must appear in
    // exactly one debugger row, so it is reported once, not once per attempt.
    for (const std::string told : {"C:\\CorvaneProduction.CFG\\BIG.CFG not read: larger than 64 MiB",
                                   "C:\\CorvaneProduction.CFG\\PIPE.CFG not read: a FIFO stands at its name"}) {
        EXPECT_NE(text.find(told), std::string::npos) << told;
        const std::vector<std::string> rows = main.get("LST_DEBUG").items();
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [&](const std::string& row) { return row.find(told) != std::string::npos; }),
                  1)
            << told;
    }
}

TEST_F(DumpRestore, SectionOfAFileTheDumpCouldNotReadRestoresNothingForIt) {
    writeCfg("GENERAL.CFG", "kept\r\n");
    // Only the file name after the last backslash counts, so a dump taken from another folder
    // restores into this one.
    const std::string text = "CONFIG FILE: C:\\X\\GENERAL.CFG\r\n" + std::string(DebugDump::kUnreadableLine) + "\r\n" +
                             kDashes + "\r\nCONFIG FILE: C:\\X\\B.CFG\r\nb\r\n";
    EXPECT_EQ(restore.restore(text).status, ConfigRestore::Status::Restored);
    EXPECT_EQ(readCfg("GENERAL.CFG"), "kept\r\n");
    EXPECT_EQ(readCfg("B.CFG"), "b\r\n");
}

TEST_F(DumpRestore, DumpThatCannotBeWrittenSaysSo) {
    // The named instance's folder was never created (the fixture makes only the default one), so
    // the dump has nowhere to be written.
    main.setText("AFF_INSTANCE", "_Gone");
    const DebugDump::Result r = dump.B_SAVE_DEBUG_Click();
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    // rfind at position 0 checks only the prefix; the reason the write failed may follow in any
    // words.
    EXPECT_EQ(dialogs.calls()[0].text.rfind("Debugger data could not be saved to:\r\n" + r.path, 0), 0u);
    EXPECT_EQ(dialogs.calls()[0].title, "Debugger not saved");
}

TEST(RestoreParse, SectionsOfADump) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        // Expected sections in order, as pairs of the name and the lines, with line ends stripped.
        std::vector<std::pair<std::string, Lines>> sections;
        // How many headers the parse refuses for their name.
        size_t refused = 0;
    };
    const std::string d = std::string(63, '-');
    const Case cases[] = {
        {"CR LF",
         "caption\r\n" + d + "\r\nCONFIG FILE: C:\\X\\A.CFG\r\n1\r\n\r\n2\r\n" + d + "\r\nafter\r\n",
         {{"A.CFG", {"1", "", "2"}}}},
        {"LF only, as pasted into a text box", d + "\nCONFIG FILE: C:\\X\\A.CFG\n1\n" + d + "\n", {{"A.CFG", {"1"}}}},
        {"CR only", "CONFIG FILE: C:\\X\\A.CFG\r1\r2", {{"A.CFG", {"1", "2"}}}},
        {"content outside a section is dropped", "x\r\n" + d + "\r\ny\r\n", {}},
        {"a header alone is content", "CONFIG FILE: C:\\X\\A.CFG\r\nCONFIG FILE: \r\n", {{"A.CFG", {"CONFIG FILE: "}}}},
        {"a header line inside a file starts another file",
         "CONFIG FILE: C:\\X\\A.CFG\r\n1\r\nCONFIG FILE: B.CFG\r\n2\r\n",
         {{"A.CFG", {"1"}}, {"B.CFG", {"2"}}}},
        {"another drive's path gives its name",
         "CONFIG FILE: D:\\Other\\GENERAL.CFG\r\n1\r\n",
         {{"GENERAL.CFG", {"1"}}}},
        {"slashes split too", "CONFIG FILE: /etc/x/A.CFG\r\n1\r\n", {{"A.CFG", {"1"}}}},
        {"a later section replaces an earlier one",
         "CONFIG FILE: A.CFG\r\n1\r\n" + d + "\r\nCONFIG FILE: x\\a.cfg\r\n2\r\n",
         {{"a.cfg", {"2"}}}},
        {"the marker line is never content", "CONFIG FILE: A.CFG\r\nNOT_LOG_ME_ZZZZ\r\n1\r\n", {{"A.CFG", {"1"}}}},
        {"refused names skip their lines",
         "CONFIG FILE: C:\\X\\..\r\nbad\r\nCONFIG FILE: C:\\X\\\r\nbad\r\nCONFIG FILE: C:\\X\\A:B\r\nbad\r\n"
         "CONFIG FILE: C:\\X\\A\x01.CFG\r\nbad\r\nCONFIG FILE: B.CFG\r\ngood\r\n",
         {{"B.CFG", {"good"}}},
         4},
        {"an empty section", "CONFIG FILE: A.CFG\r\n" + d + "\r\n", {{"A.CFG", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigRestore::Parsed p = ConfigRestore::parse(c.text);
        // The sections are turned into plain pairs so that one EXPECT_EQ compares the whole list,
        // order included.
        std::vector<std::pair<std::string, Lines>> got;
        for (const auto& s : p.sections)
            got.emplace_back(s.name, s.lines);
        EXPECT_EQ(got, c.sections);
        EXPECT_EQ(p.refusedHeaders.size(), c.refused);
    }
}

TEST_F(DumpRestore, DumpThenRestoreGivesTheSameFilesInTheDefaultFolder) {
    // A named instance dumps; the restore writes into the default folder.
    main.setText("AFF_INSTANCE", "_Line2");
    const QString named = QStringLiteral("CorvaneProduction.CFG_Line2/");
    // DEFAULT_BUTTONS.CFG holds a rule one dash short and KB_B_MAIN.CFG holds a header with no
    // trailing space. Both must come back as content, not end or start a section.
    const std::map<QString, std::string> files{{"GENERAL.CFG", referenceFile("GENERAL.CFG")},
                                               {"TOUCHE_INP.CFG", referenceFile("TOUCHE_INP.CFG")},
                                               {"TOUCHE_OUT.CFG", referenceFile("TOUCHE_OUT.CFG")},
                                               {"TOUCHE_REM.CFG", referenceFile("TOUCHE_REM.CFG")},
                                               {"DEFAULT_BUTTONS.CFG", "B1\r\n\r\n" + kDashes.substr(1) + "\r\n"},
                                               {"KB_B_MAIN.CFG", "CONFIG FILE:\r\n"}};
    for (const auto& [n, bytes] : files)
        temp.write(named + n, bytes);
    dump.B_SAVE_DEBUG_Click();
    const std::string text = temp.read(named + "CorvanePDebug_05-03-2024_140709.txt");
    // GENERAL.CFG in the default folder differs from the dump and must be overwritten. OTHER.CFG
    // is absent from the dump and must stay untouched.
    writeCfg("GENERAL.CFG", "older\r\n");
    writeCfg("OTHER.CFG", "untouched\r\n");
    // Drops the dump's own "saved" dialog, so only the restore's dialogs are counted.
    dialogs.clearCalls();

    const ConfigRestore::Result r = restore.restore(text);
    EXPECT_EQ(r.status, ConfigRestore::Status::Restored);
    EXPECT_EQ(r.boxText, "OK 14:07:09");
    // The large box reads it before the message box shows.
    EXPECT_EQ(boxText, "OK 14:07:09");
    EXPECT_EQ(messagesBeforeBoxText, 0u);
    for (const auto& [n, bytes] : files)
        EXPECT_EQ(readCfg(n), bytes) << n.toStdString();
    EXPECT_EQ(readCfg("OTHER.CFG"), "untouched\r\n");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, "The new configuration is loaded... Please restart Corvane Dozedezo software");
    EXPECT_EQ(dialogs.calls()[0].title, "Configuration is loaded");
    // A successful restore ends the program exactly once through the hook.
    EXPECT_EQ(ended, 1);
    // Nothing saves the running settings over the restored files any more.
    main.setText("AFF_INSTANCE", "");
    // The restored GENERAL.CFG must survive this save, so a successful restore leaves saving
    // blocked. TextWithoutSectionsRestoresNothingAndSaysSo checks, through B_SAVE's tag, that a
    // restore which found nothing does not block it.
    store.B_SAVE_Click();
    EXPECT_EQ(readCfg("GENERAL.CFG"), referenceFile("GENERAL.CFG"));
}

TEST_F(DumpRestore, RestoreCreatesTheMissingFolder) {
    // rmdir removes only an empty folder. Here the fixture's default folder is still empty, so the
    // restore has to create it again.
    QDir(temp.root()).rmdir(QStringLiteral("CorvaneProduction.CFG"));
    EXPECT_EQ(restore.restore("CONFIG FILE: A.CFG\r\n1\r\n").status, ConfigRestore::Status::Restored);
    EXPECT_EQ(readCfg("A.CFG"), "1\r\n");
}

TEST_F(DumpRestore, LockedRestoreNeedsThePassword) {
    unlocked = false;
    const std::string text = "CONFIG FILE: A.CFG\r\n1\r\n";
    // An empty answer and a wrong one are each refused. There are two dialogs, the masked input
    // and the refusal; no file is written and the program does not end. The last try uses the
    // answer the checkPassword hook accepts.
    for (const char* answer : {"", "wrong"}) {
        SCOPED_TRACE(answer);
        dialogs.clearCalls();
        dialogs.setNextText(answer);
        EXPECT_EQ(restore.restore(text).status, ConfigRestore::Status::NotAuthorised);
        ASSERT_EQ(dialogs.calls().size(), 2u);
        EXPECT_TRUE(dialogs.calls()[0].masked);
        EXPECT_EQ(dialogs.calls()[1].text, "Wrong password: nothing is restored.");
        EXPECT_FALSE(QFileInfo::exists(cfgPath("A.CFG")));
        EXPECT_EQ(ended, 0);
    }
    dialogs.setNextText("SECRET");
    EXPECT_EQ(restore.restore(text).status, ConfigRestore::Status::Restored);
    EXPECT_EQ(readCfg("A.CFG"), "1\r\n");
}

TEST_F(DumpRestore, CallerThatAskedThePasswordIsNotAskedAgain) {
    unlocked = false;
    // The second argument tells the restore that the caller already asked. Even when locked, no
    // input dialog may appear.
    EXPECT_EQ(restore.restore("CONFIG FILE: A.CFG\r\n1\r\n", true).status, ConfigRestore::Status::Restored);
    for (const auto& c : dialogs.calls())
        EXPECT_NE(c.kind, "input");
}

TEST_F(DumpRestore, TextWithoutSectionsRestoresNothingAndSaysSo) {
    const std::string d = kDashes;
    for (const std::string& text :
         {std::string(), std::string("just some text\r\n"), d + "\r\nCONFIG FILE: ..\r\nx\r\n"}) {
        dialogs.clearCalls();
        const ConfigRestore::Result r = restore.restore(text);
        EXPECT_EQ(r.status, ConfigRestore::Status::NothingFound);
        ASSERT_EQ(dialogs.calls().size(), 1u);
        EXPECT_EQ(dialogs.calls()[0].text, "No configuration file was found in this text: nothing is restored.");
    }
    EXPECT_EQ(ended, 0);
    EXPECT_NE(main.get("B_SAVE").tag(), "RESTORED"); // saving is not blocked
}

TEST_F(DumpRestore, RestoreThatCannotWriteSaysSoAndDoesNotEnd) {
    writeCfg("A.CFG", "old\r\n");
    // A folder in the way of the new copy makes its write fail.
    QDir().mkpath(cfgPath("B.CFG.CVNEW"));
    // A folder was created at B.CFG.CVNEW, so writing B's new copy fails. The set is then replaced
    // whole or not at all, so A.CFG keeps its old content although its own copy could be written.
    const ConfigRestore::Result r = restore.restore("CONFIG FILE: A.CFG\r\nnew\r\nCONFIG FILE: B.CFG\r\nnew\r\n");
    EXPECT_EQ(r.status, ConfigRestore::Status::Failed);
    EXPECT_EQ(readCfg("A.CFG"), "old\r\n");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text.rfind("The configuration could not be restored (B.CFG: ", 0), 0u);
    EXPECT_EQ(ended, 0);
}

// A section past the bound (pasted into the maintenance window: a package that large is not
// even read) restores nothing, not even the other sections, and says why.
TEST_F(DumpRestore, SectionLargerThanTheBoundRestoresNothing) {
    writeCfg("A.CFG", "old\r\n");
    const std::string line(1023, 'x');
    std::string text = "CONFIG FILE: A.CFG\r\nnew\r\n" + kDashes + "\r\nCONFIG FILE: BIG.CFG\r\n";
    // Lines of 1023 characters and CR LF: one more than fits in the bound.
    const long long lines = ConfigRestore::kMaxSectionBytes / 1025 + 1;
    text.reserve(text.size() + static_cast<size_t>(lines) * 1025);
    // For a bound B, B/1025+1 lines of 1025 bytes always come to more than B. Even when B is a
    // multiple of 1025, the extra line adds 1025 bytes.
    for (long long i = 0; i < lines; ++i)
        text += line + "\r\n";
    const ConfigRestore::Result r = restore.restore(text);
    // One oversized section refuses the whole text, so A.CFG, which was within the bound, is not
    // restored either.
    EXPECT_EQ(r.status, ConfigRestore::Status::Failed);
    EXPECT_EQ(readCfg("A.CFG"), "old\r\n");
    EXPECT_FALSE(QFileInfo::exists(cfgPath("BIG.CFG")));
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, "The configuration file BIG.CFG in this text is larger than 16 MiB, far more "
                                       "than any configuration holds: nothing is restored.");
    EXPECT_EQ(ended, 0);
    // A section at the bound is restored.
    dialogs.clearCalls();
    const ConfigRestore::Parsed atBound = ConfigRestore::parse(
        "CONFIG FILE: BIG.CFG\r\n" + std::string(static_cast<size_t>(ConfigRestore::kMaxSectionBytes) - 2, 'y'));
    EXPECT_TRUE(atBound.tooLarge.empty());
    ASSERT_EQ(atBound.sections.size(), 1u);
}

// A text of more lines than any configuration (every line an object of its own while it is
// read: a package of empty lines took gigabytes) restores nothing and says why; one at the
// bound is restored. A package's text is refused in the same way before it is built.
TEST_F(DumpRestore, TextOfMoreLinesThanTheBoundRestoresNothing) {
    writeCfg("A.CFG", "old\r\n");
    const std::string header = "CONFIG FILE: A.CFG\r\n";
    // The header plus kMaxLines newlines makes more than kMaxLines lines, one past the bound.
    const std::string past = header + std::string(ConfigRestore::kMaxLines, '\n');
    const ConfigRestore::Result r = restore.restore(past);
    EXPECT_EQ(r.status, ConfigRestore::Status::Failed);
    EXPECT_EQ(readCfg("A.CFG"), "old\r\n");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text,
              "This text holds more than 100000 lines, far more than any configuration holds: nothing is restored.");
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(ConfigRestore::packageText(past));
    EXPECT_EQ(ConfigRestore::tooManyLinesMessage("C:\\x.CVC"),
              "The configuration package C:\\x.CVC holds more than 100000 lines, far more than any configuration "
              "holds: nothing is restored.");

    dialogs.clearCalls();
    // One newline fewer is exactly at the bound. Each empty line is written back as CR LF, so
    // A.CFG ends up 2*(kMaxLines-1) bytes long.
    const std::string atBound = header + std::string(ConfigRestore::kMaxLines - 1, '\n');
    const auto text = ConfigRestore::packageText(atBound);
    ASSERT_TRUE(text);
    EXPECT_EQ(restore.restore(*text).status, ConfigRestore::Status::Restored);
    EXPECT_EQ(readCfg("A.CFG").size(), 2 * (ConfigRestore::kMaxLines - 1));
}

// A later section of the same name replaces the earlier one, however many sections the text has.
TEST_F(DumpRestore, ManySectionsOfOneNameKeepTheLastOne) {
    std::string text;
    // Odd i gives A.CFG. Even i gives B0.CFG to B98.CFG in steps of two, 50 names, so there are 51
    // names in all.
    for (int i = 0; i < 20000; ++i)
        text += "CONFIG FILE: " + std::string(i % 2 ? "A.CFG" : "B" + std::to_string(i % 100) + ".CFG") + "\r\n" +
                std::to_string(i) + "\r\n";
    const ConfigRestore::Parsed parsed = ConfigRestore::parse(text);
    // The order follows each name's last occurrence. B0's last is i=19900, earlier than any other
    // name's, so it comes first. A.CFG's last is i=19999, so it comes last, although it first
    // appears at i=1.
    ASSERT_EQ(parsed.sections.size(), 51u);
    EXPECT_EQ(parsed.sections.back().name, "A.CFG");
    EXPECT_EQ(parsed.sections.back().lines, std::vector<std::string>{"19999"});
    EXPECT_EQ(parsed.sections.front().name, "B0.CFG");
    EXPECT_EQ(parsed.sections.front().lines, std::vector<std::string>{"19900"});
}

} // namespace
} // namespace corvane::test

namespace corvane::test {
namespace {

// A package chosen that is there but is not a file to read says why, as every refused file does;
// only a name with nothing at it (or none chosen) is "File not found".
TEST(PackageNotRead, TheMessageNamesTheRealReason) {
    TempDrive temp;
    const QString root = temp.root() + QLatin1Char('/');
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("fifo.CVC")).constData(), 0600), 0);
    // A link to /dev/zero: reading it would never reach an end, so it must be refused as a device,
    // not followed.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), root + QStringLiteral("zero.CVC")));
    ASSERT_TRUE(QDir(temp.root()).mkdir(QStringLiteral("folder.CVC")));
    temp.write(QStringLiteral("huge.CVC"), "x\r\n");
    // Grows the file just past kMaxPackageBytes, so the refusal comes from the size alone.
    ASSERT_EQ(::truncate(QFile::encodeName(root + QStringLiteral("huge.CVC")).constData(),
                         ConfigRestore::kMaxPackageBytes + 1),
              0);
    struct Row {
        const char* file;
        std::string said; // after the path
    };
    const Row rows[] = {
        {"fifo.CVC", " not read: a FIFO stands at its name; nothing is restored."},
        {"zero.CVC", " not read: a device stands at its name; nothing is restored."},
        {"folder.CVC", " not read: a folder stands at its name; nothing is restored."},
        {"huge.CVC", " is larger than 16 MiB, far more than any configuration holds: nothing is restored."},
        {"missing.CVC", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        const std::string path = (root + QLatin1String(r.file)).toStdString();
        const FileRead read = readRegularFile(QString::fromStdString(path), ConfigRestore::kMaxPackageBytes);
        // No row may be read as a package, whatever stands at its name.
        ASSERT_NE(read.status, FileRead::Status::Read);
        // A missing name gives "File not found" and a file past the bound gives the package-size
        // message. Every other refusal is "Error:", the path, and the reason from the row.
        const std::string expected = std::string(r.file) == "missing.CVC" ? "Error: File not found: " + path
                                     : std::string(r.file) == "huge.CVC"  ? "The configuration package " + path + r.said
                                                                          : "Error: " + path + r.said;
        EXPECT_EQ(ConfigRestore::packageNotReadMessage(path, read), expected);
    }
    // No name chosen (the dialog cancelled).
    EXPECT_EQ(ConfigRestore::packageNotReadMessage("", FileRead{}), "Error: File not found: ");
}

} // namespace
} // namespace corvane::test
