/*
 * Checks the model controls of a ControlSet and the binding of Qt widgets to them. A control's
 * handler runs only on a real change of value. Option buttons of one array exclude each other.
 * List selection follows removals. bindWidget mirrors text, check state and list items both ways
 * and forwards focus, double-click, key and drop-down events. Either side may be destroyed first.
 */
#include "platform/controls/ControlBinder.h"
#include "platform/controls/ControlSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

using namespace corvane;
using K = Control::Kind;

TEST(Control, CodeWritesRunTheHandlerOnlyWhenTheValueChanges) {
    struct Case {
        K kind;
        bool viaText;
        int runsForSameThenNew;
    };
    // Writing "" to a fresh control is expected to be no change and "new" a change, so one run; a
    // Button runs nothing on code writes.
    const Case cases[] = {{K::TextBox, true, 1},
                          {K::Label, true, 1},
                          {K::ComboBox, true, 1},
                          {K::CheckBox, false, 1},
                          {K::Button, true, 0}};
    for (const Case& c : cases) {
        ControlSet set;
        Control& ctl = set.add("X", c.kind);
        int runs = 0;
        ctl.setHandler([&] { ++runs; });
        if (c.viaText) {
            ctl.setText("");
            ctl.setText("new");
        } else {
            ctl.setValue(0);
            ctl.setValue(1);
        }
        EXPECT_EQ(runs, c.runsForSameThenNew) << static_cast<int>(c.kind);
    }
}

TEST(Control, OptionButtonsOfOneArrayAreExclusiveAndClickOnlyWhenSelected) {
    ControlSet set;
    Control& a = set.add("SW", K::OptionButton, 0);
    Control& b = set.add("SW", K::OptionButton, 1);
    int clicksA = 0, clicksB = 0;
    a.setHandler([&] { ++clicksA; });
    b.setHandler([&] { ++clicksB; });
    // Selecting b clears a without clicking a again, so each button counts exactly one click.
    a.setValue(Control::True);
    b.setValue(Control::True);
    EXPECT_EQ(a.value(), Control::False);
    EXPECT_EQ(b.value(), Control::True);
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 1);
    // Both buttons share the name "SW" at indexes 0 and 1, so the array holds two.
    EXPECT_EQ(set.array("SW").size(), 2u);
}

TEST(Control, ListIndexFollowsRemovalsAndSelectsComboText) {
    ControlSet set;
    Control& list = set.add("L", K::ComboBox);
    for (const char* s : {"a", "b", "c"})
        list.addItem(s);
    list.setListIndex(2);
    EXPECT_EQ(list.text(), "c");
    // Removing item 0 moves the selected "c" from index 2 to 1; removing that item then leaves
    // nothing selected (-1).
    list.removeItem(0);
    EXPECT_EQ(list.listIndex(), 1);
    list.removeItem(1);
    EXPECT_EQ(list.listIndex(), -1);
    // An index past the end yields an empty item, not a failure.
    EXPECT_EQ(list.item(5), "");
}

TEST(ControlBinder, WidgetAndModelFollowEachOtherBothWays) {
    ControlSet set;
    Control& text = set.add("INP", K::TextBox);
    Control& box = set.add("SW", K::CheckBox);
    Control& list = set.add("LST", K::ListBox);
    int changes = 0;
    text.setHandler([&] { ++changes; });
    QLineEdit edit;
    QCheckBox check;
    QListView view;
    bindWidget(text, &edit);
    bindWidget(box, &check);
    bindWidget(list, &view);

    // The control holds single-byte codes and the widget Unicode; the binding converts in each
    // direction.
    text.setText("caf\xE9");
    EXPECT_EQ(edit.text(), QString::fromUtf8("café"));
    edit.setText(QString::fromUtf8("€5"));
    EXPECT_EQ(text.text(), "\x80"
                           "5");
    // One run for the code write and one for the typed edit: the handler fires whichever side
    // changed.
    EXPECT_EQ(changes, 2);

    // Value 2 stands for the partly checked state.
    box.setValue(2);
    EXPECT_EQ(check.checkState(), Qt::PartiallyChecked);
    check.setCheckState(Qt::Checked);
    EXPECT_EQ(box.value(), 1);

    list.addItem("one");
    list.addItem("two");
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.model()->index(1, 0).data().toString(), "two");
    EXPECT_EQ(edit.objectName(), "INP");
}

