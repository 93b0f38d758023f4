// Files read whole or not at all: a rule table a shop uses loads and saves whole; a file past the
// reading bounds (or one that cannot be read) is read up to them, never cut inside a line, and
// no save writes it until a load reads it whole; the read-only mark names it. Each save keeps its
// own reason on the shared mark.
#include "tests/config/ConfigFixture.h"

#include "config/ConfigSets.h"
#include "config/ReadOnlyMark.h"

#include <unistd.h>

namespace corvane::test {
namespace {

// The lines a reader gives, and whether it said it was cut.
struct Read {
    std::vector<std::string> lines;
    bool cut = false;
    bool refused = false;
};

Read readLines(CfgFileLines& file) {
    Read r;
    r.refused = file.status() == CfgFileLines::Status::Refused;
    while (const std::optional<std::string> line = file.next())
        r.lines.push_back(*line);
    r.cut = file.cut();
    return r;
}

Read readAll(const QString& path, long long maxBytes, size_t maxLines) {
    CfgFileLines file(path, maxBytes, maxLines);
    return readLines(file);
}

// The bounds at their edges, with small bounds: a line is given whole or not at all. A file past
// the byte bound when it is opened is refused with nothing read; the bound met while reading (a
// file that grew after it was opened) cuts the lines given.
TEST(CfgFileLinesTest, GivesWholeLinesUpToTheBoundsAndSaysWhenItStopsThere) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        long long maxBytes;
        size_t maxLines;
        Lines lines;
        bool cut;
    };
    const Case cases[] = {
        {"all line ends", "a\r\nb\rc\nd", 100, 10, {"a", "b", "c", "d"}, false},
        {"a final line end adds no line", "a\r\nb\r\n", 100, 10, {"a", "b"}, false},
        {"empty lines kept", "\r\n\r\nx\r\n", 100, 10, {"", "", "x"}, false},
        {"exactly the line bound", "a\r\nb\r\n", 100, 2, {"a", "b"}, false},
        {"one line past the line bound", "a\r\nb\r\nc", 100, 2, {"a", "b"}, true},
        {"exactly the byte bound", "abc\r\nde\r\n", 9, 10, {"abc", "de"}, false},
        {"a line across the byte bound is not given", "abc\r\ndefg\r\n", 9, 10, {"abc"}, true},
        {"the bound between CR and LF", "abc\r\nde\r\nf", 8, 10, {"abc"}, true},
        {"a last line without an end across the bound", "abc\r\ndefgh", 8, 10, {"abc"}, true},
        {"a last line without an end at the bound", "abc\r\ndef", 8, 10, {"abc", "def"}, false},
        {"one line longer than the bound", std::string(50, 'x') + "\r\n", 20, 10, {}, true},
        {"empty file", "", 100, 10, {}, false},
        {"bare CRs, the last one ending the file", "a\rb\r", 100, 10, {"a", "b"}, false},
        {"one line ended by a bare CR", "abc\r", 100, 10, {"abc"}, false},
        {"an empty last line ended by a bare CR", "a\r\r", 100, 10, {"a", ""}, false},
        {"a final bare CR at the byte bound", "abc\r", 4, 10, {"abc"}, false},
        {"a final bare CR past the byte bound", "abc\r", 3, 10, {}, true},
    };
    TempDrive temp;
    const QString path = temp.root() + QStringLiteral("/lines.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool pastBytes = static_cast<long long>(c.bytes.size()) > c.maxBytes;
        temp.write(QStringLiteral("lines.txt"), c.bytes);
        const Read r = readAll(path, c.maxBytes, c.maxLines);
        EXPECT_EQ(r.refused, pastBytes);
        EXPECT_EQ(r.lines, pastBytes ? Lines{} : c.lines);
        EXPECT_EQ(r.cut, !pastBytes && c.cut);
        // The file written after the reader opened it (empty then): read up to the bounds.
        temp.write(QStringLiteral("lines.txt"), "");
        CfgFileLines grown(path, c.maxBytes, c.maxLines);
        temp.write(QStringLiteral("lines.txt"), c.bytes);
        const Read g = readLines(grown);
        EXPECT_FALSE(g.refused);
        EXPECT_EQ(g.lines, c.lines);
        EXPECT_EQ(g.cut, c.cut);
    }
    // Lines that cross the reader's own parts (64 KiB each) come whole.
    std::string big;
    Lines expected;
    for (int i = 0; big.size() < 300 * 1024; ++i) {
        expected.push_back(std::string(static_cast<size_t>(i % 997), 'a' + static_cast<char>(i % 26)));
        big += expected.back() + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    temp.write(QStringLiteral("lines.txt"), big);
    const Read r = readAll(path, kMaxCfgFileBytes, kMaxCfgFileLines);
    EXPECT_FALSE(r.cut);
    EXPECT_EQ(r.lines, expected);
    // No file, and something that is not a file to read.
    EXPECT_EQ(CfgFileLines(temp.root() + QStringLiteral("/none")).status(), CfgFileLines::Status::Missing);
    QDir(temp.root()).mkdir(QStringLiteral("folder"));
    EXPECT_EQ(CfgFileLines(temp.root() + QStringLiteral("/folder")).status(), CfgFileLines::Status::Refused);
}

// A file of gigabytes (sparse: no disk is used) at a configuration file's name is refused before a
// byte of it is read, and says why as every refused file does; one exactly at the bound is read.
TEST(CfgFileLinesTest, AFilePastTheByteBoundIsRefusedBeforeAByteIsRead) {
    TempDrive temp;
    const QString path = temp.root() + QStringLiteral("/GENERAL.CFG");
    struct Case {
        const char* name;
        long long size;
        bool refused;
    };
    const Case cases[] = {
        {"3 GB", 3LL * 1000 * 1000 * 1000, true},
        {"one byte past the bound", kMaxCfgFileBytes + 1, true},
        {"exactly the bound", kMaxCfgFileBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temp.write(QStringLiteral("GENERAL.CFG"), "C:\\X\r\n");
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), c.size), 0);
        CfgFileLines file(path);
        if (c.refused) {
            EXPECT_EQ(file.status(), CfgFileLines::Status::Refused);
            EXPECT_EQ(file.whyNotWhole(), "larger than 64 MiB");
            EXPECT_EQ(file.next(), std::nullopt);
            EXPECT_EQ(file.bytesRead(), 0);
        } else {
            EXPECT_EQ(file.status(), CfgFileLines::Status::Read);
            EXPECT_EQ(file.next(), std::optional<std::string>("C:\\X"));
        }
    }
}

