/*
 * Turns a control kind into a new, unbound Qt widget owned by the given parent, with the look
 * options applied per kind; only TextBox, Label and Picture read the look.
 */
#include "platform/controls/ControlWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace corvane {

QComboBox* makeComboBox(QWidget* parent) {
    auto* cb = new QComboBox(parent);
    // setEditable has to come first: it creates the line edit and Qt's default inline completer,
    // which the next line removes.
    cb->setEditable(true);
    cb->setCompleter(nullptr);
    cb->setInsertPolicy(QComboBox::NoInsert);
    return cb;
}

QWidget* makeControlWidget(Control::Kind kind, QWidget* parent, const ControlWidgetLook& look) {
    using K = Control::Kind;
    switch (kind) {
    case K::TextBox:
        if (look.multiLine) {
            auto* edit = new QPlainTextEdit(parent);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            return edit;
        }
        return new QLineEdit(parent);
    case K::Label: {
        auto* label = new QLabel(parent);
        if (look.wrapCaptions) {
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        return label;
    }
    case K::CheckBox:
        return new QCheckBox(parent);
    case K::OptionButton: {
        auto* rb = new QRadioButton(parent);
        rb->setAutoExclusive(false); // the model keeps each option group exclusive
        return rb;
    }
    case K::ComboBox:
        return makeComboBox(parent);
    case K::ListBox: {
        auto* list = new QListView(parent);
        // In-place editing is off, so the list's items change only through its model.
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return list;
    }
    case K::Button:
        return new QPushButton(parent);
    case K::Frame:
        return new QGroupBox(parent);
    case K::Picture: {
        auto* label = new QLabel(parent);
        if (look.centrePictures)
            label->setAlignment(Qt::AlignCenter);
        return label;
    }
    case K::Shape:
        return new QFrame(parent);
    case K::Timer:
        return nullptr;
    }
    // Reached only for a value outside the listed kinds, which gets no widget, like a timer.
    return nullptr;
}

} // namespace corvane
