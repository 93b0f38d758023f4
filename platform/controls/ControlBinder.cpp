/*
 * Binds a Qt widget to a Control model so each side follows the other. bindWidget registers an
 * observer that pushes each changed property into the widget through the show* helpers, shows the
 * model's current state once, and attaches a ControlEvents filter for focus, double-click,
 * drop-down and key events. Widget signals are connected to the userSet* methods with the
 * observer's own id, so the model does not echo a user's change back to the widget it came from.
 * Because either object may be destroyed first, the widget is held through a QPointer, while the
 * model's lifetime token is checked as a weak_ptr before the control is touched. List views read
 * their rows live through AnsiListModel instead of from a copy.
 */
#include "platform/controls/ControlBinder.h"

#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/controls/Control.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace corvane {

QColor resolveColour(uint32_t bgr) {
    // Values whose top byte is 0x80 are looked up by their low byte in the application palette,
    // falling back to Window for unlisted bytes; for example, 0x8000000F gives Button. All other
    // values are treated as BGR.
    if ((bgr & 0xFF000000u) == 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (bgr & 0xFF) {
        case 0x05:
            return pal.color(QPalette::Base);
        case 0x08:
            return pal.color(QPalette::Text);
        case 0x0F:
            return pal.color(QPalette::Button);
        case 0x12:
            return pal.color(QPalette::ButtonText);
        default:
            return pal.color(QPalette::Window);
        }
    }
    return qColorFromBgr(bgr);
}

namespace {

// A list box's rows straight from its control, converted only when shown.
class AnsiListModel : public QAbstractListModel {
public:
    AnsiListModel(Control& c, QObject* parent) : QAbstractListModel(parent), m_control(c), m_alive(c.lifetime()) {}
    int rowCount(const QModelIndex& parent) const override {
        // After the control is destroyed, the model reports no rows, so the view never reads
        // through the dangling reference.
        return parent.isValid() || m_alive.expired() ? 0 : m_control.listCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && !m_alive.expired() && index.row() < m_control.listCount())
            return ansiToQString(m_control.item(index.row()));
        return {};
    }
    void reset() {
        // Rows carry no change signals of their own, so each List change makes the view re-read
        // every row.
        beginResetModel();
        endResetModel();
    }

private:
    Control& m_control;
    std::weak_ptr<void> m_alive;
};

void applyColours(Control& c, QWidget* w) {
    QPalette pal = w->palette();
    const QColor back = resolveColour(c.backColor());
    const QColor fore = resolveColour(c.foreColor());
    // A single back colour fills the base, window and button roles, and a single fore colour fills
    // the three text roles, so the colours apply whatever roles the widget's style paints with.
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Button, back);
    pal.setColor(QPalette::Text, fore);
    pal.setColor(QPalette::WindowText, fore);
    pal.setColor(QPalette::ButtonText, fore);
    w->setPalette(pal);
    // Labels and frames fill their own background only for explicit colours; with a palette colour
    // they stay transparent over their parent.
    if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QFrame*>(w))
        w->setAutoFillBackground((c.backColor() & 0xFF000000u) != 0x80000000u);
}

void showText(Control& c, QWidget* w) {
    const QString t = ansiToQString(c.text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Setting the text only when it differs keeps the user's cursor and avoids emitting
        // textChanged back into the model.
        if (e->text() != t)
            e->setText(t);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        // A multi-line box holds its lines ended by CR LF, as the runtime's does; the widget
        // shows them with its own line ends and keeps the model's text as it is.
        QString shown = t;
        // A model text of "a\r\nb" is shown as "a\nb"; a lone CR also becomes a line break.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (pe->toPlainText() != shown) {
            // Blocking the signal stops textChanged from writing the converted text back, since
            // the write-back would turn each LF into CR LF.
            const QSignalBlocker block(pe);
            pe->setPlainText(shown);
        }
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (cb->isEditable()) {
            if (cb->currentText() != t)
                cb->setEditText(t);
        } else {
            // A non-editable combo selects by matching text; findText returns -1 when nothing
            // matches, which clears the selection.
            cb->setCurrentIndex(cb->findText(t));
        }
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(t);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(t);
    }
}

void showValue(Control& c, QWidget* w) {
    if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        // Tri-state mode turns on the first time the model holds 2 and then stays on.
        cb->setTristate(c.value() == 2 || cb->isTristate());
        const Qt::CheckState s = c.value() == 1 ? Qt::Checked : c.value() == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
        if (cb->checkState() != s)
            cb->setCheckState(s);
    } else if (auto* rb = qobject_cast<QRadioButton*>(w)) {
        // Any non-zero value checks the radio button, so both -1 and 1 show as checked.
        if (rb->isChecked() != (c.value() != 0))
            rb->setChecked(c.value() != 0);
    }
}