class KeptFiles : public ConfigFixture {
protected:
    // A generated table: search texts IN000000 ..., replacements OUT000000 ...
    static std::pair<std::string, std::string> table(int rules) {
        std::string inp;
        std::string out;
        char buffer[32];
        for (int i = 0; i < rules; ++i) {
            std::snprintf(buffer, sizeof buffer, "IN%06d\r\n", i);
            inp += buffer;
            std::snprintf(buffer, sizeof buffer, "OUT%06d\r\n", i);
            out += buffer;
        }
        return {inp, out};
    }
    const Control& mark() const { return main.get("PIC_READONLY"); }
    std::vector<std::string> markLines() const {
        if (!mark().visible())
            return {};
        std::vector<std::string> lines;
        const std::string& tip = mark().toolTip();
        for (size_t from = 0;;) {
            const size_t at = tip.find('\n', from);
            lines.push_back(tip.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos)
                return lines;
            from = at + 1;
        }
    }
    // A rule added as the search-and-replace panel adds one.
    void addRule() {
        main.get("LST_TOUCHES", 0).addItem("NEW");
        main.get("LST_TOUCHES", 1).addItem("new");
    }
};

// A shop's generated table of 150,000 rules loads whole and a save (the lock's) writes it back
// byte for byte; a rule added is saved with it.
TEST_F(KeptFiles, ATableOf150000RulesLoadsWholeAndIsSavedBackByteForByte) {
    const auto [inp, out] = table(150000);
    writeCfg("TOUCHE_INP.CFG", inp);
    writeCfg("TOUCHE_OUT.CFG", out);
    store.LOAD_MAIN_CFG();
    ASSERT_EQ(main.get("LST_TOUCHES", 0).listCount(), 150000);
    EXPECT_EQ(main.get("LST_TOUCHES", 0).item(149999), "IN149999");
    EXPECT_EQ(main.get("LST_TOUCHES", 1).item(149999), "OUT149999");
    EXPECT_FALSE(mark().visible());
    allowSave();
    store.B_SAVE_Click();
    EXPECT_TRUE(readCfg("TOUCHE_INP.CFG") == inp);
    EXPECT_TRUE(readCfg("TOUCHE_OUT.CFG") == out);
    addRule();
    store.B_SAVE_Click();
    EXPECT_TRUE(readCfg("TOUCHE_INP.CFG") == inp + "NEW\r\n");
    EXPECT_TRUE(readCfg("TOUCHE_OUT.CFG") == out + "new\r\n");
}

