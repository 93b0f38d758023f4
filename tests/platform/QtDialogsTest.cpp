// The runtime's file, colour and font dialogs: each opens above the program's always-on-top
// windows (so the window it was opened from cannot cover it), and Cancel gives nothing.
#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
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

// Runs open (which shows a modal dialog) and closes the dialog once shown, after check has looked at it.
void whileShown(const std::function<void()>& open, const std::function<void(QWidget&)>& check) {
    std::function<void()> close = [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(10, close);
            return;
        }
        check(*dialog);
        dialog->close();
    };
    QTimer::singleShot(0, close);
    open();
}

// On a small screen (this one is 800 x 600) a long question wraps: the box lies whole on the
// screen, its OK and Cancel inside it, and the question shows all its lines. A short question
// keeps its one line.
TEST(QtDialogs, LongQuestionsWrapAndTheBoxStaysOnTheScreen) {
    QtDialogs dialogs;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LE(area.width(), 1024);
    struct Case {
        const char* name;
        std::string prompt;
        bool masked;
        bool wraps;
    } cases[] = {
        {"ASCII to remove",
         "Computers use ASCII code to represent letters and numbers.  For instance the capital letter A is "
         "represented by 65. The capital letter B is 66 ...  Enter the ASCII number to REMOVE (0 to 255):",
         false, true},
        {"configuration password",
         "To access the configuration you have to enter a password. By default thi password is "
         "ZQX.MOVRANTELLISEN.KPT but with this field you can change it to what you want:\"",
         true, true},
        {"exit password",
         "To close this software you have to enter a password. By default this password is QOX but with this "
         "field you can change it to what you want:",
         true, true},
        {"short", "New Configuration name ?", false, false},
    };
    for (const Case& c : cases) {
        whileShown([&] { dialogs.inputBox(c.prompt, "Password", "", 0, 0, c.masked); },
                   [&](QWidget& dialog) {
                       EXPECT_TRUE(area.contains(dialog.geometry())) << c.name << ": " << dialog.width() << " px wide";
                       for (auto* button : dialog.findChildren<QPushButton*>()) {
                           if (!button->isVisible())
                               continue;
                           EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint()), button->size())))
                               << c.name << ": " << button->text().toStdString();
                       }
                       auto* label = dialog.findChild<QLabel*>();
                       ASSERT_NE(label, nullptr);
                       const int lines = label->height() / label->fontMetrics().lineSpacing();
                       EXPECT_EQ(label->wordWrap(), c.wraps) << c.name;
                       if (c.wraps)
                           EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.name;
                       else
                           EXPECT_EQ(lines, 1) << c.name;
                   });
    }
}

// A message holding a path (the debugger dump's) keeps the path on one line where the screen
// allows: broken, it would read "C:" on a line of its own.
TEST(QtDialogs, AMessageKeepsAPathOnOneLine) {
    QtDialogs dialogs;
    const std::string path = "C:\\CorvaneProduction.CFG_Shop_Line2\\CorvanePDebug_05-03-2024_140709.txt";
    whileShown([&] { dialogs.messageBox("Debugger data saved to:\r\n" + path, 0, "Debugger saved"); },
               [&](QWidget& dialog) {
                   QLabel* text = nullptr;
                   for (auto* label : dialog.findChildren<QLabel*>())
                       if (label->text().contains(QStringLiteral("saved to")))
                           text = label;
                   ASSERT_NE(text, nullptr);
                   EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(QString::fromStdString(path)));
                   EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog.geometry()));
               });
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