// A change handler that rewrites the control being typed in (a password box emptying itself,
// a port box keeping only its number) shows its result in the widget the user typed into.
TEST(ControlBinder, WhatTheHandlerWritesShowsInTheWidgetTypedIn) {
    ControlSet set;
    Control& box = set.add("INP", K::TextBox);
    Control& other = set.add("AFF", K::Label);
    box.setHandler([&] {
        other.setText("seen " + box.text());
        if (box.text() == "WORD")
            box.setText("");
        else if (box.text().starts_with("7 ("))
            box.setText("7");
    });
    QLineEdit edit;
    QLineEdit second;
    bindWidget(box, &edit);
    bindWidget(box, &second);

    edit.setText("WOR");
    EXPECT_EQ(edit.text(), "WOR");
    EXPECT_EQ(second.text(), "WOR");
    // The handler blanks the box, which changes its value and runs the handler again; that inner
    // run writes "seen " over "seen WORD".
    edit.setText("WORD");
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(second.text(), "");
    EXPECT_EQ(other.text(), "seen ");

    edit.setText("7 (/dev/ttyS6)");
    // The rewrite to "7" reaches the widget being typed into, not only the other bound one.
    EXPECT_EQ(edit.text(), "7");
    // The next user change is again kept from echoing back to its own widget only.
    edit.setText("71");
    EXPECT_EQ(box.text(), "71");
    EXPECT_EQ(second.text(), "71");
}

TEST(ControlBinder, EitherTheWidgetOrTheControlMayGoFirst) {
    auto widgetFirst = std::make_unique<ControlSet>();
    auto edit = std::make_unique<QLineEdit>();
    bindWidget(widgetFirst->add("A", K::TextBox), edit.get());
    // The widget dies first; the later write to the control must find no dangling widget.
    edit.reset();
    widgetFirst->setText("A", "still works");

    auto controlFirst = std::make_unique<ControlSet>();
    QListView view;
    bindWidget(controlFirst->add("L", K::ListBox), &view);
    controlFirst->get("L").addItem("x");
    controlFirst.reset();
    // Destroying the set empties the list model the view still shows.
    EXPECT_EQ(view.model()->rowCount(), 0);
    auto edit2 = std::make_unique<QLineEdit>();
    {
        ControlSet gone;
        bindWidget(gone.add("B", K::TextBox), edit2.get());
    }
    edit2.reset(); // must not touch the destroyed control
}

TEST(ControlBinder, ForwardsFocusDoubleClickAndKeysToTheControl) {
    ControlSet set;
    Control& text = set.add("INP", K::TextBox);
    QLineEdit edit;
    bindWidget(text, &edit);
    std::vector<std::string> events;
    text.setEventHandler(Control::Event::LostFocus, [&] { events.push_back("lost"); });
    text.setEventHandler(Control::Event::DblClick, [&] { events.push_back("dbl"); });
    // Digits pass, letters become "0", Enter is swallowed.
    text.setKeyPressHandler([&](int k) { return k == 13 ? 0 : (k >= '0' && k <= '9') ? k : '0'; });

    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&edit, &out);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&edit, &dbl);
    EXPECT_EQ(events, (std::vector<std::string>{"lost", "dbl"}));

    struct Case {
        Qt::Key key;
        const char* text;
    };
    // Through the handler, 4 stays '4', 'a' becomes '0', Return (13) is swallowed and 2 stays '2',
    // giving "402".
    const Case keys[] = {{Qt::Key_4, "4"}, {Qt::Key_A, "a"}, {Qt::Key_Return, "\r"}, {Qt::Key_2, "2"}};
    for (const Case& c : keys) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromLatin1(c.text));
        QCoreApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(text.text(), "402");
}

TEST(ControlBinder, DropDownFiresForTheListButtonNotForTheTextBox) {
    ControlSet set;
    Control& port = set.add("INP_COMMPORT", K::ComboBox);
    QComboBox combo;
    combo.setEditable(true);
    bindWidget(port, &combo);
    int drops = 0;
    port.setEventHandler(Control::Event::DropDown, [&] { ++drops; });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The line edit inside an editable combo is its text box, so a press there is no drop-down.
    QCoreApplication::sendEvent(combo.lineEdit(), &press);
    EXPECT_EQ(drops, 0);
    QCoreApplication::sendEvent(&combo, &press);
    EXPECT_EQ(drops, 1);
}
