// main() of every test program: a QApplication (offscreen unless a display is chosen), then GoogleTest.
#include "platform/qt/InputTrackingApplication.h"
#include "tests/support/WindowFailureReport.h"

#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>
#include <string_view>

int main(int argc, char** argv) {
    // Under the X harness (which chooses xcb) a failing check tells where the focus is and where
    // a screenshot of the screen went.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool onDisplay = platform && std::string_view(platform) == "xcb";
    if (!platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program started by a test (whatever starts it) ends at once, naming them, when a hook
    // is left empty.
    setenv("CORVANE_CHECK_HOOKS", "1", 0);
    corvane::InputTrackingApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    if (onDisplay)
        corvane::test::reportWindowsOnFailure();
    return RUN_ALL_TESTS();
}
