// The mark that a dialog of the program is open or being built: set before the first dialog of a
// handler, kept between its dialogs (a yield of the handler between them included), and gone only
// once the event loop waits again at the level where the handler ran.
#include "platform/qt/DialogMark.h"
#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Closes the modal dialog in front as soon as there is one, noting the mark meanwhile.
void closeNextDialog(bool& markSeen) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        QTimer::singleShot(5, [&markSeen] { closeNextDialog(markSeen); });
        return;
    }
    markSeen = DialogMark::on();
    dialog->reject();
}

// Runs the handler from the event loop, as a click's handler runs, and the loop on until it waits
// with the handler returned.
void fromTheLoop(const std::function<void()>& handler) {
    QEventLoop loop;
    QTimer::singleShot(0, [&] {
        handler();
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

TEST(DialogMark, TwoQuestionsOfOneHandlerAreOneSpanOfTheMark) {
    QtDialogs dialogs;
    const std::uint64_t before = DialogMark::clearings();
    bool markInFirst = false, markInSecond = false, markBetween = false, markAfterYield = false;
    fromTheLoop([&] {
        QTimer::singleShot(0, [&] { closeNextDialog(markInFirst); });
        dialogs.inputBox("First question", "Password", "", 0, 0, true);
        markBetween = DialogMark::on();
        // A yield between the questions runs the loop without waiting: the mark stays.
        QCoreApplication::processEvents();
        markAfterYield = DialogMark::on();
        QTimer::singleShot(0, [&] { closeNextDialog(markInSecond); });
        dialogs.inputBox("Second question", "Password", "", 0, 0, true);
    });
    EXPECT_TRUE(markInFirst);
    EXPECT_TRUE(markBetween);
    EXPECT_TRUE(markAfterYield);
    EXPECT_TRUE(markInSecond);
    EXPECT_FALSE(DialogMark::on());
    EXPECT_EQ(DialogMark::clearings(), before + 1) << "the two questions are one span";
}

TEST(DialogMark, EveryKindOfDialogSetsTheMark) {
    QtDialogs dialogs;
    struct Case {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"message box", [&] { dialogs.messageBox("Text", MsgBox::OkOnly, "Title"); }},
        {"input box", [&] { dialogs.inputBox("Prompt", "Title", "", 0, 0, false); }},
        {"input box with Cancel", [&] { dialogs.inputBoxOrCancel("Prompt", "Title", ""); }},
        {"file dialog", [&] { dialogs.fileOpen("Open", "All files|*.*", ""); }},
        {"colour dialog", [&] { dialogs.colour(0); }},
        {"font dialog", [&] { dialogs.font(FontChoice{}); }},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = DialogMark::clearings();
        bool seen = false;
        fromTheLoop([&] {
            QTimer::singleShot(0, [&] { closeNextDialog(seen); });
            c.open();
        });
        EXPECT_TRUE(seen) << c.name;
        EXPECT_FALSE(DialogMark::on()) << c.name;
        EXPECT_EQ(DialogMark::clearings(), before + 1) << c.name;
    }
}

TEST(DialogMark, TheMarkIsOnFromBeforeADialogIsBuilt) {
    const std::uint64_t before = DialogMark::clearings();
    bool whileBuilding = false;
    fromTheLoop([&] {
        const DialogMark::Open building;
        whileBuilding = DialogMark::on();
    });
    EXPECT_TRUE(whileBuilding);
    EXPECT_FALSE(DialogMark::on());
    EXPECT_EQ(DialogMark::clearings(), before + 1);
}

} // namespace
