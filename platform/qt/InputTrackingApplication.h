#pragma once
// The application of the program and of its test programs: it knows when the user's input (a
// click, a key, a test's simulated one) is being handled, so a yield to the event loop inside it
// is told (see yieldToEventLoop).
#include "platform/EventLoop.h"

#include <QApplication>

namespace corvane {

class InputTrackingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const InputEventScope input(event);
        return QApplication::notify(receiver, event);
    }
};

} // namespace corvane