void showList(Control& c, QWidget* w, AnsiListModel* model) {
    if (model)
        model->reset();
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (const auto& s : c.items())
            items << ansiToQString(s);
        // Clearing and refilling would otherwise emit currentTextChanged and send an empty or
        // first-item text into the model as a user change.
        const QSignalBlocker block(cb);
        const QString text = cb->currentText();
        cb->clear();
        cb->addItems(items);
        if (cb->isEditable())
            cb->setEditText(ansiToQString(c.text()));
        else
            cb->setCurrentIndex(c.listIndex());
    }
}

void showListIndex(Control& c, QWidget* w) {
    if (auto* lv = qobject_cast<QListView*>(w)) {
        if (!lv->model())
            return;
        const QModelIndex idx = lv->model()->index(c.listIndex(), 0);
        if (lv->currentIndex() != idx) {
            // Blocking the selection model keeps currentChanged from feeding the index back
            // through userSetListIndex and running the handler a second time.
            const QSignalBlocker block(lv->selectionModel());
            lv->setCurrentIndex(idx);
        }
        // A ListIndex of -1 gives an invalid index, which clears the current row and skips
        // scrolling.
        if (idx.isValid())
            lv->scrollTo(idx);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        const QSignalBlocker block(cb);
        if (!cb->isEditable())
            cb->setCurrentIndex(c.listIndex());
    }
}

// Forwards the widget's focus, double-click, drop-down and key events to its control.
class ControlEvents : public QObject {
public:
    // Parenting the filter to the widget makes the widget own and delete it. An editable combo's
    // line edit receives focus and keys itself, so it gets the filter too.
    ControlEvents(Control& c, QWidget* w) : QObject(w), m_control(c), m_alive(c.lifetime()), m_widget(w) {
        w->installEventFilter(this);
        if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit())
            cb->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Once the control has gone, every event passes through untouched.
        if (m_alive.expired())
            return false;
        switch (e->type()) {
        case QEvent::FocusOut:
            m_control.fire(Control::Event::LostFocus);
            break;
        case QEvent::FocusIn:
            m_control.fire(Control::Event::GotFocus);
            break;
        case QEvent::MouseButtonDblClick:
            m_control.fire(Control::Event::DblClick);
            break;
        case QEvent::MouseButtonPress:
            // A press on the combo box itself opens its list; a press in its text box does not.
            if (watched == m_widget && qobject_cast<QComboBox*>(m_widget))
                m_control.fire(Control::Event::DropDown);
            break;
        case QEvent::KeyPress:
            return keyPress(static_cast<QKeyEvent*>(e));
        default:
            break;
        }
        return false;
    }

private:
    bool keyPress(QKeyEvent* k) {
        if (!m_control.hasKeyPressHandler())
            return false;
        // Only Enter, Backspace, Escape and plain single characters map to an ANSI code;
        // everything else, including Ctrl or Alt chords, keeps its normal Qt handling.
        int code = -1;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            code = 13;
        else if (k->key() == Qt::Key_Backspace)
            code = 8;
        else if (k->key() == Qt::Key_Escape)
            code = 27;
        else if (k->text().size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const std::string a = qStringToAnsi(k->text());
            code = static_cast<unsigned char>(a[0]);
        }
        if (code < 0)
            return false;
        const int result = m_control.keyPress(code);
        // An unchanged code lets the widget type the key itself. A code of 0 swallows the key. Any
        // other code is inserted into the line edit in place of the typed key, for example 'A'
        // when the handler returns 65 for 'a'. Widgets without a line edit just drop the key.
        if (result == code)
            return false;
        if (result != 0) {
            QLineEdit* edit = qobject_cast<QLineEdit*>(m_widget);
            if (auto* cb = qobject_cast<QComboBox*>(m_widget))
                edit = cb->lineEdit();
            if (edit)
                edit->insert(ansiToQString(std::string(1, static_cast<char>(result))));
        }
        return true; // swallowed, or replaced by the handler's character
    }

    Control& m_control;
    std::weak_ptr<void> m_alive;
    QWidget* m_widget;
};

} // namespace

