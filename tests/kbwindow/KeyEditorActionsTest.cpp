// The key editor's own actions on the keyboard window: add, move, delete, the size fields, the
// colour and font dialogs (Cancel changes nothing), the look switches, the command and key
// texts, the fixed position, "Use the Virtual Keyboard", the reload, a new layout from the
// template key and the window's background picture.
#include "kbwindow/KeyEditorActions.h"
#include "config/CfgText.h"
#include "kbwindow/KeyboardLayout.h"
#include "platform/qt/PictureFile.h"
#include "tests/kbwindow/KeyboardFixture.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <array>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

class KeyEditorActionsTest : public KeyboardFixture {
protected:
    KeyEditorActionsTest() {
        actions.install();
        actions.hooks().trayClick = [this] { ++trayClicks; };
        actions.hooks().setMainWindowVisible = [this](bool v) { mainVisible = v; };
        actions.hooks().clipboardImage = [this] { return clipboard; };
    }
    ControlSet& e() { return editor.controls(); }
    KeyRecord key(int n) { return window.record(n); }
    void select(int n) {
        configMode();
        window.B_TOUCH_GotFocus(n);
    }
    void place(int n, double left, double top) {
        KeyRecord r = key(n);
        r.left = left;
        r.top = top;
        window.applyRecord(n, r);
    }
    static QImage picture(int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    KeyEditorActions actions{editor, main, dialogs};
    int trayClicks = 0;
    bool mainVisible = true;
    QImage clipboard;
};

TEST_F(KeyEditorActionsTest, AddClonesTheSelectedKeyIntoTheCornerWithKeyZerosLook) {
    makeKeys(3);
    KeyRecord k0 = key(0);
    k0.fillStyle = 1;
    k0.border = 0;
    k0.hidden = "HIDDEN";
    window.applyRecord(0, k0);
    KeyRecord k1 = key(1);
    k1.font = KeyFont{"Courier", 12, true, true, true, true};
    k1.backColor = 0x00123456;
    k1.width = 900;
    k1.height = 700;
    k1.fillStyle = 0;
    k1.border = 1;
    window.applyRecord(1, k1);
    select(1);
    const QStringList before = instanceFiles();

    actions.B_ADD_Click();

    ASSERT_EQ(window.keyCount(), 4);
    const KeyRecord k3 = key(3);
    EXPECT_EQ(k3.left, 0);
    EXPECT_EQ(k3.top, 0);
    EXPECT_EQ(k3.caption, "K1");
    EXPECT_EQ(k3.command, "C1");
    EXPECT_EQ(k3.font, k1.font);
    EXPECT_EQ(k3.backColor, 0x00123456u);
    EXPECT_EQ(k3.width, 900);
    EXPECT_EQ(k3.height, 700);
    EXPECT_EQ(k3.fillStyle, 1); // key 0's look
    EXPECT_EQ(k3.border, 0);
    EXPECT_EQ(k3.hidden, "HIDDEN");
    EXPECT_EQ(window.key(3)->number.text(), "3");
    EXPECT_EQ(window.key(3)->number.left(), 0);
    EXPECT_EQ(window.key(3)->number.top(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.key(i)->number.text(), std::to_string(i));
    EXPECT_EQ(window.controls().text("AFF_BIND"), "3");
    // The fields still show key 1; nothing is written.
    EXPECT_EQ(e().text("INP_TXT"), "K1");
    EXPECT_EQ(e().value("SW_TRANSPARENT"), 1);
    EXPECT_EQ(instanceFiles(), before);
}

TEST_F(KeyEditorActionsTest, AddPastTheHighestKeyNumberIsRefusedQuietly) {
    // Key numbers are 16-bit: fill the window up to what it can hold.
    for (int n = window.keyCount(); window.keyCount() == n; ++n)
        window.LOAD_KB_BUTTON(n);
    const int full = window.keyCount();
    ASSERT_EQ(full, 32768); // key 32767, the highest 16-bit number, exists
    window.controls().setText("AFF_BIND", "5");
    actions.B_ADD_Click();
    EXPECT_EQ(window.keyCount(), full);
    EXPECT_EQ(window.controls().text("AFF_BIND"), "5");
    EXPECT_TRUE(dialogs.calls().empty());
}

TEST_F(KeyEditorActionsTest, MovesStepTenTwipsAndSnapBothCoordinates) {
    struct Case {
        double left, top;
        int direction;
        double wantLeft, wantTop;
    } cases[] = {
        {1237, 1235, 0, 1230, 1220}, {1237, 1235, 1, 1230, 1240},
        {1237, 1235, 2, 1220, 1230}, {1237, 1235, 3, 1240, 1230},
        {1237, 0, 0, 1230, 0},       {1237, 5, 0, 1230, 0},
        {-15, 40, 2, -10, 40},       {99995, 99995, 3, 100000, 99990},
    };
    makeKeys(2);
    select(1);
    for (const Case& c : cases) {
        place(1, c.left, c.top);
        actions.B_MOVE_Click(c.direction);
        EXPECT_EQ(key(1).left, c.wantLeft) << c.left << "," << c.top << " dir " << c.direction;
        EXPECT_EQ(key(1).top, c.wantTop) << c.left << "," << c.top << " dir " << c.direction;
        EXPECT_EQ(window.key(1)->number.left(), c.wantLeft);
        EXPECT_EQ(window.key(1)->number.top(), c.wantTop);
    }
    EXPECT_EQ(key(0).left, 2265); // only the selected key moves
}

TEST_F(KeyEditorActionsTest, SizeButtonsStepTheFieldsAndTheFieldsSizeTheKey) {
    struct Case {
        const char* field;
        void (KeyEditorActions::*click)();
        const char* before;
        const char* after;
        double size;
    } cases[] = {
        {"INP_SIZE_X", &KeyEditorActions::B_SIZEX_M_Click, "30", "0", 0},
        {"INP_SIZE_X", &KeyEditorActions::B_SIZEX_M_Click, "50", "0", 0},
        {"INP_SIZE_X", &KeyEditorActions::B_SIZEX_M_Click, "120", "70", 70},
        {"INP_SIZE_X", &KeyEditorActions::B_SIZEX_P_Click, "abc", "50", 50},
        // "+" has no floor: the field shows the negative size, which the key does not take.
        {"INP_SIZE_X", &KeyEditorActions::B_SIZEX_P_Click, "-100", "-50", 50},
        {"INP_SIZE_Y", &KeyEditorActions::B_SIZEY_P_Click, "1560", "1610", 1610},
        {"INP_SIZE_Y", &KeyEditorActions::B_SIZEY_M_Click, "40", "0", 0},
    };
    makeKeys(2);
    select(1);
    for (const Case& c : cases) {
        e().setText(c.field, c.before);
        (actions.*c.click)();
        EXPECT_EQ(e().text(c.field), c.after) << c.field << " " << c.before;
        const KeyRecord r = key(1);
        EXPECT_EQ(std::string(c.field) == "INP_SIZE_X" ? r.width : r.height, c.size) << c.field << " " << c.before;
    }
    // A negative size is not taken; a lone minus sign reads as 0, and the digits after it too.
    e().setText("INP_SIZE_X", "800");
    e().setText("INP_SIZE_X", "-100");
    EXPECT_EQ(key(1).width, 800);
    e().setText("INP_SIZE_X", "");
    e().setText("INP_SIZE_X", "-");
    EXPECT_EQ(key(1).width, 0);
    e().setText("INP_SIZE_X", "-5");
    EXPECT_EQ(key(1).width, 0);
    EXPECT_EQ(key(0).width, 1755);
    // A size larger than the screen, or no finite number, is not taken either.
    e().setText("INP_SIZE_X", "800");
    e().setText("INP_SIZE_Y", "900");
    for (const char* huge : {"450000", "1e30", "1e400"}) {
        e().setText("INP_SIZE_X", huge);
        e().setText("INP_SIZE_Y", huge);
        EXPECT_EQ(key(1).width, 800) << huge;
        EXPECT_EQ(key(1).height, 900) << huge;
    }
}

TEST_F(KeyEditorActionsTest, ColourDialogsTakeAConfirmedColourAndCancelChangesNothing) {
    makeKeys(2);
    select(1);
    const uint32_t before = key(1).backColor;
    dialogs.setNextColour(std::nullopt);
    actions.B_COLOR_Click();
    EXPECT_EQ(key(1).backColor, before);
    dialogs.setNextColour(0x00FF0000);
    actions.B_COLOR_Click();
    EXPECT_EQ(key(1).backColor, 0x00FF0000u);
    EXPECT_EQ(key(1).fillStyle, 0); // the fill style stays

    dialogs.setNextColour(std::nullopt);
    actions.B_BACK_COLOR_Click();
    EXPECT_EQ(editor.pressedColour(), KeyboardWindow::kYellow);
    dialogs.setNextColour(0x0000FF00);
    actions.B_BACK_COLOR_Click();
    EXPECT_EQ(editor.pressedColour(), 0x0000FF00u);
    EXPECT_EQ(key(1).backColor, 0x00FF0000u);
}

TEST_F(KeyEditorActionsTest, FontDialogCopiesItsChoiceAndCancelChangesNothing) {
    makeKeys(2);
    select(1);
    const KeyFont before = key(1).font;
    dialogs.setNextFont(std::nullopt);
    actions.B_FONT_Click();
    EXPECT_EQ(key(1).font, before);
    dialogs.setNextFont(FontChoice{"Courier", 14, true, false, true, false});
    actions.B_FONT_Click();
    EXPECT_EQ(key(1).font, (KeyFont{"Courier", 14, true, false, true, false}));
    // A value the key cannot take is skipped; the others are still copied.
    dialogs.setNextFont(FontChoice{"", 0, false, true, false, true});
    actions.B_FONT_Click();
    EXPECT_EQ(key(1).font, (KeyFont{"Courier", 14, false, true, false, true}));
    EXPECT_EQ(key(0).font, KeyFont{});
}

TEST_F(KeyEditorActionsTest, LookSwitchesAndTextsWriteIntoTheSelectedKey) {
    makeKeys(2);
    select(1);
    e().setValue("SW_TRANSPARENT", 0);
    EXPECT_EQ(key(1).fillStyle, 1);
    e().setValue("SW_TRANSPARENT", 1);
    EXPECT_EQ(key(1).fillStyle, 0);
    e().setValue("SW_BORDER_3D", 0);
    EXPECT_EQ(key(1).border, 0);
    e().setValue("SW_BUTTON_HIDDEN", 1);
    EXPECT_EQ(key(1).hidden, "HIDDEN");
    EXPECT_TRUE(touch(1).visible()); // hidden only in use mode
    useMode();
    EXPECT_FALSE(touch(1).visible());
    configMode();
    select(1);
    EXPECT_EQ(e().value("SW_BUTTON_HIDDEN"), 1);
    e().setValue("SW_BUTTON_HIDDEN", 0);
    EXPECT_EQ(key(1).hidden, "");

    e().setText("INP_KEYS", "line one\r\nline two{ENTER}");
    EXPECT_EQ(key(1).command, "line one\r\nline two{ENTER}");
    for (const char* typed : {"H", "Hi", "Hi!"}) {
        e().setText("INP_TXT", typed);
        EXPECT_EQ(key(1).caption, typed);
    }
    EXPECT_EQ(key(0).caption, "Button Text");

    // A selection that names no key: the boxes change no key.
    window.controls().setText("AFF_BIND", "7");
    e().setText("INP_TXT", "nowhere");
    e().setText("INP_KEYS", "nothing");
    for (int i = 0; i < window.keyCount(); ++i) {
        EXPECT_NE(key(i).caption, "nowhere");
        EXPECT_NE(key(i).command, "nothing");
    }
}

TEST_F(KeyEditorActionsTest, DeleteSavesWithoutTheKeyAndReloads) {
    makeKeys(5);
    window.controls().setText("AFF_CFG_NAME", "SHOP");
    select(4);
    e().setText("INP_TXT", "edited"); // unsaved, saved with the delete
    select(2);
    actions.B_DEL_Click();
    ASSERT_EQ(window.keyCount(), 4);
    const std::vector<std::string> want{"Button Text", "K1", "K3", "edited"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(key(i).caption, want[static_cast<size_t>(i)]);
        EXPECT_TRUE(touch(i).visible());
    }
    EXPECT_EQ(window.controls().text("AFF_BIND"), "0");
    const std::string keys = readFile(keysFileName("SHOP"));
    EXPECT_EQ(splitLines(keys).size(), 4u * kKeyRecordLines);

    // Deleting key 0: the former key 1 takes its number.
    select(0);
    actions.B_DEL_Click();
    EXPECT_EQ(window.keyCount(), 3);
    EXPECT_EQ(key(0).caption, "K1");
}

// A save that fails (here a folder stands where the new keys file is written, which refuses the
// superuser too) is told by "Save Configuration" and by the delete, which still takes the key out
// of the layout shown and reads nothing back: no edit is lost and the next save writes the
// layout as shown.
TEST_F(KeyEditorActionsTest, FailedSavesAreToldAndDeleteKeepsTheEditsShown) {
    makeKeys(4);
    window.controls().setText("AFF_CFG_NAME", "SHOP");
    editor.B_SAVENOW_CFG_Click();
    EXPECT_TRUE(dialogs.calls().empty()); // a save that succeeds says nothing
    const std::string saved = readFile(keysFileName("SHOP"));
    const QString blocker =
        temp.root() + "/CorvaneProduction.CFG/" + QString::fromStdString(keysFileName("SHOP")) + ".CVNEW";
    ASSERT_TRUE(QDir().mkpath(blocker));
    select(3);
    e().setText("INP_TXT", "edited");

    editor.B_SAVENOW_CFG_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "Configuration not saved !");
    EXPECT_EQ(dialogs.calls()[0].text.rfind("The configuration is not saved (" + keysFileName("SHOP") + ": ", 0), 0u)
        << dialogs.calls()[0].text;

    select(1);
    actions.B_DEL_Click();
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[1].title, "Configuration not saved !");
    const std::vector<std::string> shown{"Button Text", "K2", "edited"};
    ASSERT_EQ(window.keyCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(key(i).caption, shown[static_cast<size_t>(i)]);
    EXPECT_EQ(window.controls().text("AFF_BIND"), "0");
    EXPECT_EQ(readFile(keysFileName("SHOP")), saved);

    QDir(blocker).removeRecursively();
    editor.B_SAVENOW_CFG_Click();
    EXPECT_EQ(dialogs.calls().size(), 2u);
    window.B_LOAD_CFG("SHOP");
    ASSERT_EQ(window.keyCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(key(i).caption, shown[static_cast<size_t>(i)]);
}

TEST_F(KeyEditorActionsTest, DeleteLeavesASingleKeyAndAnUnsavableLayoutAlone) {
    window.controls().setText("AFF_CFG_NAME", "ONE");
    actions.B_DEL_Click();
    EXPECT_EQ(window.keyCount(), 1);
    EXPECT_FALSE(fileExists(keysFileName("ONE")));

    // A layout name that names no file cannot be saved: reloading it would lose every key.
    makeKeys(3);
    window.controls().setText("AFF_CFG_NAME", "..\\x");
    select(1);
    actions.B_DEL_Click();
    EXPECT_EQ(window.keyCount(), 3);
    EXPECT_EQ(key(1).caption, "K1");
}

TEST_F(KeyEditorActionsTest, FixedPositionIsRecordedOnlyWhileTicked) {
    window.setPlace({1500, 2400, 8000, 4000});
    actions.B_WIN_FIX_Click();
    actions.SW_WIN_FIX_MouseDown();
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "WIN_POSX");
    e().setValue("SW_WIN_FIX", 1);
    actions.SW_WIN_FIX_MouseDown();
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "1500");
    EXPECT_EQ(window.controls().text("AFF_WIN_POSY"), "2400");
    window.setPlace({30, 45, 8000, 4000});
    actions.B_WIN_FIX_Click();
    EXPECT_EQ(window.controls().text("AFF_WIN_POSX"), "30");
    EXPECT_EQ(window.controls().text("AFF_WIN_POSY"), "45");
}

