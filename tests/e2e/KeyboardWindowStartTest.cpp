// The keyboard window at the program's start, as a shop starts it: a tray (the main window waits
// there), openbox, "Enable" and "in a window" on and a layout named in KB_DEFAULT.CFG. Started
// again and again, the program shows the keyboard window every time, and it stays shown, its frame
// at the layout's place in use mode and in configuration mode ("/CFG") alike.
#include "kbwindow/KeyboardLayout.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <gtest/gtest.h>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"
#include <X11/Xlib.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr const char* kLayout = "SHOP";

// A 400 x 200 pixel layout at 800, 600 with one key, named as the default layout.
void writeConfiguration(const TempDrive& drive) {
    ConfigFiles files;
    files.controls.setValue("SW_ENABLE_VKB", 1);
    files.controls.setValue("SW_KB_PAGE", 1);
    files.writeTo(drive);
    drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
    drive.write(QStringLiteral("CorvaneProduction.CFG/KB_DEFAULT.CFG"), std::string(kLayout) + "\r\n");
    KeyRecord key;
    key.caption = "Key";
    key.command = "abc";
    key.left = 150;
    key.top = 150;
    key.width = 1500;
    key.height = 900;
    WindowRecord window;
    window.left = 800 * 15;
    window.top = 600 * 15;
    window.width = 400 * 15;
    window.height = 200 * 15;
    drive.write(QStringLiteral("CorvaneProduction.CFG/KB_B_SHOP.CFG"), keyRecordText(key, 0x000000FF));
    drive.write(QStringLiteral("CorvaneProduction.CFG/KB_G_SHOP.CFG"), windowRecordText(window));
}

TEST(KeyboardWindowStart, TheKeyboardWindowIsShownAtEveryStart) {
    TempDrive drive;
    writeConfiguration(drive);
    for (int start = 1; start <= 8; ++start) {
        // Every other start with "/CFG": the window in configuration mode, with its sizable frame.
        const bool configurationMode = start % 2 == 0;
        SCOPED_TRACE("start " + std::to_string(start) + (configurationMode ? " with /CFG" : ""));
        ProgramProcess program(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"));
        ASSERT_TRUE(program.launch(configurationMode ? QStringList{QStringLiteral("/CFG")} : QStringList{}));
        const unsigned long keyboard = waitForWindow(kLayout, 30000);
        ASSERT_NE(keyboard, 0u) << "no keyboard window";
        EXPECT_TRUE(windowViewable(keyboard, 30000)) << "the keyboard window stayed unmapped";
        // Shown for good: not taken down again while the window manager settles it. Looked at once
        // the window manager has framed it and it and the program are through with that.
        EXPECT_TRUE(waitUntil([&] { return framePlace(keyboard).has_value(); })) << "the window was not framed";
        ASSERT_TRUE(allCaughtUp(keyboard));
        EXPECT_TRUE(windowViewable(keyboard)) << "the keyboard window was unmapped again";
        // In either mode the layout's place is the frame's.
        EXPECT_EQ(frameCorner(keyboard), std::make_pair(800, 600));
        program.stop();
    }
}

} // namespace
