// The edit panel and the set editor: each action with its command and saved result, the
// Cancel cases, the empty export and the add / duplicate / delete numbering.
#include "buttons/ButtonEditPanel.h"
#include "buttons/ButtonSetEditor.h"
#include "platform/qt/PictureFile.h"
#include "tests/buttons/ButtonFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Every case in this group starts in configuration mode: the base constructor locks by setting
// INP_PASS's back colour, and this constructor unlocks it again.
class ButtonEdit : public ButtonFixture {
protected:
    ButtonEdit() { unlock(); }
    // Both helpers read the main window's AFF_ACTION_CODE control. Index 1 holds the latest
    // set-editor command. Index 0 is compared before and after a step to show that no command was
    // sent.
    const std::string& lastCommand() { return main.text("AFF_ACTION_CODE", 1); }
    std::string count() { return main.text("AFF_ACTION_CODE", 0); }
};

// A dialog with no scripted answer counts as cancelled, so the colour and font dialogs need no
// setNextCancel. Transparency and window title are cancelled explicitly.
TEST_F(ButtonEdit, CancelledDialogsChangeNothing) {
    ButtonWindow& w = add("x");
    ButtonEditPanel& p = w.editPanel();
    // The transparency tag is preset to "25" so that a cancel which wrongly wrote it would show.
    w.controls().get("B_TRANSPARENT").setTag("25");
    const FaceFont font = w.faceFont();
    p.B_COLOR_Click();
    p.B_FONT_Click();
    dialogs.setNextCancel();
    p.B_TRANSPARENT_Click();
    // The face keeps its starting back colour value, and the font keeps the copy taken before the
    // dialogs.
    EXPECT_EQ(w.controls().get("B_ACTION").backColor(), 0x8000000Fu);
    EXPECT_EQ(w.faceFont(), font);
    EXPECT_EQ(w.controls().get("B_TRANSPARENT").tag(), "25");
    // Taken before the set editor's four cancelled dialogs; a sent command would change this
    // value.
    const std::string before = count();
    ButtonSetEditor& e = set.editorView();
    e.B_COLOR_Click();
    e.B_FONT_Click();
    dialogs.setNextCancel();
    e.B_TRANSPARENT_Click();
    dialogs.setNextCancel();
    e.B_WIN_TITLE_Click();
    EXPECT_EQ(count(), before); // nothing sent
}