// A file past a bound keeps every byte through any number of saves, with the mark naming it;
// the other files are saved as usual. Once the file is made smaller and loaded whole, saves write
// it again and its mark goes.
TEST_F(KeptFiles, AFilePastABoundIsNeverSavedOverAndTheMarkNamesIt) {
    const std::string rules = "larger than 1000000 lines";
    const std::string bytes = "larger than 64 MiB";
    const std::string ruleEdits = "; the rule edits made since it was read are not saved";
    std::string manyLines;
    manyLines.reserve(3 * (kMaxCfgFileLines + 2));
    for (size_t i = 0; i < kMaxCfgFileLines + 2; ++i)
        manyLines += "R\r\n";
    const std::string longLine(static_cast<size_t>(kMaxCfgFileBytes) + 10, 'x');
    // 1,000-byte lines past the byte bound: the last line read is whole.
    std::string wideRules;
    while (static_cast<long long>(wideRules.size()) <= kMaxCfgFileBytes)
        wideRules += std::string(998, 'w') + "\r\n";
    std::string general = joinCfgLines(splitCfgLines(referenceFile("GENERAL.CFG")));
    general.replace(general.find("\r\n") + 2, 0, "P" + longLine + "\r\n"); // a second line past the byte bound

    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        std::vector<std::string> mark;
    };
    const Case cases[] = {
        {"search file past the line bound",
         "TOUCHE_INP.CFG",
         manyLines,
         {"TOUCHE_INP.CFG not saved: " + rules + ruleEdits,
          "TOUCHE_OUT.CFG not saved: it goes with TOUCHE_INP.CFG" + ruleEdits}},
        {"search file of long lines past the byte bound",
         "TOUCHE_INP.CFG",
         wideRules,
         {"TOUCHE_INP.CFG not saved: " + bytes + ruleEdits,
          "TOUCHE_OUT.CFG not saved: it goes with TOUCHE_INP.CFG" + ruleEdits}},
        {"replace file with a line past the byte bound",
         "TOUCHE_OUT.CFG",
         "a\r\n" + longLine + "\r\n",
         {"TOUCHE_INP.CFG not saved: it goes with TOUCHE_OUT.CFG" + ruleEdits,
          "TOUCHE_OUT.CFG not saved: " + bytes + ruleEdits}},
        {"removal file past the line bound",
         "TOUCHE_REM.CFG",
         "3\r\n" + manyLines,
         {"TOUCHE_REM.CFG not saved: " + rules +
          "; the edits of the port and of the removed characters made since it was read are not saved"}},
        {"settings file with a line past the byte bound",
         "GENERAL.CFG",
         general,
         {"GENERAL.CFG not saved: " + bytes + "; the settings edits made since it was read are not saved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copyReference();
        writeCfg(c.file, c.bytes);
        main.get("LST_DEBUG").clear();
        store.LOAD_MAIN_CFG();
        EXPECT_EQ(markLines(), c.mark);
        // What was read is whole lines only.
        for (const std::string& rule : main.get("LST_TOUCHES", 0).items())
            EXPECT_TRUE(rule == "R" || rule.size() == 998 || rule.size() < 20) << rule.size();
        // Said in the debugger list as well.
        int told = 0;
        for (const std::string& row : main.get("LST_DEBUG").items())
            told += row.find(c.mark.front()) != std::string::npos;
        EXPECT_EQ(told, 1);

        // A lock with no edit, one with an edit everywhere, a second: the file stays as it is.
        allowSave();
        store.B_SAVE_Click();
        addRule();
        main.setText("INP_PREFIX", "changed");
        main.get("LST_REMOVE_CAR").addItem("9");
        store.B_SAVE_Click();
        store.B_SAVE_Click();
        EXPECT_TRUE(readCfg(c.file) == c.bytes);
        EXPECT_EQ(markLines(), c.mark);
        const bool settingsKept = std::string(c.file) == "GENERAL.CFG";
        EXPECT_EQ(splitCfgLines(readCfg("GENERAL.CFG"))[3] == "changed", !settingsKept);
        if (std::string(c.file) == "TOUCHE_REM.CFG") {
            EXPECT_TRUE(readCfg("TOUCHE_INP.CFG").ends_with("NEW\r\n"));
        }

        // Made smaller outside the program: read whole at the next load, saved again.
        writeCfg(c.file, referenceFile(c.file));
        store.LOAD_MAIN_CFG();
        EXPECT_FALSE(mark().visible());
        addRule();
        store.B_SAVE_Click();
        EXPECT_TRUE(readCfg("TOUCHE_INP.CFG").ends_with("NEW\r\n"));
        EXPECT_FALSE(mark().visible());
    }
}

// Ten empty search lines in a row end the table; what follows them is still looked at: empty
// lines only are nothing lost (the save writes the table read), anything else keeps the file,
// and so does a file that goes on past the bounds however empty its lines.
TEST_F(KeptFiles, TenEmptySearchLinesEndTheTableAndWhatFollowsIsLookedAt) {
    const std::string emptyLines(12, '\n');
    const std::string ruleEdits = "; the rule edits made since it was read are not saved";
    struct Case {
        const char* name;
        std::string inp;
        std::vector<std::string> mark; // empty: saved as read
    };
    const Case cases[] = {
        {"empty lines only", "A\r\n" + emptyLines, {}},
        {"a rule after them",
         "A\r\n" + emptyLines + "B\r\n",
         {"TOUCHE_INP.CFG not saved: rules after ten empty lines in a row are not read" + ruleEdits,
          "TOUCHE_OUT.CFG not saved: it goes with TOUCHE_INP.CFG" + ruleEdits}},
        {"empty lines past the line bound",
         "A\r\n" + std::string(kMaxCfgFileLines + 100, '\n'),
         {"TOUCHE_INP.CFG not saved: larger than 1000000 lines" + ruleEdits,
          "TOUCHE_OUT.CFG not saved: it goes with TOUCHE_INP.CFG" + ruleEdits}},
        // Past the byte bound: not read at all (no rule loaded).
        {"empty lines past the byte bound",
         "A\r\n" + std::string(static_cast<size_t>(kMaxCfgFileBytes) + 100, '\n'),
         {"TOUCHE_INP.CFG not saved: larger than 64 MiB" + ruleEdits,
          "TOUCHE_OUT.CFG not saved: it goes with TOUCHE_INP.CFG" + ruleEdits}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCfg("TOUCHE_INP.CFG", c.inp);
        writeCfg("TOUCHE_OUT.CFG", "a\r\n");
        main.get("B_SAVE").setTag("LOAD");
        store.LOAD_MAIN_CFG();
        const bool refused = static_cast<long long>(c.inp.size()) > kMaxCfgFileBytes;
        EXPECT_EQ(main.get("LST_TOUCHES", 0).items(),
                  refused ? std::vector<std::string>{} : std::vector<std::string>{"A"});
        EXPECT_EQ(markLines(), c.mark);
        allowSave();
        store.B_SAVE_Click();
        EXPECT_TRUE(readCfg("TOUCHE_INP.CFG") == (c.mark.empty() ? "A\r\n" : c.inp)) << "the search file changed";
        EXPECT_EQ(readCfg("TOUCHE_OUT.CFG"), "a\r\n");
    }
}

// A rule table whose lines end in bare CRs, the last one too, loads its rules without the CR
// (a search with a CR would not match, a replacement with one would type an extra Enter) and is
// saved with the program's own line ends, nothing added.
TEST_F(KeptFiles, ABareCrEndingTheLastLineEndsItAndIsNotLoaded) {
    writeCfg("TOUCHE_INP.CFG", "IN1\rIN2\r");
    writeCfg("TOUCHE_OUT.CFG", "OUT1\rOUT2\r");
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.get("LST_TOUCHES", 0).items(), (std::vector<std::string>{"IN1", "IN2"}));
    EXPECT_EQ(main.get("LST_TOUCHES", 1).items(), (std::vector<std::string>{"OUT1", "OUT2"}));
    EXPECT_FALSE(mark().visible());
    allowSave();
    store.B_SAVE_Click();
    EXPECT_EQ(readCfg("TOUCHE_INP.CFG"), "IN1\r\nIN2\r\n");
    EXPECT_EQ(readCfg("TOUCHE_OUT.CFG"), "OUT1\r\nOUT2\r\n");
    // Saved again with no edit: byte for byte.
    store.LOAD_MAIN_CFG();
    store.B_SAVE_Click();
    EXPECT_EQ(readCfg("TOUCHE_INP.CFG"), "IN1\r\nIN2\r\n");
    EXPECT_EQ(readCfg("TOUCHE_OUT.CFG"), "OUT1\r\nOUT2\r\n");
}

// A file there that cannot be read is kept as well: the save never replaces it with what the
// program did not read.
TEST_F(KeptFiles, AnUnreadableFileIsKept) {
    if (!permissionsHold())
        GTEST_SKIP() << "the superuser reads every file";
    copyReference();
    QFile::setPermissions(cfgPath("TOUCHE_INP.CFG"), QFileDevice::WriteOwner);
    store.LOAD_MAIN_CFG();
    const std::vector<std::string> lines = markLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("TOUCHE_INP.CFG not saved: it cannot be read (", 0), 0u) << lines[0];
    allowSave();
    addRule();
    store.B_SAVE_Click();
    QFile::setPermissions(cfgPath("TOUCHE_INP.CFG"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readCfg("TOUCHE_INP.CFG"), referenceFile("TOUCHE_INP.CFG"));
    EXPECT_EQ(readCfg("TOUCHE_OUT.CFG"), referenceFile("TOUCHE_OUT.CFG"));
}

// A set switch copies a set's file past the bound byte for byte, and the switch's own save
// leaves it so; a set without that file leaves the instance's kept file as it is.
TEST_F(KeptFiles, ASetSwitchNeverSavesACutFileOverItsCopy) {
    ConfigSets sets{main, drive, store, &debug, &dialogs};
    std::string manyLines;
    for (size_t i = 0; i < kMaxCfgFileLines + 1; ++i)
        manyLines += "S" + std::to_string(i % 10) + "\r\n";
    copyReference();
    writeCfg("CFGB_BIG_TOUCHE_INP.CFG", manyLines);
    writeCfg("CFGB_BIG_TOUCHE_OUT.CFG", "s\r\n");
    writeCfg("CFGB_SMALL_GENERAL.CFG", referenceFile("GENERAL.CFG"));
    store.LOAD_MAIN_CFG();
    allowSave();
    auto choose = [&](const std::string& key) {
        Control& combo = main.get("LST_MULTI_CFG");
        combo.fire(Control::Event::DropDown);
        for (int i = 0; i < combo.listCount(); ++i)
            if (STR_FIELD(combo.item(i), "\xFE", 2) == key)
                combo.userSetListIndex(i, 0);
    };
    choose("BIG");
    EXPECT_TRUE(readCfg("TOUCHE_INP.CFG") == manyLines);
    EXPECT_EQ(readCfg("TOUCHE_OUT.CFG"), "s\r\n");
    EXPECT_EQ(main.get("LST_TOUCHES", 0).listCount(), static_cast<int>(kMaxCfgFileLines));
    EXPECT_TRUE(ReadOnlyMark::reason(main, ReadOnlyMark::keptFile("TOUCHE_INP.CFG")).has_value());
    choose("SMALL");
    EXPECT_TRUE(readCfg("TOUCHE_INP.CFG") == manyLines);
    EXPECT_EQ(readCfg("TOUCHE_OUT.CFG"), "s\r\n");
    EXPECT_TRUE(ReadOnlyMark::reason(main, ReadOnlyMark::keptFile("TOUCHE_INP.CFG")).has_value());
    // The set files themselves never change.
    EXPECT_TRUE(readCfg("CFGB_BIG_TOUCHE_INP.CFG") == manyLines);
}

// Each save takes back only its own reason: the main save's success leaves the mark of a button
// set or a keyboard layout that was not saved, and the mark goes once the last reason has.
TEST_F(KeptFiles, EachSaveTakesBackOnlyItsOwnMark) {
    copyReference();
    store.LOAD_MAIN_CFG();
    allowSave();
    ReadOnlyMark::set(main, ReadOnlyMark::kKeyboardLayout, "Configuration not saved: KB_B_Shop.CFG: No space left");
    ReadOnlyMark::set(main, ReadOnlyMark::kButtonSet, "Configuration not saved: DEFAULT_BUTTONS.CFG: No space left");
    store.B_SAVE_Click();
    EXPECT_EQ(markLines(), (std::vector<std::string>{"Configuration not saved: KB_B_Shop.CFG: No space left",
                                                     "Configuration not saved: DEFAULT_BUTTONS.CFG: No space left"}));
    // The main save's own failure joins them, and its success takes back only that.
    main.setText("AFF_INSTANCE", "_Gone");
    store.B_SAVE_Click();
    EXPECT_EQ(markLines().size(), 3u);
    main.setText("AFF_INSTANCE", "");
    store.B_SAVE_Click();
    EXPECT_EQ(markLines().size(), 2u);
    // The same saver's new reason replaces its earlier one.
    ReadOnlyMark::set(main, ReadOnlyMark::kButtonSet,
                      "Configuration not saved: DEFAULT_BUTTONS.CFG: Permission denied");
    EXPECT_EQ(markLines().back(), "Configuration not saved: DEFAULT_BUTTONS.CFG: Permission denied");
    ReadOnlyMark::clear(main, ReadOnlyMark::kButtonSet);
    ReadOnlyMark::clear(main, ReadOnlyMark::kKeyboardLayout);
    EXPECT_FALSE(mark().visible());
}

} // namespace
} // namespace corvane::test