// "Use the Virtual Keyboard" locks the configuration, and the lock keeps the keys made in the
// editor: the password box's change handler saves a changed layout, as the program's lock does.
TEST_F(KeyEditorActionsTest, UseTheVirtualKeyboardLocksHidesAndTheLockKeepsTheKeys) {
    makeKeys(2);
    window.controls().setText("AFF_CFG_NAME", "SHOP");
    editor.B_SAVENOW_CFG_Click();
    main.get("INP_PASS").setHandler([this] {
        if (main.text("INP_PASS").empty())
            editor.saveChangedLayout();
    });
    main.setText("INP_PASS", "secret");
    editor.show();
    select(1);
    e().setText("INP_TXT", "unsaved");
    actions.Command3_Click();
    EXPECT_EQ(main.text("INP_PASS"), "");
    EXPECT_FALSE(editor.shown());
    EXPECT_FALSE(mainVisible);
    EXPECT_EQ(key(1).caption, "unsaved");
    window.B_LOAD_CFG("SHOP");
    EXPECT_EQ(key(1).caption, "unsaved");

    actions.B_SHOW_CVCFG_Click();
    EXPECT_EQ(trayClicks, 1);
}

// A layout is changed by the editor's edits of its keys, its window options and its picture;
// selecting a key, moving the window or a key text a rule shows without its save mark are no
// change, and nothing is saved for them.
TEST_F(KeyEditorActionsTest, OnlyTheEditorsEditsMakeTheLayoutChanged) {
    makeKeys(3);
    window.controls().setText("AFF_CFG_NAME", "SHOP");
    EXPECT_FALSE(window.layoutChanged()) << "never loaded nor saved";
    EXPECT_EQ(editor.saveChangedLayout(), std::nullopt);
    editor.B_SAVENOW_CFG_Click();
    struct Case {
        const char* what;
        std::function<void()> act;
        bool changed;
    } cases[] = {
        {"select", [this] { select(2); }, false},
        {"rule's text", [this] { touch(1).setText("price 3.20"); }, false},
        {"window moved",
         [this] {
             window.placeChanged({15, 30, 9000, 5000});
         },
         false},
        {"key text", [this] { select(1), e().setText("INP_TXT", "typed"); }, true},
        {"key added", [this] { actions.B_ADD_Click(); }, true},
        {"colour", [this] { dialogs.setNextColour(255), actions.B_COLOR_Click(); }, true},
        {"on top", [this] { e().setValue("SW_WIN_TOP", 1 - e().value("SW_WIN_TOP")); }, true},
        {"picture", [this] { clipboard = picture(4, 4, Qt::red), actions.B_MPIC_PASTE_Click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.B_LOAD_CFG("SHOP");
        c.act();
        EXPECT_EQ(window.layoutChanged(), c.changed);
        const auto saved = editor.saveChangedLayout();
        EXPECT_EQ(saved.has_value(), c.changed);
        EXPECT_TRUE(!saved || saved->ok);
        EXPECT_FALSE(window.layoutChanged());
    }
}

TEST_F(KeyEditorActionsTest, ReloadDiscardsTheEditsSinceTheLastSave) {
    makeKeys(3);
    window.controls().setText("AFF_CFG_NAME", "SHOP");
    editor.B_SAVENOW_CFG_Click();
    window.B_LOAD_CFG("SHOP"); // the chooser shows the layout's name once it is loaded
    select(1);
    e().setText("INP_TXT", "unsaved");
    actions.B_ADD_Click();
    ASSERT_EQ(window.keyCount(), 4);
    actions.Command2_Click();
    EXPECT_EQ(window.keyCount(), 3);
    EXPECT_EQ(key(1).caption, "K1");
}

TEST_F(KeyEditorActionsTest, NewStartsALayoutOfTheTemplateKeyAndWritesItAtOnce) {
    makeKeys(4);
    KeyRecord k0 = key(0);
    k0.hidden = "HIDDEN";
    window.applyRecord(0, k0);
    e().setValue("SW_WIN_TOP", 1);
    window.setPicture(picture(8, 8, Qt::red));
    select(2);
    dialogs.setNextText(" my keys.cfg ");
    actions.B_CONFIG_NEW_Click();

    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, "New Configuration name ?");
    EXPECT_EQ(dialogs.calls()[0].title, "Enter the new configuration file name");
    EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "MY KEYS");
    EXPECT_EQ(e().text("LST_IMPORT_CFG"), "MY KEYS");
    ASSERT_EQ(window.keyCount(), 1);
    const KeyRecord r = key(0);
    EXPECT_EQ(r.caption, "Button Text");
    EXPECT_EQ(r.command, "");
    EXPECT_EQ(r.backColor, KeyboardWindow::kYellow);
    EXPECT_EQ(r.fillStyle, 0);
    EXPECT_EQ(r.border, 1);
    EXPECT_EQ(r.font, KeyFont{});
    EXPECT_EQ((std::array{r.left, r.top, r.width, r.height}), (std::array{3690.0, 2640.0, 1755.0, 1560.0}));
    EXPECT_EQ(r.hidden, "HIDDEN"); // kept, and the editor shows it
    EXPECT_EQ(e().value("SW_BUTTON_HIDDEN"), 1);
    EXPECT_EQ(window.key(0)->number.left(), 3690);
    EXPECT_TRUE(window.picture().isNull());
    EXPECT_EQ(window.place(), (KeyboardWindow::Place{1, 1, 7000, 7000}));
    EXPECT_EQ(window.controls().text("AFF_BIND"), "0");
    ASSERT_TRUE(fileExists(keysFileName("MY KEYS")));
    ASSERT_TRUE(fileExists(windowFileName("MY KEYS")));
    EXPECT_FALSE(fileExists(pictureFileName("MY KEYS")));
    EXPECT_EQ(splitLines(readFile(windowFileName("MY KEYS")))[9], " 1 "); // "Always on the top" kept
}

