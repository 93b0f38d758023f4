// The button-set file: the record as written and read back (golden lines), the deferred
// collective save with its own target, the loader with its limit, and the pictures.
#include "buttons/ButtonSetEditor.h"
#include "tests/buttons/ButtonFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string S(1, static_cast<char>(251)); // the field separator

class ButtonSetFile : public ButtonFixture {
protected:
    void save() {
        set.B_SAVE_CFG_Click();
        set.TIM_SAVE_Timer();
    }
    int reloadMarks() { return static_cast<int>(std::count(config.calls.begin(), config.calls.end(), "UPD_RELOAD")); }
    std::string lineOf(const std::vector<std::string>& fields) {
        std::string line;
        for (size_t i = 0; i < fields.size(); ++i)
            line += (i ? S : "") + fields[i];
        return line;
    }
    void writePicture(const std::string& name) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(set.instanceFile(name), "BMP"));
    }
};

TEST_F(ButtonSetFile, TheSetIsWrittenAsOneRecordPerButtonInNumberOrder) {
    ButtonWindow& a = add("Hello" + S + "{ENTER}\r\nnext", "Ok, go", 1500, 300, "ORDERS,INVOICES");
    a.controls().get("B_ACTION").setBackColor(0x8000000F);
    a.setFaceFont({"Arial", 9.75f, true, false, true, false});
    a.controls().setText("AFF_PIC_NAME", "PICB_0503261403090.BMP");
    a.controls().setValue("SW_GAP", 1);
    ButtonWindow& b = add("{F5}", "Two", 0, 0);
    b.controls().get("B_ACTION").setBackColor(255);
    b.controls().get("B_TRANSPARENT").setTag("50");
    save();
    const std::string expected =
        lineOf({"000", "Ok, go", "Hello{ASCII:251}{ENTER}next", "1500", "300", "1500", "1000", "ORDERS,INVOICES",
                "-2147483633", "Arial", "1", "0", "Arial", "9.75", "1", "0", "PICB_0503261403090.BMP", "1", "0"}) +
        "\r\n" +
        lineOf({"001", "Two", "{F5}", "0", "0", "1500", "1000", "", "255", "MS Sans Serif", "0", "0", "MS Sans Serif",
                "8.25", "0", "0", "", "0", "50"}) +
        "\r\n";
    EXPECT_EQ(readFile("DEFAULT_BUTTONS.CFG"), expected);
    EXPECT_EQ(reloadMarks(), 1);
    EXPECT_FALSE(set.savePending());

    // Read back into an empty set: the same records, the separator kept as its command.
    set.unloadAllButtons();
    set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\Default_Buttons.CFG");
    ASSERT_EQ(set.loadedWindowCount(), 2);
    EXPECT_EQ(writeButtonRecord(set.button(0)->record()) + "\r\n" + writeButtonRecord(set.button(1)->record()) + "\r\n",
              expected);
    EXPECT_EQ(set.list().items(), (std::vector<std::string>{"0,Ok, go", "1,Two"}));
    EXPECT_EQ(set.button(0)->controls().text("AFF_NB_TITLE"), "2");
    EXPECT_EQ(set.button(0)->controls().text("AFF_EVENT_NUMBER"), "1");
    EXPECT_EQ(set.button(1)->controls().get("B_TRANSPARENT").tag(), "50");
}

struct FieldCase {
    std::vector<std::string> fields;
    std::function<void(ButtonWindow&)> check;
};

