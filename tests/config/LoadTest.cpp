// LOAD_MAIN_CFG: the controls set from the files, the handlers in order, short and odd files.
#include "tests/config/ConfigFixture.h"
#include "tests/support/ConfigFiles.h"

namespace corvane::test {
namespace {

using Load = ConfigFixture;

std::vector<std::string> generalLines() {
    ConfigFiles files;
    return splitCfgLines(files.generalCfg());
}

// While LOAD_MAIN_CFG runs, every handler's record ends in " [loading]", and REFRESH_SECTIONS
// comes last without that tag. Afterwards LOADING_CFG must be 0 again, so a later change counts as
// the user's own.
TEST_F(Load, RunsTheHandlersInOrderWithTheLoadFlagSet) {
    copyReference();
    // A change handler is set here for SW_OUTPUT index 0 only, so one "changed" entry is expected.
    // The four SW_OUTPUT_Click entries come in without any handler set in this test.
    main.get("SW_OUTPUT", 0).setHandler([this] { record("SW_OUTPUT(0) changed"); });
    // The handler reads the port text when it is called, so the "3" in its entry shows that the
    // port from the reference files is already in the control by then.
    main.get("INP_COMMPORT").setHandler([this] { record("INP_COMMPORT_Change " + main.text("INP_COMMPORT")); });
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(calls, (std::vector<std::string>{"SW_OUTPUT(0) changed [loading]", "SW_OUTPUT_Click(0) [loading]",
                                               "SW_OUTPUT_Click(1) [loading]", "SW_OUTPUT_Click(2) [loading]",
                                               "SW_OUTPUT_Click(3) [loading]", "ARM_CTS_DSR [loading]",
                                               "SW_OUTPUTKB_Click [loading]", "LST_HANDSHAKING_Click [loading]",
                                               "INP_COMMPORT_Change 3 [loading]", "REFRESH_SECTIONS"}));
    EXPECT_EQ(state.LOADING_CFG, 0);
}

// Table of TOUCHE_INP.CFG, TOUCHE_OUT.CFG and TOUCHE_REM.CFG contents. An empty search line drops
// the replace line at the same position, a short replace file pads with "", and ten blank lines in
// a row end the search table. The first removal line is the port and the lines after it are the
// removed codes.
TEST_F(Load, RuleTableAndRemovalList) {
    struct Case {
        const char* name;
        const char* inp; // nullptr: file missing
        const char* out;
        const char* rem;
        std::vector<std::string> search, replace, removed;
        // Expected INP_COMMPORT text: the first removal line when it holds a port, "1" when the
        // removal file is missing or empty, and the "0" set before the load when that line is
        // USBSCALE.
        std::string port;
        // Expected USB_SCALE_START: 1 only when TOUCHE_REM.CFG begins with USBSCALE.
        int usbScaleStart;
    };
    const Case cases[] = {
        {"empty search line drops its pair",
         "A\r\n\r\nC\r\n",
         "a\r\nb\r\nc\r\n",
         "5\r\n",
         {"A", "C"},
         {"a", "c"},
         {},
         "5",
         0},
        {"replace file shorter", "A\r\nB\r\n", "a\r\n", "5\r\n", {"A", "B"}, {"a", ""}, {}, "5", 0},
        {"ten empty lines end the table",
         "A\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nB\r\n",
         "a\r\n",
         "5",
         {"A"},
         {"a"},
         {},
         "5",
         0},
        {"replace file missing", "A\r\n", nullptr, nullptr, {}, {}, {}, "1", 0},
        {"lines split at a lone CR", "A\rB\r\n", "a\rb", "2\r13\r", {"A", "B"}, {"a", "b"}, {"13"}, "2", 0},
        {"lines split at a lone LF", "A\nB\n", "a\nb", "2\n13\n10\n", {"A", "B"}, {"a", "b"}, {"13", "10"}, "2", 0},
        {"line ends mixed in one file",
         "A\r\nB\nC\rD",
         "a\nb\r\nc\rd\n",
         "4",
         {"A", "B", "C", "D"},
         {"a", "b", "c", "d"},
         {},
         "4",
         0},
        {"USB scale and codes read as numbers",
         nullptr,
         nullptr,
         "USBSCALE\r\n013\r\n\r\nabc\r\n",
         {},
         {},
         {"13", "0"},
         "0",
         1},
        {"empty removal file", nullptr, nullptr, "", {}, {}, {}, "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three rule files are removed first, so a case never reads a file left behind by the
        // one before it.
        for (const char* n : {"TOUCHE_INP.CFG", "TOUCHE_OUT.CFG", "TOUCHE_REM.CFG"})
            QFile::remove(cfgPath(n));
        if (c.inp)
            writeCfg("TOUCHE_INP.CFG", c.inp);
        if (c.out)
            writeCfg("TOUCHE_OUT.CFG", c.out);
        if (c.rem)
            writeCfg("TOUCHE_REM.CFG", c.rem);
        // The port and the USB scale flag are reset before each load, so the checked values come
        // from this case's files alone.
        main.setText("INP_COMMPORT", "0");
        state.USB_SCALE_START = 0;
        store.LOAD_MAIN_CFG();
        EXPECT_EQ(main.get("LST_TOUCHES", 0).items(), c.search);
        EXPECT_EQ(main.get("LST_TOUCHES", 1).items(), c.replace);
        EXPECT_EQ(main.get("LST_REMOVE_CAR").items(), c.removed);
        EXPECT_EQ(main.text("INP_COMMPORT"), c.port);
        EXPECT_EQ(state.USB_SCALE_START, c.usbScaleStart);
    }
}

// With no GENERAL.CFG present, controls keep the values they had, and the load still ends with
// REFRESH_SECTIONS.
TEST_F(Load, MissingGeneralFileLeavesTheSettings) {
    main.setText("INP_PREFIX", "keep");
    main.setValue("SW_RTS", 0);
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.text("INP_PREFIX"), "keep");
    EXPECT_EQ(main.value("SW_RTS"), 0);
    EXPECT_EQ(calls.back(), "REFRESH_SECTIONS");
}

TEST_F(Load, ShortFileGivesDefaultsAndLeavesSettingsWithoutOne) {
    std::vector<std::string> lines = generalLines();
    lines[10] = "10.0.0.1";
    lines[12] = "True";
    main.setValue("SW_OUTPUT", 1, 2);
    main.setValue("SW_KB_TYPE", Control::True, 1);
    main.setText("INP_FILE_DIR", "D:\\X.TXT");
    main.setValue("SW_ENABLE_TCP", 0);
    main.setText("INP_PASS_CH_END", "other");
    main.setText("AFF_VSP_PORT", "9");
    lines.resize(13);
    writeCfg("GENERAL.CFG", joinCfgLines(lines));
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.text("INP_IP_TCP"), "10.0.0.1");
    EXPECT_EQ(main.value("SW_IP_CL_SE", 1), Control::True);
    EXPECT_EQ(main.value("SW_OUTPUT", 2), 1); // no line: unchanged, and no click run
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.starts_with("SW_OUTPUT_Click"); }),
              0);
    EXPECT_EQ(main.text("INP_FILE_DIR"), "FILE_IN_OUT.TXT");
    EXPECT_EQ(main.value("SW_KB_TYPE", 1), Control::True);
    EXPECT_EQ(main.text("INP_PASS_CH"), "zqx.movrantellisen.kpt");
    EXPECT_EQ(main.text("AFF_VSP_PORT"), "");
    EXPECT_EQ(main.text("INP_INIT_DELAY"), "0");
    EXPECT_EQ(main.value("SW_ENABLE_TCP"), 1);
    EXPECT_EQ(main.text("INP_PASS_CH_END"), "QOX");
    EXPECT_EQ(main.text("INP_CHAR_DELAY"), "0");
}