TEST_F(KeyEditorActionsTest, NewWithABlankOrCancelledNameChangesNothing) {
    makeKeys(3);
    window.controls().setText("AFF_CFG_NAME", "SHOP");
    for (const char* answer : {"", "   ", ".cfg", " .CFG.cfg "}) {
        dialogs.setNextText(answer);
        actions.B_CONFIG_NEW_Click();
        EXPECT_EQ(window.keyCount(), 3) << answer;
        EXPECT_EQ(window.controls().text("AFF_CFG_NAME"), "SHOP") << answer;
    }
    EXPECT_TRUE(instanceFiles().isEmpty());
}

// The person clicked "New" and "Set as default": a layout or default that cannot be written is
// told in a message naming the file and why.
TEST_F(KeyEditorActionsTest, NewAndSetAsDefaultThatCannotWriteSaySo) {
    makeKeys(2);
    window.controls().setText("AFF_CFG_NAME", "SHOP");
    ASSERT_TRUE(QDir().mkpath(temp.root() + "/CorvaneProduction.CFG/" + QString::fromStdString(keysFileName("MINE")) +
                              "/inside"));
    ASSERT_TRUE(QDir().mkpath(temp.root() + "/CorvaneProduction.CFG/KB_DEFAULT.CFG/inside"));
    dialogs.setNextText("mine");
    actions.B_CONFIG_NEW_Click();
    e().setText("LST_IMPORT_CFG", "MINE");
    editor.B_CONFIG_DEFAULT_Click();
    std::vector<ScriptedDialogs::Call> messages;
    for (const auto& call : dialogs.calls())
        if (call.kind == "msg")
            messages.push_back(call);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Configuration not saved !");
    EXPECT_EQ(messages[0].text.rfind("The configuration is not saved (" + keysFileName("MINE") + ": ", 0), 0u)
        << messages[0].text;
    EXPECT_EQ(messages[1].title, "Configuration not saved !");
    EXPECT_EQ(messages[1].text.rfind("The default configuration is not saved (KB_DEFAULT.CFG: ", 0), 0u)
        << messages[1].text;
    EXPECT_EQ(e().get("B_CONFIG_DEFAULT").toolTip(), "");
}

