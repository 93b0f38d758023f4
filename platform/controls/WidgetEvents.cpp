/*
 * Hooks callbacks onto a widget through a small event filter object parented to the widget, so the
 * filter and its callback are destroyed with the widget.
 */
#include "platform/controls/WidgetEvents.h"

#include <QWidget>

namespace corvane {

namespace {
class EventRunner : public QObject {
public:
    EventRunner(QWidget* w, std::function<bool(QEvent*)> fn) : QObject(w), m_fn(std::move(fn)) {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override { return m_fn(e); }

private:
    std::function<bool(QEvent*)> m_fn;
};
} // namespace

void onWidgetEvents(QWidget* widget, std::function<bool(QEvent*)> fn) {
    if (widget)
        new EventRunner(widget, std::move(fn)); // owned by the widget
}

void onWidgetEvent(QWidget* widget, QEvent::Type type, std::function<void()> fn, bool consume) {
    onWidgetEvents(widget, [type, fn = std::move(fn), consume](QEvent* e) {
        // Other event types return false and go on to the widget and to any other filters.
        if (e->type() != type)
            return false;
        fn();
        return consume;
    });
}

} // namespace corvane
