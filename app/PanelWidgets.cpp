#include "app/PanelWidgets.h"

#include "app/FMain.h"
#include "platform/ControlSet.h"

#include <QWidget>

namespace corvane {

namespace {
constexpr int kTwipsPerPixel = 15;

class EventRunner : public QObject {
public:
    EventRunner(QWidget* w, QEvent::Type type, std::function<void()> fn) : QObject(w), m_type(type), m_fn(std::move(fn)) {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == m_type)
            m_fn();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_fn;
};
} // namespace

QWidget* placeInPanel(FMain& window, const ControlSet& controls, const std::string& name, int index, QWidget* parent) {
    const Control* c = controls.find(name, index);
    QWidget* w = window.widget(name, index);
    if (!c || !w || !parent)
        return w;
    w->setParent(parent);
    if (c->width() > 0 && c->height() > 0)
        w->setGeometry(c->left() / kTwipsPerPixel, c->top() / kTwipsPerPixel, c->width() / kTwipsPerPixel,
                       c->height() / kTwipsPerPixel);
    w->setVisible(c->visible());
    return w;
}

void onWidgetEvent(QWidget* widget, QEvent::Type type, std::function<void()> fn) {
    if (widget)
        new EventRunner(widget, type, std::move(fn));
}

} // namespace corvane