TEST_F(KeyEditorActionsTest, NewOverAnExistingLayoutKeepsItsPictureFile) {
    window.controls().setText("AFF_CFG_NAME", "SHOP");
    window.setPicture(picture(4, 4, Qt::blue));
    editor.B_SAVENOW_CFG_Click();
    ASSERT_TRUE(fileExists(pictureFileName("SHOP")));
    dialogs.setNextText("shop");
    actions.B_CONFIG_NEW_Click();
    EXPECT_TRUE(window.picture().isNull());
    EXPECT_TRUE(fileExists(pictureFileName("SHOP")));
    window.B_LOAD_CFG("SHOP");
    EXPECT_FALSE(window.picture().isNull());
}

TEST_F(KeyEditorActionsTest, LoadTakesAPictureFileAndCancelOrABadFileChangesNothing) {
    const QString good = temp.root() + "/face.png";
    ASSERT_TRUE(picture(6, 5, Qt::green).save(good));
    const QString bad = temp.root() + "/notes.bmp";
    temp.write("notes.bmp", "not a picture");
    window.setPicture(picture(2, 2, Qt::red));

    dialogs.setNextText("");
    actions.B_MPIC_LOAD_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].kind, "open");
    EXPECT_EQ(window.picture().size(), QSize(2, 2));
    dialogs.setNextText(KeyEditorActions::kPictureFilter);
    actions.B_MPIC_LOAD_Click();
    EXPECT_EQ(window.picture().size(), QSize(2, 2));
    dialogs.setNextText(bad.toStdString());
    actions.B_MPIC_LOAD_Click();
    EXPECT_EQ(window.picture().size(), QSize(2, 2));
    dialogs.setNextText(good.toStdString());
    actions.B_MPIC_LOAD_Click();
    EXPECT_EQ(window.picture().size(), QSize(6, 5));
    EXPECT_TRUE(instanceFiles().isEmpty()); // the files follow at the next save
}

