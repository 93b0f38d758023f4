// main() of every test program: a QApplication (offscreen unless a display is chosen), then GoogleTest.
#include "platform/EventLoop.h"

#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>

namespace {

// As the program's: it knows when the user's input (a test's simulated click) is being handled.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const corvane::InputEventScope input(event);
        return QApplication::notify(receiver, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program started by a test (whatever starts it) ends at once, naming them, when a hook
    // is left empty.
    setenv("CORVANE_CHECK_HOOKS", "1", 0);
    Application app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