// Each panel action must update both the visible control and the saved ButtonRecord read at the
// end.
TEST_F(ButtonEdit, PanelActionsWriteThroughToTheButtonAndItsRecord) {
    ButtonWindow& w = add("x");
    ButtonEditPanel& p = w.editPanel();
    dialogs.setNextColour(255);
    p.B_COLOR_Click();
    // Hovering the colour button shows the chosen value (255) in its tooltip.
    p.B_COLOR_MouseMove();
    EXPECT_EQ(w.controls().get("B_COLOR").toolTip(), "Actual Color Value: 255");
    dialogs.setNextFont(FontChoice{"Courier", 9.75f, true, false, true, false});
    p.B_FONT_Click();
    // Expected answer-to-tag pairs. "50%" keeps its leading number, "abc" becomes "0", "150" is
    // kept with no upper clamp, " 12.5 " is trimmed to "12.5", and an empty answer becomes "0".
    const std::pair<const char*, const char*> transparency[] = {
        {"50%", "50"}, {"abc", "0"}, {"150", "150"}, {" 12.5 ", "12.5"}, {"", "0"}};
    for (const auto& [answer, tag] : transparency) {
        dialogs.setNextText(answer);
        p.B_TRANSPARENT_Click();
        EXPECT_EQ(w.controls().get("B_TRANSPARENT").tag(), tag) << answer;
    }
    // Moving the X size bar to 2000 writes the box and the face width to match.
    p.setSizeBar(true, 2000);
    EXPECT_EQ(w.controls().text("INP_B_SIZE_X"), "2000");
    EXPECT_EQ(w.controls().get("B_ACTION").width(), 2000);
    w.controls().setText("INP_B_SIZE_X", "9000"); // beyond the bar: the bar keeps its value
    EXPECT_EQ(w.controls().get("B_ACTION").width(), 9000);
    // The bar stays at 2000 while the box and the face go to 9000.
    EXPECT_EQ(w.controls().get("SCRL_B_SIZE_X").value(), 2000);
    // The position box is clamped to 32767 * 15 = 491505.
    w.controls().setText("INP_B_POS_X", "99999999");
    EXPECT_EQ(w.controls().text("INP_B_POS_X"), std::to_string(32767 * 15));
    // Sizes larger than the screen (or no finite number) fail like a negative size, and the
    // boxes are written back with the face's size.
    for (const char* huge : {"999999", "1e30", "1e400"}) {
        // Both boxes get the same huge text. The width keeps 9000 from before, the height box is
        // rewritten from the face's height, and the window stays under 1000 pixels each way.
        w.controls().setText("INP_B_SIZE_X", huge);
        w.controls().setText("INP_B_SIZE_Y", huge);
        EXPECT_EQ(w.controls().get("B_ACTION").width(), 9000) << huge;
        EXPECT_EQ(w.controls().text("INP_B_SIZE_X"), "9000") << huge;
        EXPECT_EQ(w.controls().text("INP_B_SIZE_Y"), std::to_string(w.controls().get("B_ACTION").height())) << huge;
        EXPECT_LT(w.width(), 1000) << huge;
        EXPECT_LT(w.height(), 1000) << huge;
    }
    // Field 8 holds the colour and field 9 the font name. Field 13 holds the size 9.75 and field
    // 14 the flag written as "1". Field 18 is "0", from the last, empty transparency answer.
    const ButtonRecord r = w.record();
    EXPECT_EQ(r[8], "255");
    EXPECT_EQ(r[9], "Courier");
    EXPECT_EQ(r[13], "9.75");
    EXPECT_EQ(r[14], "1");
    EXPECT_EQ(r[18], "0");
}

TEST_F(ButtonEdit, PicturesAreStoredUnderFreshNamesAndOnlyBareOnesAreDeleted) {
    ButtonWindow& w = add("x");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString source = temp.root() + "/face.png";
    ASSERT_TRUE(image.save(source));
    // The button starts with a name that is not a stored picture name, so the first load replaces
    // the name but keeps that file.
    w.controls().setText("AFF_PIC_NAME", "GENERAL.CFG");
    writeFile("GENERAL.CFG", "settings\r\n");
    dialogs.setNextText(source.toStdString());
    w.editPanel().B_PIC_LOAD_Click();
    EXPECT_EQ(w.controls().text("AFF_PIC_NAME"), "PICB_0503241407090.BMP");
    EXPECT_TRUE(fileExists("PICB_0503241407090.BMP"));
    EXPECT_TRUE(fileExists("GENERAL.CFG")); // not a picture name: never deleted
    // After the second load the previous stored picture is a bare PICB file, so it is deleted.
    clock.advance(1);
    dialogs.setNextText(source.toStdString());
    w.editPanel().B_PIC_LOAD_Click();
    EXPECT_FALSE(fileExists("PICB_0503241407090.BMP"));
    w.editPanel().B_PIC_LOAD_Click(); // cancelled: nothing changes
    EXPECT_EQ(w.controls().text("AFF_PIC_NAME"), "PICB_0503241407100.BMP");
    // Clear empties the name but leaves the stored file on disk.
    w.editPanel().B_PIC_CLEAR_Click();
    EXPECT_EQ(w.controls().text("AFF_PIC_NAME"), "");
    EXPECT_TRUE(fileExists("PICB_0503241407100.BMP"));
}