// A FIFO picked in the dialog is never waited on, a file past the byte bound is not read: the
// picture stays as it was, and the user is told which file and why.
TEST_F(KeyEditorActionsTest, APickedFileThatCannotBeReadIsToldAndChangesNothing) {
    const QString fifo = temp.root() + "/pipe.bmp";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = temp.root() + "/large.bmp";
    temp.write("large.bmp", "BM");
    ASSERT_EQ(::truncate(QFile::encodeName(large).constData(), kMaxCfgFileBytes + 1), 0);
    window.setPicture(picture(2, 2, Qt::red));
    struct Case {
        QString file;
        const char* why;
    };
    for (const Case& c : {Case{fifo, "a FIFO stands at its name"}, Case{large, "larger than 64 MiB"}}) {
        SCOPED_TRACE(c.why);
        dialogs.clearCalls();
        dialogs.setNextText(c.file.toStdString());
        actions.B_MPIC_LOAD_Click();
        EXPECT_EQ(window.picture().size(), QSize(2, 2));
        ASSERT_EQ(dialogs.calls().size(), 2u); // the file dialog, then the message
        EXPECT_EQ(dialogs.calls()[1].title, "Picture not loaded");
        EXPECT_EQ(dialogs.calls()[1].text, "The picture " + c.file.toStdString() + " is not loaded: " + c.why + ".");
    }
}

