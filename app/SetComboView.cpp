#include "app/SetComboView.h"

#include "config/ConfigSets.h"
#include "platform/Ansi.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

namespace corvane {

namespace {

// The set combo's list shows each item's description; the item keeps its padding, chr(254)
// and key, which the switch reads.
class SetItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override {
        return ansiToQString(ConfigSets::itemDescription(qStringToAnsi(value.toString())));
    }
};

// The set list opens with the set in use highlighted: the one the box named when it was pressed
// (its drop-down empties the box and fills the list anew, and Qt would highlight the first set,
// or the one chosen before the last switch).
class SetInUseHighlight : public QObject {
public:
    explicit SetInUseHighlight(QComboBox& combo) : QObject(&combo), m_combo(combo) {
        combo.installEventFilter(this);
        combo.view()->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_combo && event->type() == QEvent::MouseButtonPress)
            m_inUse = descriptionOf(m_combo.currentText());
        else if (watched == m_combo.view()->window() && event->type() == QEvent::Show)
            highlight();
        return false;
    }

private:
    static QString descriptionOf(const QString& text) {
        return ansiToQString(ConfigSets::itemDescription(qStringToAnsi(text)));
    }
    void highlight() {
        if (m_inUse.isEmpty())
            return;
        for (int row = 0; row < m_combo.count(); ++row)
            if (descriptionOf(m_combo.itemText(row)) == m_inUse) {
                const QModelIndex index = m_combo.model()->index(row, m_combo.modelColumn(), m_combo.rootModelIndex());
                m_combo.view()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                m_combo.view()->scrollTo(index);
                return;
            }
    }
    QComboBox& m_combo;
    QString m_inUse;
};

} // namespace

void dressSetCombo(QComboBox& sets) {
    sets.view()->setItemDelegate(new SetItemDelegate(sets.view()));
    new SetInUseHighlight(sets);
}

} // namespace corvane