// A FIFO picked as the picture is never waited on, a file past the bound is not read: the user is
// told which file and why, and the button keeps its picture and its name.
TEST_F(ButtonEdit, APickedPictureThatCannotBeReadIsToldAndChangesNothing) {
    ButtonWindow& w = add("x");
    const QString fifo = temp.root() + "/pipe.png";
    // Opening a FIFO for reading blocks until a writer appears, so the load has to refuse it
    // before any read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = temp.root() + "/large.png";
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Grows the empty file to one byte past kMaxPictureFileBytes without writing data into it.
    ASSERT_EQ(::truncate(QFile::encodeName(large).constData(), kMaxPictureFileBytes + 1), 0);
    struct Case {
        QString file;
        const char* why;
    };
    // Each reason string must appear verbatim at the end of the message.
    for (const Case& c : {Case{fifo, "a FIFO stands at its name"}, Case{large, "larger than 64 MiB"}}) {
        SCOPED_TRACE(c.why);
        // Calls are cleared so that the expected two calls count only this attempt.
        dialogs.clearCalls();
        dialogs.setNextText(c.file.toStdString());
        w.editPanel().B_PIC_LOAD_Click();
        // The button never had a picture, so its name stays empty after each refused load.
        EXPECT_EQ(w.controls().text("AFF_PIC_NAME"), "");
        ASSERT_EQ(dialogs.calls().size(), 2u); // the file dialog, then the message
        EXPECT_EQ(dialogs.calls()[1].title, "Picture not loaded");
        EXPECT_EQ(dialogs.calls()[1].text, "The picture " + c.file.toStdString() + " is not loaded: " + c.why + ".");
    }
}

// A new picture that cannot be written (a folder stands at its name) deletes nothing: the old
// file and its name stay, the face keeps showing the old picture (while the message is up too),
// and a message says what was not saved.
TEST_F(ButtonEdit, PictureThatCannotBeWrittenKeepsTheOldOneAndSaysSo) {
    ButtonWindow& w = add("x");
    auto source = [this](const char* name, Qt::GlobalColor colour) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = temp.root() + "/" + name;
        EXPECT_TRUE(image.save(path));
        return path.toStdString();
    };
    const std::string blue = source("blue.png", Qt::blue);
    const std::string red = source("red.png", Qt::red);
    dialogs.setNextText(blue);
    w.editPanel().B_PIC_LOAD_Click();
    ASSERT_EQ(w.controls().text("AFF_PIC_NAME"), "PICB_0503241407090.BMP");
    clock.advance(1);
    // A folder at the name the next save will use (the clock was advanced once) makes that write
    // fail.
    ASSERT_TRUE(QDir().mkpath(set.instanceFile("PICB_0503241407100.BMP")));
    // The load and the paste both aim at the same blocked name, because the clock is not advanced
    // between them.
    const std::vector<std::function<void()>> attempts = {
        [&] {
            dialogs.setNextText(red);
            w.editPanel().B_PIC_LOAD_Click();
        },
        [&] {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            QApplication::clipboard()->setImage(image);
            w.editPanel().B_PIC_PASTE_Click();
        },
    };
    // While the message is up the button already shows its earlier picture.
    std::vector<QColor> shownDuringMessage;
    // Runs while the message box is shown and records the face's pixel. Exactly one blue entry
    // means one message per attempt, and the old picture is already back by then.
    dialogs.setOnMessageBox([&] {
        shownDuringMessage.push_back(w.picture().isNull() ? QColor() : w.picture().toImage().pixelColor(1, 1));
    });
    for (size_t i = 0; i < attempts.size(); ++i) {
        SCOPED_TRACE(i);
        dialogs.clearCalls();
        shownDuringMessage.clear();
        attempts[i]();
        EXPECT_EQ(shownDuringMessage, std::vector<QColor>{QColor(Qt::blue)});
        EXPECT_EQ(w.controls().text("AFF_PIC_NAME"), "PICB_0503241407090.BMP");
        EXPECT_TRUE(fileExists("PICB_0503241407090.BMP"));
        EXPECT_EQ(w.picture().toImage().pixelColor(1, 1), QColor(Qt::blue));
        // A failed save also leaves no pressed-face picture behind.
        EXPECT_TRUE(w.pressedPicture().isNull());
        ASSERT_FALSE(dialogs.calls().empty());
        const ScriptedDialogs::Call& said = dialogs.calls().back();
        EXPECT_EQ(said.kind, "msg");
        EXPECT_EQ(said.title, "Picture not saved !");
        // rfind(…, 0) == 0 is a prefix check. The system's error text between the prefix and the
        // ending is left unchecked.
        EXPECT_EQ(said.text.rfind("The button's picture is not saved (PICB_0503241407100.BMP: ", 0), 0u) << said.text;
        EXPECT_TRUE(said.text.ends_with("): the button keeps its earlier picture.")) << said.text;
    }
    // A copy whose picture cannot be written names no picture file.
    dialogs.clearCalls();
    // A folder at PICB_0503241407101.BMP blocks the name the duplicate's picture is expected to
    // take.
    ASSERT_TRUE(QDir().mkpath(set.instanceFile("PICB_0503241407101.BMP")));
    bool copyShowedAPicture = false;
    dialogs.setOnMessageBox([&] {
        // Index 1 is where the copy lands, and the check runs while the message is up.
        if (ButtonWindow* copy = set.button(1))
            copyShowedAPicture = !copy->picture().isNull();
    });
    w.editPanel().B_DUPLICATE_Click();
    dialogs.setOnMessageBox({});
    EXPECT_FALSE(copyShowedAPicture);
    ButtonWindow* copy = set.button(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->controls().text("AFF_PIC_NAME"), "");
    EXPECT_TRUE(copy->picture().isNull());
    // The only dialog call is the single message about the copy.
    EXPECT_EQ(dialogs.calls().size(), 1u);
}