TEST_F(KeyEditorActionsTest, TheStoredPictureIsABitmapUnlessLoadedFromAnIconOrCursor) {
    QByteArray cursor;
    {
        QBuffer buffer(&cursor);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture(16, 16, Qt::cyan).save(&buffer, "ICO"));
    }
    cursor[2] = 2; // the same directory with the cursor's type
    temp.write("hand.cur", cursor.toStdString());
    struct Case {
        const char* file;
        const char* format; // how the test writes it; null: written above
        bool ownBytes;      // stored as the file's own bytes, else as a bitmap
    } cases[] = {
        {"photo.jpg", "JPG", false},
        {"plain.bmp", "BMP", false},
        {"logo.ico", "ICO", true},
        {"hand.cur", nullptr, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = temp.root() + "/" + c.file;
        if (c.format) {
            ASSERT_TRUE(picture(16, 16, Qt::magenta).save(path, c.format)) << c.file;
        }
        const std::string own = temp.read(c.file);
        const std::string name = "PIC" + std::to_string(n++);
        window.setPicture(QImage());
        dialogs.setNextText(path.toStdString());
        actions.B_MPIC_LOAD_Click();
        ASSERT_FALSE(window.picture().isNull()) << c.file;
        window.SAVE_KB_CFG(name);
        const std::string stored = readFile(pictureFileName(name));
        if (c.ownBytes)
            EXPECT_EQ(stored, own) << c.file;
        else
            EXPECT_EQ(stored.substr(0, 2), "BM") << c.file;
        // Read back and saved under another name, the picture keeps the form it was stored in.
        window.setPicture(QImage());
        window.B_LOAD_CFG(name);
        ASSERT_EQ(window.picture().size(), QSize(16, 16)) << c.file;
        window.SAVE_KB_CFG(name + "B");
        EXPECT_EQ(readFile(pictureFileName(name + "B")), stored) << c.file;
    }
    // A pasted picture is stored as a bitmap, also after an icon.
    clipboard = picture(5, 5, Qt::yellow);
    actions.B_MPIC_PASTE_Click();
    window.SAVE_KB_CFG("PASTED");
    EXPECT_EQ(readFile(pictureFileName("PASTED")).substr(0, 2), "BM");
}

