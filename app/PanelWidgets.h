#pragma once
// Helpers of the main window's panels: put a control's widget into its panel at the control's
// place, and run a function on a widget's event (clicks on pictures, double clicks on lists).
#include <QEvent>
#include <functional>
#include <string>

class QWidget;

namespace corvane {

class ControlSet;
class FMain;

// Reparents the widget of control name(index) into the parent widget, at the control's place
// (twips); shown when the control is visible. The widget, or null when the control has none.
QWidget* placeInPanel(FMain& window, const ControlSet& controls, const std::string& name, int index, QWidget* parent);

// Runs fn at each event of the type on the widget (the event goes on as usual).
void onWidgetEvent(QWidget* widget, QEvent::Type type, std::function<void()> fn);

} // namespace corvane
