// Saving and loading keyboard layouts in the instance folder: what a save writes, what a load
// gives back, the default layout, names that must not name files, and the editor's save as,
// set as default and chooser.
#include "tests/kbwindow/KeyboardFixture.h"

#include <QImage>

using namespace corvane;
using namespace corvane::test;

namespace {

// Fixture used as it is, with no setup of its own.
class LayoutFiles : public KeyboardFixture {};

TEST_F(LayoutFiles, ASaveAndALoadGiveBackEveryKeyTheWindowAndThePicture) {
    makeKeys(3);
    KeyRecord r = window.record(1);
    r.fillStyle = 1;
    r.border = 0;
    r.backColor = 0x00123456;
    // Font name, size 12.5 and four flags set to true, each to be read back the same.
    r.font = {"Arial", 12.5f, true, true, true, true};
    r.width = 900;
    r.height = 450;
    window.applyRecord(1, r);
    // The pressed colour 0xFF is written with every key record, as the expected file text shows.
    editor.controls().get("B_BACK_COLOR").setBackColor(0x000000FF);
    window.setPlace({300, 450, 8000, 6000});
    window.controls().setText("AFF_WIN_POSX", "120");
    window.setTag("counter");
    editor.controls().setValue("SW_WIN_FIX", 1);
    editor.controls().setValue("SW_WIN_TOP", 1);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    window.setPicture(picture);
    // Records taken before the save are what the later load has to give back.
    const std::vector<KeyRecord> saved{window.record(0), window.record(1), window.record(2)};
    window.SAVE_KB_CFG("Shop");
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "Shop");
    EXPECT_TRUE(fileExists("KB_B_Shop.CFG"));
    EXPECT_TRUE(fileExists("KB_G_Shop.CFG"));
    EXPECT_TRUE(fileExists("KB_P_Shop.BMP"));
    // The keys file is exactly the three records in order, each written with the pressed colour.
    EXPECT_EQ(readFile("KB_B_Shop.CFG"),
              keyRecordText(saved[0], 0xFF) + keyRecordText(saved[1], 0xFF) + keyRecordText(saved[2], 0xFF));

    // Another layout in between, then the saved one again (its name in another case).
    window.B_LOAD_CFG("Other");
    // Leaves only key 0, and the lines below reset it, the picture, the switches and the colour,
    // so that each value checked later has to come from the files.
    window.UNLOAD_KB_BUTTONS();
    window.applyRecord(0, KeyRecord{});
    window.setPicture({});
    editor.controls().setValue("SW_WIN_FIX", 0);
    editor.controls().setValue("SW_WIN_TOP", 0);
    editor.controls().get("B_BACK_COLOR").setBackColor(0);
    // The same layout named in upper case loads its files, and the window then shows the name as
    // it was typed.
    window.B_LOAD_CFG("SHOP");
    ASSERT_EQ(window.keyCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.record(i), saved[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(window.key(2)->number.text(), "2");
    EXPECT_EQ(window.key(1)->number.left(), saved[1].left);
    EXPECT_EQ(editor.pressedColour(), 0xFFu);
    EXPECT_EQ(window.place(), (KeyboardWindow::Place{300, 450, 8000, 6000}));
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "120");
    // The Y position field, never set, comes back as 0.
    EXPECT_EQ(window.controls().text("AFF_WIN_POSY"), "0");
    EXPECT_EQ(window.tag(), "counter");
    EXPECT_EQ(editor.controls().value("SW_WIN_FIX"), 1);
    EXPECT_EQ(editor.controls().value("SW_WIN_TOP"), 1);
    EXPECT_EQ(window.picture().size(), QSize(8, 6));
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "SHOP");
    EXPECT_EQ(editor.controls().text("LST_IMPORT_CFG"), "SHOP");
}

TEST_F(LayoutFiles, AnEmptyNameSavesNothing) {
    // An empty name writes no file and leaves the name field at Default.
    window.SAVE_KB_CFG("");
    EXPECT_TRUE(instanceFiles().isEmpty());
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "Default");
}