// The background picture keeps its transparent parts in the stored bitmap, and the dialog that
// loads it lists PNG files too, and every file.
TEST_F(KeyEditorActionsTest, BackgroundPictureKeepsItsTransparencyAndTheDialogListsPng) {
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 255));
    image.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    window.setPicture(image);
    ASSERT_TRUE(window.SAVE_KB_CFG("CLEAR").ok);
    const QImage stored = loadPictureFile(window.layoutFile(pictureFileName("CLEAR")));
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(qAlpha(stored.pixel(0, 0)), 0);
    EXPECT_EQ(stored.pixelColor(2, 2), QColor(0, 0, 255, 255));

    dialogs.setNextText("");
    actions.B_MPIC_LOAD_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    const std::string filter = dialogs.calls()[0].text;
    EXPECT_NE(filter.find("*.PNG"), std::string::npos) << filter;
    EXPECT_NE(filter.find(";;All files (*)"), std::string::npos) << filter;
}

TEST_F(KeyEditorActionsTest, PasteTakesTheClipboardPictureOrLeavesNone) {
    clipboard = picture(7, 3, Qt::yellow);
    actions.B_MPIC_PASTE_Click();
    EXPECT_EQ(window.picture().size(), QSize(7, 3));
    clipboard = QImage(); // text only
    actions.B_MPIC_PASTE_Click();
    EXPECT_TRUE(window.picture().isNull());
}