TEST_F(ButtonSetFile, FieldsReadBackAsTheLoaderTakesThem) {
    const FieldCase cases[] = {
        {{"007", "A"}, [](ButtonWindow& w) { EXPECT_EQ(w.number(), 0); }},
        {{"000", "A", "", "", "", "", "", "", "", "", "TRUE"}, [](ButtonWindow& w) { EXPECT_TRUE(w.faceFont().bold); }},
        {{"000", "A", "", "", "", "", "", "", "", "", "vRaI"}, [](ButtonWindow& w) { EXPECT_TRUE(w.faceFont().bold); }},
        {{"000", "A", "", "", "", "", "", "", "", "", "1"}, [](ButtonWindow& w) { EXPECT_TRUE(w.faceFont().bold); }},
        {{"000", "A", "", "", "", "", "", "", "", "", "yes"}, [](ButtonWindow& w) { EXPECT_FALSE(w.faceFont().bold); }},
        {{"000", "A", "", "", "", "", "", "", "", "Arial", "0", "0", "Arial", "9,75"},
         [](ButtonWindow& w) { EXPECT_EQ(w.faceFont().size, 9.75f); }},
        {{"000", "A", "", "", "", "", "", "", "99999999999"}, // beyond 32 bits: the colour stays
         [](ButtonWindow& w) { EXPECT_EQ(w.controls().get("B_ACTION").backColor(), 0x8000000Fu); }},
        // A size larger than the screen leaves the face at its design size, and the boxes say
        // so, so the next save stores that size; the same for a size that is no finite number.
        {{"000", "A", "", "0", "0", "999999", "999999"},
         [](ButtonWindow& w) {
             EXPECT_EQ(w.controls().get("B_ACTION").width(), 2250);
             EXPECT_EQ(w.controls().get("B_ACTION").height(), 1095);
             EXPECT_EQ(w.record()[5], "2250");
             EXPECT_EQ(w.record()[6], "1095");
             EXPECT_LE(w.width(), 2250 / 15 + 1);
         }},
        {{"000", "A", "", "0", "0", "1e400", "1e30"},
         [](ButtonWindow& w) {
             EXPECT_EQ(w.controls().get("B_ACTION").width(), 2250);
             EXPECT_EQ(w.controls().get("B_ACTION").height(), 1095);
             EXPECT_EQ(w.record()[5], "2250");
             EXPECT_EQ(w.record()[6], "1095");
         }},
        // Numbers that are not finite, or that a single cannot hold, leave their fields: never
        // written back as "inf".
        {{"000", "A", "", "1e400", "-1e400", "", "", "", "", "Arial", "0", "0", "Arial", "1e308", "", "", "", "",
          "1e400"},
         [](ButtonWindow& w) {
             EXPECT_EQ(w.faceFont().size, FaceFont{}.size);
             EXPECT_EQ(w.controls().get("B_TRANSPARENT").tag(), "");
             const ButtonRecord r = w.record();
             for (const std::string& field : r)
                 EXPECT_EQ(field.find("inf"), std::string::npos) << field;
             EXPECT_EQ(r[3], "0");
             EXPECT_EQ(r[4], "0");
         }},
        {{"x"},
         [](ButtonWindow& w) {
             EXPECT_EQ(w.controls().text("INP_B_TXT"), "");
             EXPECT_EQ(w.controls().get("B_TRANSPARENT").tag(), "0");
             EXPECT_EQ(w.leftTwips(), 0);
             EXPECT_EQ(w.controls().get("B_ACTION").width(), 0);
         }},
    };
    for (const FieldCase& c : cases) {
        writeFile("IMPORT.BUT", lineOf(c.fields) + "\r\n");
        set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\IMPORT.BUT");
        ASSERT_EQ(set.loadedWindowCount(), 1);
        c.check(*set.button(0));
        set.unloadAllButtons();
    }
}

TEST_F(ButtonSetFile, AnImportAddsItsButtonsAfterTheOthers) {
    add("a", "A");
    add("b", "B");
    add("c", "C");
    writeFile("SET.BUT", lineOf({"000", "D"}) + "\r\n" + lineOf({"001", "E"}) + "\r"); // a lone CR ends a line too
    set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\set.but");
    EXPECT_EQ(set.list().items(), (std::vector<std::string>{"0,A", "1,B", "2,C", "3,D", "4,E"}));
    EXPECT_TRUE(set.entryChecked(4));
    EXPECT_EQ(set.button(4)->controls().text("INP_B_TXT"), "E");
    set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\MISSING.BUT");
    EXPECT_EQ(set.loadedWindowCount(), 5);
}