TEST_F(LayoutFiles, NamesThatAreNotPlainReadWriteAndDeleteNothing) {
    // A layout file one folder up, and one beside the instance folder's layouts.
    temp.write("KB_B_x.CFG", "outside");
    // A window file whose name the wildcard names below could reach.
    writeFile("KB_G_a.CFG", " 1 \r\n");
    makeKeys(2);
    const QStringList before = folderFiles();
    for (const char* name : {"..\\x", "../x", "a*", "a?", "..", "C:x", "<a>", "a|b", "a\"b", "a\r\nb"}) {
        window.SAVE_KB_CFG(name);
        // The refused name is still shown in the name field.
        EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), name);
        window.B_LOAD_CFG(name);
        EXPECT_EQ(window.keyCount(), 1) << name; // nothing read: key 0 alone
    }
    // No file was added, changed or removed in the folder, in the instance folder, or the one
    // outside it.
    EXPECT_EQ(folderFiles(), before);
    EXPECT_EQ(instanceFiles(), QStringList{"KB_G_a.CFG"});
    EXPECT_EQ(temp.read("KB_B_x.CFG"), "outside");
}

TEST_F(LayoutFiles, ARewriteReplacesTheFilesWholeAndLeavesNoTemporaryFile) {
    makeKeys(4);
    window.SAVE_KB_CFG("Shop");
    window.UNLOAD_KB_BUTTONS();
    // The second save writes one key over a file that held four.
    window.SAVE_KB_CFG("Shop");
    // Exactly one record's worth of lines remains, and no file other than the keys and window
    // files, not even a temporary one.
    EXPECT_EQ(splitLines(readFile("KB_B_Shop.CFG")).size(), static_cast<std::size_t>(kKeyRecordLines));
    EXPECT_EQ(instanceFiles(), (QStringList{"KB_B_Shop.CFG", "KB_G_Shop.CFG"}));
}

TEST_F(LayoutFiles, HiddenKeysAreSavedAndOnlyTheFlagHidesThemAgainInUseMode) {
    makeKeys(3);
    window.key(1)->look.hidden = "HIDDEN";
    useMode();
    // A hide from the command language is not saved, so after the reload key 2 shows and key 1,
    // flagged hidden, does not.
    touch(2).setVisible(false); // the command language's hide
    window.SAVE_KB_CFG("Shop");
    window.B_LOAD_CFG("Shop");
    ASSERT_EQ(window.keyCount(), 3);
    EXPECT_FALSE(touch(1).visible());
    EXPECT_TRUE(touch(2).visible());
    configMode();
    // In configuration mode the same layout shows its hidden key.
    window.B_LOAD_CFG("Shop");
    EXPECT_TRUE(touch(1).visible());
}

TEST_F(LayoutFiles, Key0ComesBackAfterALayoutWhoseFirstKeyWasHidden) {
    useMode();
    window.key(0)->look.hidden = "HIDDEN";
    window.SAVE_KB_CFG("Hidden");
    // Key 0 is kept across loads, so loading Shown must show it again after Hidden hid it.
    window.key(0)->look.hidden.clear();
    window.SAVE_KB_CFG("Shown");
    window.B_LOAD_CFG("Hidden");
    EXPECT_FALSE(touch(0).visible());
    window.B_LOAD_CFG("Shown");
    EXPECT_TRUE(touch(0).visible());
}

TEST_F(LayoutFiles, MissingOrEmptyFilesLeaveKey0AndTheWindowAsTheyWere) {
    makeKeys(3);
    window.setPlace({15, 30, 4000, 3000});
    const KeyRecord key0 = window.record(0);
    // An empty keys file acts like a missing one: key 0 alone, its record and the window place
    // unchanged, and the name shown.
    writeFile("KB_B_Empty.CFG", "");
    for (const char* name : {"Empty", "Nothing"}) {
        window.B_LOAD_CFG(name);
        EXPECT_EQ(window.keyCount(), 1);
        EXPECT_EQ(window.record(0), key0);
        EXPECT_EQ(window.place(), (KeyboardWindow::Place{15, 30, 4000, 3000}));
        EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), name);
    }
}

TEST_F(LayoutFiles, SavingWithoutAPictureKeepsThePictureFileOfThatName) {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    window.setPicture(picture);
    window.SAVE_KB_CFG("Shop");
    window.setPicture({});
    // A save without a picture leaves the picture file already saved under the name, so the next
    // load still shows a picture.
    window.SAVE_KB_CFG("Shop");
    EXPECT_TRUE(fileExists("KB_P_Shop.BMP"));
    window.B_LOAD_CFG("Shop");
    EXPECT_FALSE(window.picture().isNull());
}

