// The main configuration files against hand-written references of their format.
#include "tests/config/ConfigFixture.h"
#include "tests/support/ConfigFiles.h"

#include "platform/PasswordHash.h"

namespace corvane::test {
namespace {

// Stored form of the entry password as it appears in the reference GENERAL.CFG; the loaded
// control's text must equal it exactly.
const std::string kPassHash =
    "$pbkdf2-sha256$2000$AAECAwQFBgcICQoLDA0ODw==$dgu0gJMWWo/Da0MOdzPv0/htM+DyLN14xW8ZMaps6Wg=";
const std::string kExitHash =
    "$pbkdf2-sha256$2000$EBESExQVFhcYGRobHB0eHw==$qeFDFK0hABVSEx2iobLnSDgXVKQJZXrQ7MUo+Sk7ZZQ=";

// What the reference GENERAL.CFG holds, control by control.
struct Setting {
    // Control name passed to get together with index.
    const char* name;
    // Control array index; -1 selects the control that is fetched with no index.
    int index;
    // Picks the property compared or set: text and tag both take their value from the text field,
    // and value takes its value from the value field.
    enum { Text, Value, Tag } what;
    std::string text;
    int value = 0;
};
// One table serves three tests: it is compared after a load, applied to the window before a save,
// and applied to the test helper before it writes. For all three the files must come out equal to
// the reference.
const Setting kReference[] = {
    {"INP_COM_CFG_LST", 0, Setting::Text, "19200"},
    {"INP_COM_CFG_LST", 1, Setting::Text, "Even"},
    {"INP_COM_CFG_LST", 2, Setting::Text, "7"},
    {"INP_COM_CFG_LST", 3, Setting::Text, "2"},
    {"INP_COM_CFG_TIMEOUT", -1, Setting::Text, ".5"},
    {"INP_COM_CFG_ETX", -1, Setting::Text, "13"},
    {"SW_API_KB", -1, Setting::Value, "", 0},
    {"INP_PREFIX", -1, Setting::Text, "<PRE>"},
    {"INP_SUFFIX", -1, Setting::Text, "{ENTER}"},
    {"INP_TARGET_WIN", -1, Setting::Text, "Fen\xEAtre cible"},
    {"SW_RTS", -1, Setting::Value, "", 0},
    {"SW_DTR", -1, Setting::Value, "", 1},
    {"LST_HANDSHAKING", -1, Setting::Text, "XonXoff"},
    {"SW_UPPER", -1, Setting::Value, "", 0},
    {"INP_IP_TCP", -1, Setting::Text, "192.168.1.20"},
    {"INP_IP_PORT", -1, Setting::Text, "4001"},
    {"SW_IP_CL_SE", 0, Setting::Value, "", Control::False},
    {"SW_IP_CL_SE", 1, Setting::Value, "", Control::True},
    {"SW_OUTPUT", 0, Setting::Value, "", 1},
    {"SW_OUTPUT", 1, Setting::Value, "", 0},
    {"SW_OUTPUT", 2, Setting::Value, "", 1},
    {"SW_OUTPUT", 3, Setting::Value, "", 0},
    {"INP_FILE_DIR", -1, Setting::Text, "C:\\DATA\\IN.TXT"},
    {"SW_KB_TYPE", 0, Setting::Value, "", Control::False},
    {"SW_KB_TYPE", 1, Setting::Value, "", Control::True},
    {"INP_PASS_CH", -1, Setting::Text, kPassHash},
    {"AFF_VSP_IP", -1, Setting::Text, "127.0.0.1"},
    {"AFF_VSP_PORT", -1, Setting::Text, "20296"},
    {"VSP_IN_STATUS", -1, Setting::Tag, "1"},
    {"AFF_CTS_ACT", 0, Setting::Text, "{ENTER}"},
    {"AFF_CTS_ACT", 1, Setting::Text, ""},
    {"AFF_DSR_ACT", 0, Setting::Text, "DSR on"},
    {"AFF_DSR_ACT", 1, Setting::Text, "DSR off"},
    {"INP_INIT_DELAY", -1, Setting::Text, "2"},
    {"SW_OUTPUTKB", -1, Setting::Value, "", 1},
    {"SW_ENABLE_SERIAL", -1, Setting::Value, "", 1},
    {"SW_ENABLE_FILE", -1, Setting::Value, "", 0},
    {"SW_ENABLE_KB", -1, Setting::Value, "", 1},
    {"SW_ENABLE_PLUGIN", -1, Setting::Value, "", 1},
    {"SW_ENABLE_TCP", -1, Setting::Value, "", 0},
    {"SW_ENABLE_VKB", -1, Setting::Value, "", 1},
    {"INP_TCP_ETX", -1, Setting::Text, "T250"},
    {"INP_CHAR_DELAY", -1, Setting::Text, "0.05"},
    {"SW_FILE_READ_ERASE", -1, Setting::Value, "", 1},
    {"LST_USB_OUTPUT", -1, Setting::Text, "{kg}{TAB}"},
    {"LST_USB_OUTPUT_FORMAT", -1, Setting::Text, "#.##"},
    {"LST_USB_MODE", -1, Setting::Text, "Continuous"},
    {"SW_IPOD", -1, Setting::Value, "", 1},
    {"INP_PASS_CH_END", -1, Setting::Text, kExitHash},
    {"SW_KB_PAGE", -1, Setting::Value, "", 0},
    {"SW_TARGET_ONLY", -1, Setting::Value, "", 1},
};

// Sends the table entry to the setter that matches its kind. A Tag entry reuses the text field, so
// that field must hold the tag's text.
void apply(ControlSet& m, const Setting& s) {
    Control& c = m.get(s.name, s.index);
    if (s.what == Setting::Text)
        c.setText(s.text);
    else if (s.what == Setting::Value)
        c.setValue(s.value);
    else
        c.setTag(s.text);
}

using GoldenFiles = ConfigFixture;

// Copies the reference files into the configuration folder, loads them, then checks each table
// entry against its control; the rule lists, the port and the removed characters are checked after
// the loop.
TEST_F(GoldenFiles, ReferenceFilesLoadIntoTheControls) {
    copyReference();
    store.LOAD_MAIN_CFG();
    for (const Setting& s : kReference) {
        // Labels each failure with the control, e.g. "SW_OUTPUT(2)" or "INP_PREFIX(-1)".
        SCOPED_TRACE(std::string(s.name) + "(" + std::to_string(s.index) + ")");
        const Control& c = main.get(s.name, s.index);
        if (s.what == Setting::Text)
            EXPECT_EQ(c.text(), s.text);
        else if (s.what == Setting::Value)
            EXPECT_EQ(c.value(), s.value);
        else
            EXPECT_EQ(c.tag(), s.text);
    }
    // Both columns of LST_TOUCHES are paired by position. "ABC" is replaced by "abc{ENTER}", and
    // "{ASCII:13}" keeps its empty replacement as an item of its own.
    EXPECT_EQ(main.get("LST_TOUCHES", 0).items(), (std::vector<std::string>{"ABC", "{ASCII:13}", "Z\xE9"}));
    EXPECT_EQ(main.get("LST_TOUCHES", 1).items(), (std::vector<std::string>{"abc{ENTER}", "", "{TAB}"}));
    EXPECT_EQ(main.text("INP_COMMPORT"), "3");
    EXPECT_EQ(main.get("LST_REMOVE_CAR").items(), (std::vector<std::string>{"13", "10"}));
}

TEST_F(GoldenFiles, SavingLoadedReferenceRewritesEveryFileByteForByte) {
    copyReference();
    store.LOAD_MAIN_CFG();
    // Outdated copies in the folder are replaced whole.
    writeCfg("GENERAL.CFG", "stale\r\n");
    allowSave();
    store.B_SAVE_Click();
    for (const char* n : {"GENERAL.CFG", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(readCfg(n), referenceFile(n));
    }
}

// A file saved by an editor that ends lines with LF alone keeps every setting, and the next
// save writes CR LF again.
TEST_F(GoldenFiles, FilesWithLfLineEndsLoadWholeAndSaveBackWithCrLf) {
    for (const char* n : {"GENERAL.CFG", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"}) {
        QByteArray lf = QByteArray::fromStdString(referenceFile(n));
        // Turns every CR LF in the reference into a bare LF before the file is written back.
        lf.replace("\r\n", "\n");
        writeCfg(n, lf.toStdString());
    }
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.get("LST_TOUCHES", 0).items(), (std::vector<std::string>{"ABC", "{ASCII:13}", "Z\xE9"}));
    EXPECT_EQ(main.get("LST_REMOVE_CAR").items(), (std::vector<std::string>{"13", "10"}));
    allowSave();
    store.B_SAVE_Click();
    for (const char* n : {"GENERAL.CFG", "TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(readCfg(n), referenceFile(n));
    }
}

// Builds the window state from nothing, with no load, so the reference bytes must follow from the
// control values alone.
TEST_F(GoldenFiles, SettingsMadeInTheWindowSaveAsTheReference) {
    for (const Setting& s : kReference)
        apply(main, s);
    for (const auto& [s, r] : {std::pair{"ABC", "abc{ENTER}"}, {"{ASCII:13}", ""}, {"Z\xE9", "{TAB}"}}) {
        main.get("LST_TOUCHES", 0).addItem(s);
        main.get("LST_TOUCHES", 1).addItem(r);
    }
    main.setText("INP_COMMPORT", "3");
    main.get("LST_REMOVE_CAR").addItem("13");
    main.get("LST_REMOVE_CAR").addItem("10");
    // The button editor's "User movable" box lives in that editor.
    ControlSet editor;
    editor.add("SW_BUTTONS_MOVE", Control::Kind::CheckBox).setValue(1);
    // The hook returns a pointer to the local editor. The editor lives until the end of the test,
    // which covers the save below.
    store.hooks().buttonEditorControls = [&editor] { return &editor; };
    allowSave();
    store.B_SAVE_Click();
    EXPECT_EQ(readCfg("GENERAL.CFG"), referenceFile("GENERAL.CFG"));
    EXPECT_EQ(readCfg("TOUCHE_INP.CFG"), referenceFile("TOUCHE_INP.CFG"));
    EXPECT_EQ(readCfg("TOUCHE_OUT.CFG"), referenceFile("TOUCHE_OUT.CFG"));
}

// The helper has no button editor, so it writes that setting at its design value and not the
// reference's 1.
TEST_F(GoldenFiles, TestHelperWritesTheFormatTheStoreReads) {
    ConfigFiles files;
    for (const Setting& s : kReference)
        apply(files.controls, s);
    files.rules = {{"ABC", "abc{ENTER}"}, {"{ASCII:13}", ""}, {"Z\xE9", "{TAB}"}};
    files.port = "3";
    files.removed = {"13", "10"};
    files.writeTo(temp);
    for (const char* n : {"TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"})
        EXPECT_EQ(readCfg(n), referenceFile(n)) << n;
    // Line 39 is the button editor's, written at its design value by the helper.
    std::vector<std::string> expected = splitCfgLines(referenceFile("GENERAL.CFG"));
    // Index 38 is the 39th line, the button editor's line.
    expected[38] = " 0 ";
    EXPECT_EQ(readCfg("GENERAL.CFG"), joinCfgLines(expected));
}

TEST_F(GoldenFiles, PlainPasswordsFromOlderFilesAreSavedHashed) {
    copyReference();
    std::vector<std::string> lines = splitCfgLines(referenceFile("GENERAL.CFG"));
    // Index 20 holds the entry password and index 44 holds the exit password, as written by older
    // files.
    lines[20] = "Secret";
    lines[44] = "";
    writeCfg("GENERAL.CFG", joinCfgLines(lines));
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.text("INP_PASS_CH"), "Secret"); // a legacy value still works as it is
    allowSave();
    store.B_SAVE_Click();
    const std::vector<std::string> saved = splitCfgLines(readCfg("GENERAL.CFG"));
    // Asserted before saved[20] and saved[44] are read, so a short file fails the test instead of
    // being indexed out of range.
    ASSERT_EQ(saved.size(), 47u);
    EXPECT_TRUE(isPasswordHash(saved[20]));
    // The plain text "Secret" was loaded, yet the saved hash is checked with the upper-case
    // "SECRET".
    EXPECT_TRUE(verifyPassword("SECRET", saved[20]));
    EXPECT_EQ(saved[44], ""); // an empty exit password stays empty: it never matches
    // Apart from the hashed password, every line must be saved exactly as written, including the
    // empty exit password.
    lines[20] = saved[20];
    EXPECT_EQ(saved, lines);
}

} // namespace
} // namespace corvane::test