// The stored picture keeps its transparency, and a link planted at its name is replaced, never
// written through.
TEST_F(ButtonEdit, StoredPictureKeepsItsAlphaAndNeverWritesThroughALink) {
    ButtonWindow& w = add("x");
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 255));
    // A fully transparent corner pixel, so a stored picture that dropped alpha would read back
    // opaque.
    image.setPixelColor(0, 0, QColor(0, 0, 0, 0)); // a transparent corner
    const QString source = temp.root() + "/face.png";
    ASSERT_TRUE(image.save(source));
    // The link target lies in the sandbox, outside the instance folder.
    const QString victim = temp.sandbox() + "/victim.txt";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    const QString stored = set.instanceFile("PICB_0503241407090.BMP");
    // A symbolic link stands at the exact name the load will write.
    ASSERT_TRUE(QFile::link(victim, stored));
    dialogs.setNextText(source.toStdString());
    w.editPanel().B_PIC_LOAD_Click();
    ASSERT_EQ(w.controls().text("AFF_PIC_NAME"), "PICB_0503241407090.BMP");
    // After the load a regular file replaces the link, and the target still holds "untouched".
    EXPECT_FALSE(QFileInfo(stored).isSymLink());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "untouched");
    // Reading the stored file back shows alpha 0 at the corner and opaque blue elsewhere.
    const QImage back = loadPictureFile(stored);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    EXPECT_EQ(back.pixelColor(1, 1), QColor(0, 0, 255, 255));
}