TEST_F(ButtonSetFile, TheLoaderStopsAt999Buttons) {
    std::string lines;
    for (int i = 0; i < 998; ++i)
        lines += lineOf({"000", "B"}) + "\r\n";
    writeFile("BIG.BUT", lines);
    writeFile("ONE.BUT", lineOf({"000", "last"}) + "\r\n");
    writeFile("TWO.BUT", lineOf({"000", "x"}) + "\r\n" + lineOf({"000", "y"}) + "\r\n");
    set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\BIG.BUT");
    set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\ONE.BUT");
    EXPECT_EQ(set.loadedWindowCount(), 999);
    EXPECT_TRUE(dialogs.calls().empty());
    set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\TWO.BUT");
    EXPECT_EQ(set.loadedWindowCount(), 999);
    ASSERT_EQ(dialogs.calls().size(), 1u); // once, and the rest of the file is not read
    EXPECT_EQ(dialogs.calls()[0].text, "Maximum 999 buttons");
    EXPECT_EQ(dialogs.calls()[0].style, MsgBox::Critical);
    EXPECT_FALSE(state.BUTTONS_LOADING);
    EXPECT_EQ(set.button(998)->controls().text("INP_B_TXT"), "last");
}

// The set file holds more lines than a set can have buttons: the 999 are loaded, the message
// says so, and the file is kept: no save (the lock's, a person's "Save cfg") writes the set over
// it, the read-only mark names it, and a person who asks is told why.
TEST_F(ButtonSetFile, ASetFileOfMoreLinesThanButtonsIsKept) {
    std::string lines;
    for (int i = 0; i < 1000; ++i)
        lines += lineOf({"000", "B" + std::to_string(i)}) + "\r\n";
    writeFile("DEFAULT_BUTTONS.CFG", lines);
    set.LOAD_BUTTON_CFG(set.setFilePath());
    EXPECT_EQ(set.loadedWindowCount(), 999);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, "Maximum 999 buttons");
    const std::string why = "DEFAULT_BUTTONS.CFG not saved: more lines than 999 buttons; the button edits made since "
                            "it was read are not saved";
    EXPECT_EQ(set.setFileKept(), why);
    EXPECT_TRUE(main.get("PIC_READONLY").visible());
    dialogs.clearCalls();
    set.B_DELETE_Click(); // nothing checked: the set stays
    save();
    set.editorView().B_SAVE_CFG_Click();
    set.TIM_SAVE_Timer();
    EXPECT_TRUE(readFile("DEFAULT_BUTTONS.CFG") == lines);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, "The buttons are not saved: " + why + ".");
}

// "Save cfg" fails while a folder stands at the set file's name, and the configuration reload
// that follows (the watcher sees the name change) cannot read the set file: the buttons stay
// as they are, the button just added too, and the mark names the file. Once the folder is gone,
// the next save writes them all.
TEST_F(ButtonSetFile, AReloadThatCannotReadTheSetFileLeavesTheButtons) {
    writeFile("DEFAULT_BUTTONS.CFG", lineOf({"000", "Till"}) + "\r\n");
    set.LOAD_BUTTON_CFG(set.setFilePath());
    add("new", "Added");
    ASSERT_TRUE(QFile::remove(set.instanceFile("DEFAULT_BUTTONS.CFG")));
    ASSERT_TRUE(QDir().mkpath(set.instanceFile("DEFAULT_BUTTONS.CFG") + "/blocked"));
    set.editorView().B_SAVE_CFG_Click();
    set.TIM_SAVE_Timer();
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().title, "Buttons not saved !");
    set.reloadSetFile("C:\\CorvaneProduction.CFG\\Default_Buttons.CFG");
    ASSERT_EQ(set.loadedWindowCount(), 2);
    EXPECT_EQ(set.button(1)->controls().text("INP_B_TXT"), "Added");
    ASSERT_TRUE(set.setFileKept().has_value());
    EXPECT_EQ(set.setFileKept()->rfind("DEFAULT_BUTTONS.CFG not saved: a folder stands at its name;", 0), 0u)
        << *set.setFileKept();
    save();
    EXPECT_TRUE(QFileInfo(set.instanceFile("DEFAULT_BUTTONS.CFG")).isDir());
    ASSERT_TRUE(QDir(set.instanceFile("DEFAULT_BUTTONS.CFG")).removeRecursively());
    save();
    EXPECT_FALSE(set.setFileKept().has_value());
    const std::string saved = readFile("DEFAULT_BUTTONS.CFG");
    EXPECT_NE(saved.find("000" + S + "Till"), std::string::npos);
    EXPECT_NE(saved.find("001" + S + "Added"), std::string::npos);
}