TEST_F(KeyEditorActionsTest, ClearDeletesOnlyTheCurrentLayoutsPictureFile) {
    for (const char* name : {"SHOP", "OTHER"}) {
        window.controls().setText("AFF_CFG_NAME", name);
        window.setPicture(picture(4, 4, Qt::blue));
        editor.B_SAVENOW_CFG_Click();
    }
    window.controls().setText("AFF_CFG_NAME", " SHOP ");
    actions.B_MPIC_CLR_Click();
    EXPECT_TRUE(window.picture().isNull());
    EXPECT_FALSE(fileExists(pictureFileName("SHOP")));
    EXPECT_TRUE(fileExists(pictureFileName("OTHER")));
    EXPECT_TRUE(fileExists(keysFileName("SHOP")));
    // Reopened without a save: no picture, the keys and window as stored.
    window.B_LOAD_CFG("SHOP");
    EXPECT_TRUE(window.picture().isNull());

    // A name that is not a plain name matches no picture file.
    window.setPicture(picture(4, 4, Qt::blue));
    for (const char* name : {"..\\OTHER", "OTHER/..", "*"}) {
        window.controls().setText("AFF_CFG_NAME", name);
        actions.B_MPIC_CLR_Click();
        EXPECT_TRUE(fileExists(pictureFileName("OTHER"))) << name;
    }
}

TEST_F(KeyEditorActionsTest, WithoutAKeyboardWindowNothingHappens) {
    editor.attach(nullptr);
    dialogs.setNextText("NEW");
    actions.B_ADD_Click();
    actions.B_DEL_Click();
    actions.B_MOVE_Click(1);
    actions.B_COLOR_Click();
    actions.B_CONFIG_NEW_Click();
    actions.B_MPIC_CLR_Click();
    e().setText("INP_TXT", "x");
    EXPECT_EQ(window.keyCount(), 1);
    EXPECT_EQ(key(0).caption, "Button Text");
    EXPECT_TRUE(instanceFiles().isEmpty());
}

} // namespace