void bindWidget(Control& control, QWidget* widget) {
    Control* c = &control;
    QPointer<QWidget> w(widget);
    widget->setObjectName(QString::fromStdString(control.name()));
    // Members of a control array carry their index as a dynamic property alongside the shared
    // object name.
    if (control.index() >= 0)
        widget->setProperty("controlIndex", control.index());

    AnsiListModel* model = nullptr;
    if (auto* lv = qobject_cast<QListView*>(widget)) {
        model = new AnsiListModel(control, lv);
        lv->setModel(model);
    }

    // The observer is stored in the control, so the raw control pointer is valid whenever it runs;
    // only the widget can be gone, which the QPointer check covers.
    const int id = control.addObserver([c, w, model](Control::Property p) {
        if (!w)
            return;
        switch (p) {
        case Control::Property::Text:
            showText(*c, w);
            break;
        case Control::Property::Value:
            showValue(*c, w);
            break;
        case Control::Property::Visible:
            w->setVisible(c->visible());
            break;
        case Control::Property::Enabled:
            w->setEnabled(c->enabled());
            break;
        case Control::Property::BackColor:
        case Control::Property::ForeColor:
            applyColours(*c, w);
            break;
        case Control::Property::ToolTip:
            w->setToolTip(ansiToQString(c->shownToolTip()));
            break;
        case Control::Property::List:
            showList(*c, w, model);
            break;
        case Control::Property::ListIndex:
            showListIndex(*c, w);
            break;
        case Control::Property::Geometry:
            // Sizes are in twips and are divided by 15 to give pixels, so a 1500 by 450 control
            // becomes 100 by 30. A zero size leaves the layout's geometry in place.
            if (c->width() > 0 && c->height() > 0)
                w->setGeometry(c->left() / 15, c->top() / 15, c->width() / 15, c->height() / 15);
            break;
        default:
            break;
        }
    });
    // Either side may go first: a widget outliving its control leaves nothing to unhook.
    QObject::connect(widget, &QObject::destroyed, widget, [c, id, alive = control.lifetime()] {
        if (!alive.expired())
            c->removeObserver(id);
    });

    // Show the model's current state.
    showText(control, widget);
    showValue(control, widget);
    showList(control, widget, model);
    showListIndex(control, widget);
    widget->setToolTip(ansiToQString(control.shownToolTip()));
    widget->setEnabled(control.enabled());
    // The two default background values are skipped so the widget keeps its style's own palette.
    if (control.backColor() != 0x8000000F && control.backColor() != 0x80000005)
        applyColours(control, widget);
    if (control.width() > 0 && control.height() > 0)
        widget->setGeometry(control.left() / 15, control.top() / 15, control.width() / 15, control.height() / 15);
    // Visibility is left to the window that lays the widget out (a hidden design control stays hidden).
    if (!control.visible())
        widget->setVisible(false);

    new ControlEvents(control, widget); // owned by the widget

    // The user's changes.
    if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        // Each user change passes this binder's observer id, so the model runs the handler without
        // rewriting this widget.
        QObject::connect(e, &QLineEdit::textChanged, e,
                         [c, id](const QString& t) { c->userSetText(qStringToAnsi(t), id); });
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(widget)) {
        // The user's line breaks become CR LF.
        QObject::connect(pe, &QPlainTextEdit::textChanged, pe, [c, id, pe] {
            c->userSetText(qStringToAnsi(pe->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))), id);
        });
    } else if (auto* cbx = qobject_cast<QCheckBox*>(widget)) {
        QObject::connect(cbx, &QCheckBox::stateChanged, cbx, [c, id](int s) {
            c->userSetValue(s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0, id);
        });
    } else if (auto* rb = qobject_cast<QRadioButton*>(widget)) {
        // Turning a button off also reports False; by then its group has usually cleared it in the
        // model, so the value is unchanged and nothing more happens.
        QObject::connect(rb, &QRadioButton::toggled, rb,
                         [c, id](bool on) { c->userSetValue(on ? Control::True : Control::False, id); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                         [c, id](const QString& t) { c->userSetText(qStringToAnsi(t), id); });
        // Typing or selecting changes the combo's text through currentTextChanged, while activated
        // fires only when the user picks an entry, which updates ListIndex and runs Click.
        QObject::connect(combo, &QComboBox::activated, combo, [c, id](int i) { c->userSetListIndex(i, id); });
    } else if (auto* lv = qobject_cast<QListView*>(widget)) {
        // Moving the current row reports its index; losing the current row reports -1.
        QObject::connect(lv->selectionModel(), &QItemSelectionModel::currentChanged, lv,
                         [c, id](const QModelIndex& cur) { c->userSetListIndex(cur.isValid() ? cur.row() : -1, id); });
    }
}

} // namespace corvane