TEST_F(ButtonSetFile, AnEmptySetIsStoredAsNoFile) {
    writeFile("DEFAULT_BUTTONS.CFG", "old\r\n");
    save();
    EXPECT_FALSE(fileExists("DEFAULT_BUTTONS.CFG"));
    EXPECT_EQ(reloadMarks(), 1);
}

TEST_F(ButtonSetFile, ASaveWaitsWhileTheConfigurationLoads) {
    add("a");
    main.get("B_SAVE").setTag("LOAD");
    save();
    EXPECT_FALSE(fileExists("DEFAULT_BUTTONS.CFG"));
    EXPECT_EQ(reloadMarks(), 0); // no reload mark until the program writes
    main.get("B_SAVE").setTag("OK");
    set.TIM_SAVE_Timer();
    EXPECT_TRUE(fileExists("DEFAULT_BUTTONS.CFG"));
    EXPECT_EQ(reloadMarks(), 1);
}

TEST_F(ButtonSetFile, ASaveThatCannotFinishIsDroppedAfterFiveSeconds) {
    add("a");
    set.list().addItem("1,ghost"); // an entry no window answers for
    writeFile("DEFAULT_BUTTONS.CFG", "kept\r\n");
    save();
    EXPECT_TRUE(set.savePending());
    clock.advance(5);
    set.TIM_SAVE_Timer();
    EXPECT_FALSE(set.savePending());
    EXPECT_EQ(readFile("DEFAULT_BUTTONS.CFG"), "kept\r\n");
    EXPECT_EQ(reloadMarks(), 0);
    const auto& debugLines = main.get("LST_DEBUG").items();
    ASSERT_FALSE(debugLines.empty());
    EXPECT_NE(debugLines.back().find("Button save dropped"), std::string::npos);
}

TEST_F(ButtonSetFile, ASaveGoesWholeToItsOwnTargetAndNowhereElse) {
    add("a", "A");
    writeFile("DEFAULT_BUTTONS.CFG", "kept\r\n");
    // A path with a comma arrives whole.
    set.saveTo("C:\\CorvaneProduction.CFG\\mine,1.BUT");
    set.TIM_SAVE_Timer();
    EXPECT_NE(readFile("mine,1.BUT").find("000" + S + "A"), std::string::npos);
    EXPECT_FALSE(fileExists("mine"));
    // A save command that no save asked for writes nothing.
    set.sendCommand("SAVE_ALL,C:\\CorvaneProduction.CFG\\other.BUT");
    set.TIM_SAVE_Timer();
    EXPECT_FALSE(fileExists("other.BUT"));
    EXPECT_EQ(readFile("DEFAULT_BUTTONS.CFG"), "kept\r\n");
}

// A save that fails is told as its asker expects: the lock's save shows the read-only mark with
// the file and the reason in its tooltip, never a box; a save the person clicked (the set
// editor's "Save cfg", the export) says it in a message.
TEST_F(ButtonSetFile, ASaveThatFailsIsToldAsItsAskerExpects) {
    add("a", "A");
    ASSERT_TRUE(QDir().mkpath(set.instanceFile("DEFAULT_BUTTONS.CFG"))); // a folder stands at the name
    const std::string missing = drive.toLocal("C:\\CorvaneProduction.CFG\\missing\\X.BUT").toStdString();
    struct Case {
        const char* what;
        std::function<void()> start;
        bool message;
    } cases[] = {
        {"lock", [this] { set.B_SAVE_CFG_Click(); }, false},
        {"editor", [this] { set.editorView().B_SAVE_CFG_Click(); }, true},
        {"export", [&] { set.saveTo(missing, true); }, true},
    };
    Control& mark = main.get("PIC_READONLY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mark.setVisible(false);
        dialogs.clearCalls();
        c.start();
        set.TIM_SAVE_Timer();
        EXPECT_FALSE(set.savePending());
        std::vector<ScriptedDialogs::Call> messages;
        for (const auto& call : dialogs.calls())
            if (call.kind == "msg")
                messages.push_back(call);
        EXPECT_EQ(mark.visible(), !c.message);
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].title, "Buttons not saved !");
            EXPECT_EQ(messages[0].text.rfind("The buttons are not saved (", 0), 0u) << messages[0].text;
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(mark.toolTip().rfind("Configuration not saved: DEFAULT_BUTTONS.CFG: ", 0), 0u) << mark.toolTip();
        }
    }
    // Saved at last, the set's mark goes.
    mark.setVisible(false);
    set.B_SAVE_CFG_Click();
    set.TIM_SAVE_Timer();
    ASSERT_TRUE(mark.visible());
    ASSERT_TRUE(QDir(set.instanceFile("DEFAULT_BUTTONS.CFG")).removeRecursively());
    save();
    EXPECT_FALSE(mark.visible());
    EXPECT_NE(readFile("DEFAULT_BUTTONS.CFG").find("000" + S + "A"), std::string::npos);
}