TEST_F(ButtonEdit, AddDuplicateAndDeleteKeepNumbersEqualToListIndexes) {
    // The first add gets number 0 and the text "Button Text 0". It is checked, opens in edit mode
    // and measures 1500 x 1000.
    set.B_ADD_BUTTON_Click();
    ASSERT_EQ(set.loadedWindowCount(), 1);
    ButtonWindow& first = *set.button(0);
    EXPECT_EQ(set.list().items(), std::vector<std::string>{"0,Button Text 0"});
    EXPECT_TRUE(set.entryChecked(0));
    EXPECT_EQ(first.controls().value("SW_EDIT"), 1);
    EXPECT_EQ(first.controls().get("B_ACTION").width(), 1500);
    EXPECT_EQ(first.controls().get("B_ACTION").height(), 1000);
    // An empty field 18 means transparency was never set, which differs from "0".
    EXPECT_EQ(first.record()[18], ""); // transparency never set
    first.controls().setText("INP_B_POS_X", "1000");
    first.controls().setText("INP_B_POS_Y", "2000");
    first.controls().setText("INP_STR2SEND", "cmd");
    // The copy is placed 250 to the right and copies the command. Edit mode passes from the source
    // to the copy.
    first.editPanel().B_DUPLICATE_Click();
    ASSERT_EQ(set.loadedWindowCount(), 2);
    ButtonWindow& copy = *set.button(1);
    EXPECT_EQ(copy.controls().text("INP_B_POS_X"), "1250");
    EXPECT_EQ(copy.controls().text("INP_B_POS_Y"), "2000");
    EXPECT_EQ(copy.controls().text("INP_STR2SEND"), "cmd");
    EXPECT_EQ(copy.controls().value("SW_EDIT"), 1);
    EXPECT_EQ(first.controls().value("SW_EDIT"), 0);
    EXPECT_EQ(set.list().items(), (std::vector<std::string>{"0,Button Text 0", "1,Button Text 0"}));
    // The add makes button 2 ("Button Text 2"). Deleting button 0 sends "DEL,0-", and the rest are
    // renumbered. The copy (text "Button Text 0") becomes 0 and the former 2 becomes 1.
    set.B_ADD_BUTTON_Click();
    first.editPanel().B_DELETE_Click();
    EXPECT_EQ(lastCommand(), "DEL,0-");
    EXPECT_EQ(set.list().items(), (std::vector<std::string>{"0,Button Text 0", "1,Button Text 2"}));
    EXPECT_EQ(set.button(1)->controls().text("INP_B_TXT"), "Button Text 2");
    // Filler entries raise the list to 999. The next add and duplicate are both refused with a
    // message, and the loaded count stays 2.
    while (set.list().listCount() < 999)
        set.list().addItem("x");
    set.B_ADD_BUTTON_Click();
    set.button(0)->editPanel().B_DUPLICATE_Click();
    EXPECT_EQ(set.loadedWindowCount(), 2);
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[1].text, "Maximum 999 buttons");
}

// The copy's X is the source's X plus 250; Y is copied as is. "1000.5" gives "1250.5", and "abc"
// is read as 0, giving "250".
TEST_F(ButtonEdit, ACopyLiesTwoHundredFiftyTwipsRightOfTheSourcesBoxes) {
    struct Case {
        const char* x;
        const char* y;
        const char* copyX;
        const char* copyY;
    } const cases[] = {
        {"1000", "2000", "1250", "2000"},
        {"1000.5", "20.25", "1250.5", "20.25"},
        {"abc", "-30", "250", "-30"},
    };
    for (const Case& c : cases) {
        ButtonWindow& source = add("x");
        source.controls().setText("INP_B_POS_X", c.x);
        source.controls().setText("INP_B_POS_Y", c.y);
        // The list count before the duplicate is the index the copy is expected to get.
        const int copyNumber = set.list().listCount();
        source.editPanel().B_DUPLICATE_Click();
        ButtonWindow* copy = set.button(copyNumber);
        ASSERT_NE(copy, nullptr) << c.x;
        EXPECT_EQ(copy->controls().text("INP_B_POS_X"), c.copyX) << c.x;
        EXPECT_EQ(copy->controls().text("INP_B_POS_Y"), c.copyY) << c.y;
    }
}

