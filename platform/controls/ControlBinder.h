#pragma once
// Binds a widget to its control model both ways: the model's changes show in the widget, the
// user's edits go to the model (and run the control's handler). Supported widgets: QLineEdit,
// QTextEdit, QLabel, QCheckBox, QRadioButton, QComboBox, QListView (with its own model),
// QAbstractButton, QGroupBox, QFrame; every widget follows Visible, Enabled, colours and tool tip.
class QWidget;

namespace corvane {
class Control;

void bindWidget(Control& control, QWidget* widget);

} // namespace corvane