TEST_F(Load, FileOfThreeLinesPutsNoValueIntoThePrefix) {
    std::vector<std::string> lines = generalLines();
    lines.resize(3);
    main.setText("INP_PREFIX", "<");
    main.setValue("SW_RTS", 0);
    main.setText("LST_HANDSHAKING", "Rts");
    writeCfg("GENERAL.CFG", joinCfgLines(lines));
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.text("INP_PREFIX"), "<");
    EXPECT_EQ(main.text("INP_SUFFIX"), "");
    EXPECT_EQ(main.text("INP_TARGET_WIN"), "");
    EXPECT_EQ(main.value("SW_RTS"), 0);
    EXPECT_EQ(main.text("LST_HANDSHAKING"), "Rts");
    EXPECT_EQ(main.value("SW_IP_CL_SE", 0), Control::True);
}

// Each case replaces one 1-based line of the reference file and checks one control, read as text
// or as a value.
TEST_F(Load, SingleLineValues) {
    struct Case {
        int line; // 1-based
        const char* text;
        const char* control;
        int index;
        std::string expectText; // empty: compare the value
        int expectValue;
    };
    const Case cases[] = {
        {38, "5", "INP_CHAR_DELAY", -1, "3", 0},
        {38, "0.5", "INP_CHAR_DELAY", -1, "0.5", 0},
        {38, "abc", "INP_CHAR_DELAY", -1, "0", 0},
        {38, "1E400", "INP_CHAR_DELAY", -1, "3", 0},
        {2, "9600,n,8,1,.2,13", "INP_COM_CFG_LST", 1, "None", 0},
        {2, "9600,n,8,1,.2,13", "INP_COM_CFG_ETX", -1, "13", 0},
        {2, "19200", "INP_COM_CFG_LST", 0, "19200", 0},
        {2, "19200", "INP_COM_CFG_LST", 3, "", 0},
        {2, "19200", "INP_COM_CFG_TIMEOUT", -1, "", 0},
        {2, "9600, s ,8,1", "INP_COM_CFG_LST", 1, "Space", 0},
        {7, " 7 ", "SW_RTS", -1, "", 1}, // out of range: unchanged (design 1)
        {7, "0.4", "SW_RTS", -1, "", 0}, // rounded
        {7, " 2 ", "SW_RTS", -1, "", 2},
        {13, "false", "SW_IP_CL_SE", 0, "", Control::True},
        {13, " 1 ", "SW_IP_CL_SE", 1, "", Control::True},
        {13, "yes", "SW_IP_CL_SE", 1, "", Control::False},
        {19, "vrai", "SW_KB_TYPE", 0, "", Control::True},
        {20, " Vrai ", "SW_KB_TYPE", 1, "", Control::True},
        {20, "1", "SW_KB_TYPE", 1, "", Control::False},
        {44, "", "SW_IPOD", -1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
        // Fresh controls, state and store for every case, so no value from an earlier case can
        // hide a wrong parse.
        MainControls fresh;
        fresh.setText("AFF_INSTANCE", "");
        ProgramState freshState;
        ConfigStore s(fresh, freshState, drive, nullptr, nullptr);
        std::vector<std::string> lines = generalLines();
        lines[static_cast<size_t>(c.line - 1)] = c.text;
        writeCfg("GENERAL.CFG", joinCfgLines(lines));
        s.LOAD_MAIN_CFG();
        if (!c.expectText.empty() || c.line == 2)
            EXPECT_EQ(fresh.text(c.control, c.index), c.expectText);
        else
            EXPECT_EQ(fresh.value(c.control, c.index), c.expectValue);
    }
}

TEST_F(Load, FalseOnLineThirteenClearsTheServerWithoutSelectingTheClient) {
    main.setValue("SW_IP_CL_SE", Control::True, 1);
    std::vector<std::string> lines = generalLines();
    lines[12] = "False";
    writeCfg("GENERAL.CFG", joinCfgLines(lines));
    store.LOAD_MAIN_CFG();
    EXPECT_EQ(main.value("SW_IP_CL_SE", 1), Control::False);
    EXPECT_EQ(main.value("SW_IP_CL_SE", 0), Control::False);
}

} // namespace
} // namespace corvane::test
