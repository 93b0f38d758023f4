#pragma once
// Reacting to a widget's events (presses, moves, keys) without a widget class of its own.
#include <QEvent>
#include <functional>

class QWidget;

namespace corvane {

// Runs fn for every event the widget receives, for as long as the widget lives; fn returns true
// to stop the event there.
void onWidgetEvents(QWidget* widget, std::function<bool(QEvent*)> fn);
// Runs fn for the widget's events of one type; with consume, the event stops there.
void onWidgetEvent(QWidget* widget, QEvent::Type type, std::function<void()> fn, bool consume = false);

} // namespace corvane