TEST_F(ButtonSetFile, ExportingAnEmptySetWritesAnEmptyFileAtTheChosenPath) {
    writeFile("DEFAULT_BUTTONS.CFG", "kept\r\n");
    set.saveTo("C:\\CorvaneProduction.CFG\\EMPTY.BUT");
    EXPECT_TRUE(fileExists("EMPTY.BUT"));
    EXPECT_EQ(readFile("EMPTY.BUT"), "");
    EXPECT_EQ(readFile("DEFAULT_BUTTONS.CFG"), "kept\r\n");
}

TEST_F(ButtonSetFile, PicturesAreFoundByTheirBareNameInTheInstanceFolder) {
    writePicture("PICB_1.BMP");
    writeFile("SET.BUT",
              lineOf({"000", "A", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "PICB_1.BMP"}) + "\r\n" +
                  lineOf({"000", "B", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "..\\PICB_1.BMP"}) +
                  "\r\n" + lineOf({"000", "C", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "PICB_9.BMP"}));
    set.LOAD_BUTTON_CFG("C:\\CorvaneProduction.CFG\\SET.BUT");
    ASSERT_EQ(set.loadedWindowCount(), 3);
    EXPECT_FALSE(set.button(0)->picture().isNull());
    EXPECT_TRUE(set.button(1)->picture().isNull());
    EXPECT_EQ(set.button(1)->controls().text("AFF_PIC_NAME"), "..\\PICB_1.BMP"); // kept for the next save
    EXPECT_TRUE(set.button(2)->picture().isNull());
}

TEST_F(ButtonSetFile, DeleteRemovesOnlyABarePictureNoOtherButtonUses) {
    writePicture("PICB_1.BMP");
    writeFile("GENERAL.CFG", "settings\r\n");
    ButtonWindow& a = add("a", "A");
    ButtonWindow& b = add("b", "B");
    ButtonWindow& c = add("c", "C");
    a.controls().setText("AFF_PIC_NAME", "PICB_1.BMP");
    b.controls().setText("AFF_PIC_NAME", "pICB_1.bmp");
    c.controls().setText("AFF_PIC_NAME", "GENERAL.CFG");
    unlock();
    set.BUTTONS_REFRESH();
    set.list().removeItem(2);
    set.sendCommand("DEL,2-");
    EXPECT_TRUE(fileExists("GENERAL.CFG"));
    set.list().removeItem(0);
    set.sendCommand("DEL,0-");
    EXPECT_TRUE(fileExists("PICB_1.BMP")); // button B still shows it
    set.list().removeItem(0);
    set.sendCommand("DEL,0-");
    EXPECT_FALSE(fileExists("PICB_1.BMP"));
    EXPECT_EQ(set.loadedWindowCount(), 0);
}

} // namespace

namespace {

TEST_F(ButtonSetFile, TheTextBoxesRefuseTheFieldSeparatorAndSayWhy) {
    ButtonWindow& w = add("x");
    for (const char* box : {"INP_B_TXT", "INP_WIN_PRE", "INP_B_POS_X", "INP_B_SIZE_Y"}) {
        Control& c = w.controls().get(box);
        EXPECT_EQ(c.keyPress(251), 0) << box;
        EXPECT_NE(c.toolTip().find("separates the fields"), std::string::npos) << box;
        EXPECT_EQ(c.keyPress('a'), 'a') << box;
    }
    EXPECT_EQ(w.controls().get("INP_B_TXT").keyPress(','), 0); // a comma would split the list entry
    EXPECT_EQ(w.controls().get("INP_WIN_PRE").keyPress(','), ',');
}

} // namespace