// Each set-editor action sends exactly one command, read back as the latest entry of
// AFF_ACTION_CODE.
TEST_F(ButtonEdit, TheSetEditorSendsOneCommandPerAction) {
    for (int i = 0; i < 5; ++i)
        add("x", "B" + std::to_string(i));
    set.BUTTONS_REFRESH();
    ButtonSetEditor& e = set.editorView();
    // Byte 254 separates the fields in the FONT and VISIBLE_IF_WIN_SNAP commands.
    const char sep = static_cast<char>(254);
    dialogs.setNextColour(255);
    e.B_COLOR_Click();
    EXPECT_EQ(lastCommand(), "COLOR,255");
    dialogs.setNextFont(FontChoice{"Courier", 12.5f, true, false, false, true});
    e.B_FONT_Click();
    // Field order: the name, the FontChoice's second and third fields, the size 12.5, then the
    // fourth and fifth fields, each followed by the separator.
    EXPECT_EQ(lastCommand(), std::string("FONT,Courier") + sep + "True" + sep + "False" + sep + "12.5" + sep + "False" +
                                 sep + "True" + sep);
    // The font also reaches the buttons themselves, checked on button 2.
    EXPECT_EQ(set.button(2)->faceFont().name, "Courier");
    dialogs.setNextText("50");
    e.B_TRANSPARENT_Click();
    EXPECT_EQ(lastCommand(), "TRANSPARENT,50");
    dialogs.setNextText("ORDERS,INVOICES");
    dialogs.setNextAnswer(MsgBox::Yes);
    e.B_WIN_TITLE_Click();
    // With a Yes answer the titles follow a leading separator, and button 0's title box takes the
    // same text.
    EXPECT_EQ(lastCommand(), std::string("VISIBLE_IF_WIN_SNAP,") + sep + "ORDERS,INVOICES");
    EXPECT_EQ(set.button(0)->controls().text("INP_WIN_PRE"), "ORDERS,INVOICES");
    dialogs.setNextText(""); // an explicit empty OK clears the condition
    dialogs.setNextAnswer(MsgBox::No);
    e.B_WIN_TITLE_Click();
    EXPECT_EQ(set.button(0)->controls().text("INP_WIN_PRE"), "");
    // B_POS_H_Click(0) sends "PX,+" while B_POS_V_Click(0) sends "PY,-".
    e.B_POS_H_Click(0);
    EXPECT_EQ(lastCommand(), "PX,+");
    e.B_POS_V_Click(0);
    EXPECT_EQ(lastCommand(), "PY,-");
    set.editor().setValue("SW_VIEW_CFG", 1);
    EXPECT_EQ(lastCommand(), "VIEWCFG,TRUE");
    set.editor().setValue("SW_VIEW_NO", 0);
    EXPECT_EQ(lastCommand(), "VIEW_NO,FALSE");
    // Only entries 1 and 3 stay selected. The delete lists each number followed by "-", and the
    // three left are renumbered 0 to 2.
    for (int i : {0, 2, 4})
        set.list().setSelected(i, false);
    e.B_DELETE_Click();
    EXPECT_EQ(lastCommand(), "DEL,1-3-");
    EXPECT_EQ(set.list().items(), (std::vector<std::string>{"0,B0", "1,B2", "2,B4"}));
    // A speed value of 100 is expected to set the tag to "900" and move the gauge's top to 235.
    set.editor().get("SCRL_POS_SPEED").setValue(100);
    e.SCRL_POS_SPEED_Change();
    EXPECT_EQ(set.editor().get("SCRL_POS_SPEED").tag(), "900");
    EXPECT_EQ(set.editor().get("FR_SPEED_GAUGE").top(), 235);
}

TEST_F(ButtonEdit, TheSetEditorOpensAtItsDesignPlaceAndSize) {
    ButtonSetEditor& e = set.editorView();
    // Design values are in units of 15 per pixel: place (504, 280) and size 234 x 201.
    EXPECT_EQ(e.pos(), QPoint(7560 / 15, 4200 / 15));
    EXPECT_EQ(e.size(), QSize(3510 / 15, 3015 / 15));
}

TEST_F(ButtonEdit, ThePointerOverTheSetEditorsListPutsItOnTopAgainWhereItIs) {
    add("x");
    ButtonSetEditor& e = set.editorView();
    e.show();
    const QPoint place = e.pos();
    const QSize size = e.size();
    const auto id = static_cast<WindowId>(e.winId());
    // Cleared first, so a true flag can only come from this pointer move.
    windows.onTop.clear();
    auto* list = e.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // The event carries both the local and the global position of the same point in the list's
    // viewport.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    EXPECT_TRUE(windows.onTop[id]);
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(e.pos(), place);
    EXPECT_EQ(e.size(), size);
}

