// main() of every test program: a QApplication (offscreen unless a display is chosen), then GoogleTest.
#include "platform/qt/InputTrackingApplication.h"

#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program started by a test (whatever starts it) ends at once, naming them, when a hook
    // is left empty.
    setenv("CORVANE_CHECK_HOOKS", "1", 0);
    corvane::InputTrackingApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
