// The runtime's file, colour and font dialogs: each opens above the program's always-on-top
// windows (so the window it was opened from cannot cover it), and Cancel gives nothing.
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Runs open (which shows a modal dialog), notes whether the dialog stays on top and cancels it.
bool opensOnTopAndCancels(const std::function<bool()>& open) {
    bool onTop = false;
    bool seen = false;
    std::function<void()> cancel = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, cancel);
            return;
        }
        seen = true;
        onTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        dialog->reject();
    };
    QTimer::singleShot(0, cancel);
    const bool cancelled = open();
    return seen && onTop && cancelled;
}

TEST(QtDialogs, FileColourAndFontDialogsOpenOnTopAndCancelGivesNothing) {
    QtDialogs dialogs;
    struct Case {
        const char* name;
        std::function<bool()> open; // true when the dialog answered "cancelled"
    } cases[] = {
        {"file open", [&] { return dialogs.fileOpen("", "Pictures (*.BMP)", "").empty(); }},
        {"file save", [&] { return dialogs.fileSave("", "*.BUT", "").empty(); }},
        {"colour", [&] { return !dialogs.colour(0x00FF00).has_value(); }},
        {"font", [&] { return !dialogs.font(FontChoice{}).has_value(); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(opensOnTopAndCancels(c.open)) << c.name;
}

// An input box opens wide enough for its whole title (a window manager cuts a title that does not
// fit, "Enter ... name").
TEST(QtDialogs, InputBoxesAreWideEnoughForTheirTitles) {
    QtDialogs dialogs;
    const std::string title = "Enter the new configuration file name";
    struct Case {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"input box", [&] { dialogs.inputBox("New Configuration name ?", title, "", 0, 0, false); }},
        {"input box or cancel", [&] { dialogs.inputBoxOrCancel("New Configuration name ?", title, ""); }},
    };
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(QString::fromStdString(title));
    for (const Case& c : cases) {
        int width = 0;
        std::function<void()> close = [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible()) {
                QTimer::singleShot(10, close);
                return;
            }
            width = dialog->width();
            dialog->close();
        };
        QTimer::singleShot(0, close);
        c.open();
        EXPECT_GE(width, titleWidth + 100) << c.name;
    }
}

// A message (the skin-save message among them) or any other dialog ends with the keyboard focus
// where it was before, so the user types on without a click.
TEST(QtDialogs, TheFocusGoesBackWhereItWasWhenADialogCloses) {
    QtDialogs dialogs;
    struct Case {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"message", [&] { dialogs.messageBox("Skin saved", 0, "Skin"); }},
        {"input", [&] { dialogs.inputBox("Name", "Input", "", 0, 0, false); }},
        {"colour", [&] { dialogs.colour(0x00FF00); }},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        second->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), second) << c.name;
        std::function<void()> close = [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) {
                QTimer::singleShot(10, close);
                return;
            }
            dialog->close();
        };
        QTimer::singleShot(0, close);
        c.open();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), second) << c.name;
    }
}

} // namespace