TEST_F(LayoutFiles, TheKeyTheDeleteTakesAwayLeavesTheLayoutAndItsSaves) {
    makeKeys(5);
    window.removeKey(2);
    ASSERT_EQ(window.keyCount(), 4);
    // Removing key 2 moves the later keys down, and their number tags are numbered again.
    EXPECT_EQ(touch(2).text(), "K3");
    EXPECT_EQ(window.key(3)->number.text(), "3");
    window.SAVE_KB_CFG("Shop");
    window.B_LOAD_CFG("Shop");
    ASSERT_EQ(window.keyCount(), 4);
    EXPECT_EQ(touch(2).text(), "K3");
    // The removed key comes back in no later save.
    window.SAVE_KB_CFG("Shop"); // every later save writes the same keys
    window.B_LOAD_CFG("Shop");
    EXPECT_EQ(window.keyCount(), 4);
}

TEST_F(LayoutFiles, AFontSizeWrittenWithACommaReadsWithItsFraction) {
    window.SAVE_KB_CFG("Comma");
    std::string keys = readFile("KB_B_Comma.CFG");
    // The default font size of key 0 is written as 8.25 between spaces.
    const auto at = keys.find(" 8.25 ");
    ASSERT_NE(at, std::string::npos);
    keys.replace(at, 6, " 8,25 ");
    writeFile("KB_B_Comma.CFG", keys);
    // A different size first, so the check shows that the load set the size.
    window.key(0)->look.font.size = 20;
    window.B_LOAD_CFG("Comma");
    EXPECT_EQ(window.key(0)->look.font.size, 8.25f);
}

TEST_F(LayoutFiles, TheWindowOpensWithTheDefaultLayout) {
    lock();
    makeKeys(2);
    window.SAVE_KB_CFG("Kitchen");
    window.UNLOAD_KB_BUTTONS();
    writeFile("KB_DEFAULT.CFG", "Kitchen\r\n");
    KeyboardWindow fresh(context, editor);
    // The editor has to be attached to the new window before it loads.
    editor.attach(&fresh);
    // The default file names the layout, its two keys load, the default button's tooltip shows the
    // name, and the lock gives use mode.
    fresh.Form_Load(false);
    EXPECT_EQ(fresh.controls().text("AFF_CFG_NAME"), "Kitchen");
    EXPECT_EQ(editor.controls().get("B_CONFIG_DEFAULT").toolTip(), "Kitchen");
    EXPECT_EQ(fresh.keyCount(), 2);
    EXPECT_EQ(fresh.controls().value("SW_CFG"), 0);
}

TEST_F(LayoutFiles, WithoutADefaultFileTheWindowOpensDefault) {
    unlock();
    std::string caption;
    window.hooks().setCaption = [&](const std::string& c) { caption = c; };
    window.Form_Load(false);
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "Default");
    EXPECT_EQ(window.keyCount(), 1);
    // With no default file the window opens the Default layout with key 0 alone, and unlocked it
    // opens in configuration mode.
    EXPECT_EQ(window.controls().value("SW_CFG"), 1);
}

TEST_F(LayoutFiles, TheCfgSwitchOpensInConfigurationModeWhileLocked) {
    lock();
    // The flag passed to the load opens configuration mode even while locked.
    window.Form_Load(true);
    EXPECT_EQ(window.controls().value("SW_CFG"), 1);
}

TEST_F(LayoutFiles, SaveAsNamesTheLayoutInUpperCaseWithoutCfg) {
    // The name is trimmed, put in upper case and stripped of .cfg, so the layout becomes KITCHEN.
    dialogs.setNextText(" kitchen.cfg ");
    editor.B_SAVE_CFG_B_Click();
    EXPECT_TRUE(fileExists("KB_B_KITCHEN.CFG"));
    EXPECT_TRUE(fileExists("KB_G_KITCHEN.CFG"));
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "KITCHEN");
    EXPECT_EQ(editor.controls().text("LST_IMPORT_CFG"), "KITCHEN");
    // One dialog asks for the name and one tells of the save, giving the folder and the name.
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[0].text, "Configuration name ?");
    EXPECT_EQ(dialogs.calls()[0].title, "Enter configuration file name");
    EXPECT_EQ(dialogs.calls()[1].title, "Configuration successfully saved !");
    EXPECT_EQ(dialogs.calls()[1].text,
              "Configuration successfully saved to:\r\n\r\nC:\\CorvaneProduction.CFG\\ KITCHEN *.CFG");
}