// A long entry must wrap inside the list instead of widening it or adding a horizontal scroll
// range.
TEST_F(ButtonEdit, AnEntryWiderThanTheSetEditorsListIsShownWholeOnMoreLines) {
    add("x", "Weigh and print the label");
    ButtonSetEditor& e = set.editorView();
    e.show();
    QCoreApplication::processEvents();
    auto* list = e.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    const QRect entry = list->visualItemRect(list->item(0));
    const int oneLine = list->fontMetrics().height();
    // Confirms the text really is wider than the viewport; otherwise the wrap checks below would
    // pass with nothing to wrap.
    ASSERT_GT(list->fontMetrics().horizontalAdvance(list->item(0)->text()), list->viewport()->width());
    EXPECT_LE(entry.right(), list->viewport()->width());
    EXPECT_GE(entry.height(), 2 * oneLine);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ButtonEdit, ExportsGoToTheirOwnPathAndAnEmptySetWritesAnEmptyFile) {
    writeFile("DEFAULT_BUTTONS.CFG", "kept\r\n");
    ButtonSetEditor& e = set.editorView();
    // An answer with no extension gets .BUT added. An empty set writes a file with no bytes.
    dialogs.setNextText("C:\\CorvaneProduction.CFG\\EMPTY");
    e.B_EXPORT_Click();
    EXPECT_EQ(readFile("EMPTY.BUT"), "");
    add("x", "A");
    dialogs.setNextText("C:\\CorvaneProduction.CFG\\ONE.BUT");
    e.B_EXPORT_Click();
    // The save timer runs, and the default file keeps "kept". The export starts with "000", byte
    // 251 and the button text "A".
    set.TIM_SAVE_Timer();
    EXPECT_EQ(readFile("ONE.BUT").substr(0, 5), "000" + std::string(1, static_cast<char>(251)) + "A");
    EXPECT_EQ(readFile("DEFAULT_BUTTONS.CFG"), "kept\r\n");
    e.B_EXPORT_Click(); // cancelled
    dialogs.setNextText("C:\\CorvaneProduction.CFG\\ONE.BUT");
    // Importing ONE.BUT adds its one button to the one already loaded.
    e.B_IMPORT_Click();
    EXPECT_EQ(set.loadedWindowCount(), 2);
    // The dialogs start in the instance folder on the disk, the export with the name CONFIG.BUT.
    const std::string folder = (temp.root() + "/CorvaneProduction.CFG").toStdString();
    // Four dialog calls: the two exports, the cancelled export and the import. The first offers
    // CONFIG.BUT in the instance folder; the import offers the folder alone.
    ASSERT_EQ(dialogs.calls().size(), 4u);
    EXPECT_EQ(dialogs.calls()[0].defaultText, folder + "/CONFIG.BUT");
    EXPECT_EQ(dialogs.calls()[3].defaultText, folder + "/");
}

// Every caption of a window's controls is whole and no control covers another: each text fits
// its control, and each control lies inside the window apart from the others.
void expectTidy(QWidget* parent, const char* where) {
    // Only visible direct children are checked, so nested widgets and hidden controls are ignored.
    std::vector<QWidget*> parts;
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            parts.push_back(w);
    // More than 10 controls ensures an empty or unbuilt window cannot pass trivially.
    ASSERT_GT(parts.size(), 10u) << where;
    for (QWidget* w : parts) {
        QString text;
        // Room is the full width for labels. Check boxes lose the indicator and its spacing, and
        // push buttons lose 6 pixels for the frame. Other widgets have empty text and get only the
        // geometry checks.
        int room = w->width();
        if (auto* check = qobject_cast<QCheckBox*>(w)) {
            text = check->text();
            room -= w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // "&" marks a mnemonic and is not drawn, so it is removed before measuring.
            text = button->text().remove(QLatin1Char('&'));
            room -= 6;
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        }
        // Controls without text are named by their class in failure messages.
        const QString name = text.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : text;
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text), room) << where << ": \"" << name.toStdString() << "\"";
        EXPECT_TRUE(parent->rect().contains(w->geometry())) << where << ": " << name.toStdString();
        for (QWidget* other : parts) {
            // Skips the control itself and checks each pair of controls once.
            if (other == w || other > w)
                continue;
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << where << ": " << name.toStdString() << " and " << other->metaObject()->className() << " at "
                << other->geometry().x() << "," << other->geometry().y();
        }
    }
}

// The captions a window shows (buttons, check boxes, labels), "&" marks removed; a picture
// button without caption shows its tooltip in brackets.
std::vector<std::string> captions(QWidget* parent) {
    std::vector<std::string> out;
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isHidden())
            continue;
        // QAbstractButton covers both push buttons and check boxes. An icon-only button yields its
        // tooltip in brackets, such as "[Button transparency]".
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            out.push_back(button->text().isEmpty() && !button->icon().isNull()
                              ? "[" + button->toolTip().toStdString() + "]"
                              : button->text().remove(QLatin1Char('&')).toStdString());
        else if (auto* label = qobject_cast<QLabel*>(w))
            out.push_back(label->text().toStdString());
    }
    return out;
}

TEST_F(ButtonEdit, ThePanelAndTheSetEditorShowTheirCaptionsExactly) {
    ButtonWindow& w = add("x");
    // Setting SW_EDIT and running the check timer opens the panel, as a refresh would.
    w.controls().setValue("SW_EDIT", 1);
    w.TIM_B_CHK_Timer();
    // The panel is taken as the parent of the first line edit found.
    QWidget* panel = w.findChild<QLineEdit*>()->parentWidget();
    const std::vector<std::string> shown = captions(panel);
    // Only membership is checked, so order and extra captions do not matter. Trailing spaces in a
    // caption must match exactly.
    for (const char* text : {"Button Text",
                             "String to send if this button is push    ",
                             "Button Position",
                             "Button Size",
                             "4",
                             "6",
                             "2",
                             "8",
                             "Visible only if this window is present",
                             "Window Title:",
                             "Snap to Window",
                             "Picture",
                             "Paste",
                             "Load",
                             "Clear",
                             "Color",
                             "Font",
                             "[Button transparency]",
                             "Duplicate",
                             "Delete",
                             "Control Buttons",
                             "Run"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << "edit panel: " << text;
    const std::vector<std::string> editor = captions(&set.editorView());
    for (const char* text : {"Add",
                             "Delete",
                             "View Config",
                             "View Numbers",
                             "Window Title",
                             "Import ...",
                             "Export ...",
                             "Color",
                             "[Button transparency]",
                             "Font",
                             "Save cfg",
                             "View all",
                             "Hide all",
                             "Run",
                             "User movable",
                             "Buttons Positions",
                             "H:",
                             "V:",
                             "+",
                             "-"})
        EXPECT_NE(std::find(editor.begin(), editor.end(), text), editor.end()) << "set editor: " << text;
}

TEST_F(ButtonEdit, ThePanelAndTheSetEditorShowEveryCaptionWholeWithNoControlOverAnother) {
    ButtonWindow& w = add("x");
    w.controls().setValue("SW_EDIT", 1); // the panel opens at the next refresh
    w.TIM_B_CHK_Timer();
    QLineEdit* command = nullptr;
    // The command box is the line edit showing the button's command "x". If several match, the
    // last one is used.
    for (QLineEdit* box : w.findChildren<QLineEdit*>())
        if (box->text() == "x")
            command = box;
    ASSERT_TRUE(command);
    // The panel and the set editor are each checked against the same layout rules.
    expectTidy(command->parentWidget(), "edit panel");
    expectTidy(&set.editorView(), "set editor");
}

} // namespace