// A name that cannot name a file is refused with a message that says why; the layout keeps its
// name, so later saves still write its files.
TEST_F(LayoutFiles, SaveAsRefusesANameThatIsNotAFileName) {
    // The message shows the name in upper case, SHOP/2024, and says why it was refused.
    dialogs.setNextText("shop/2024");
    editor.B_SAVE_CFG_B_Click();
    EXPECT_TRUE(instanceFiles().isEmpty());
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "Default");
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[1].title, "Configuration not saved !");
    EXPECT_NE(dialogs.calls()[1].text.find("\"SHOP/2024\" cannot be a file name"), std::string::npos)
        << dialogs.calls()[1].text;
    // The layout is still named Default, so a save writes its files.
    window.SAVE_KB_CFG(window.controls().text("AFF_CFG_NAME"));
    EXPECT_TRUE(fileExists("KB_B_Default.CFG"));
}

// A file that cannot be written: no success message; the message names the file and the layout
// keeps its name.
TEST_F(LayoutFiles, SaveAsNamesTheFileThatCouldNotBeWritten) {
    // A folder where the window file's new copy must go: its write fails, even for the superuser.
    ASSERT_TRUE(QDir(temp.root()).mkpath(QStringLiteral("CorvaneProduction.CFG/KB_G_KITCHEN.CFG.CVNEW")));
    // Neither keys file is left, the name stays Default, and the message names the window file.
    dialogs.setNextText("kitchen");
    editor.B_SAVE_CFG_B_Click();
    EXPECT_FALSE(fileExists("KB_B_KITCHEN.CFG"));
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "Default");
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[1].title, "Configuration not saved !");
    EXPECT_NE(dialogs.calls()[1].text.find("KB_G_KITCHEN.CFG"), std::string::npos) << dialogs.calls()[1].text;
}

TEST_F(LayoutFiles, SaveAsCancelledDoesNothing) {
    // With no text given the name dialog is cancelled: it is the only dialog, and no file is
    // written.
    editor.B_SAVE_CFG_B_Click();
    EXPECT_TRUE(instanceFiles().isEmpty());
    EXPECT_EQ(dialogs.calls().size(), 1u);
}

TEST_F(LayoutFiles, SetAsDefaultWritesTheNameOnceALayoutWasOpenedInTheEditor) {
    // Before any layout is loaded, Set as default writes no file.
    editor.B_CONFIG_DEFAULT_Click();
    EXPECT_FALSE(fileExists("KB_DEFAULT.CFG"));
    window.B_LOAD_CFG("Shop ");
    editor.B_CONFIG_DEFAULT_Click();
    // The name is written as loaded, trailing space included, followed by CR LF.
    EXPECT_EQ(readFile("KB_DEFAULT.CFG"), "Shop \r\n");
    EXPECT_EQ(editor.controls().get("B_CONFIG_DEFAULT").toolTip(), "Shop ");
}

TEST_F(LayoutFiles, TheChooserListsLayoutsByTheirWindowFiles) {
    // A window file counts even with a lower-case extension; a keys file alone and GENERAL.CFG do
    // not.
    writeFile("KB_G_Shop.cfg", "");
    writeFile("KB_G_.CFG", "");
    writeFile("KB_B_Only.CFG", "");
    writeFile("GENERAL.CFG", "");
    editor.LST_IMPORT_CFG_DropDown();
    // The list holds an empty entry followed by SHOP in upper case.
    EXPECT_EQ(editor.controls().get("LST_IMPORT_CFG").items(), (std::vector<std::string>{"", "SHOP"}));
    editor.controls().setText("LST_IMPORT_CFG", "");
    // Choosing the empty entry loads nothing and puts the chooser's caption back.
    editor.LST_IMPORT_CFG_Click();
    EXPECT_EQ(editor.controls().text("LST_IMPORT_CFG"), "Import Config.");
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "Default");
    editor.controls().setText("LST_IMPORT_CFG", "SHOP");
    // Choosing SHOP loads that layout.
    editor.LST_IMPORT_CFG_Click();
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "SHOP");
}

} // namespace
