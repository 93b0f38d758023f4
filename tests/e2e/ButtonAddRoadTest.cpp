// A new on-screen button end to end, as a user makes one: the real program starts locked with
// no button; the user unlocks, clicks "Add button" on the main window, types the button's command
// into the box of its edit panel and locks again. The button shows in run mode and a click on it
// types the command into the target window, which keeps the focus; the set is saved, and after a
// restart the button is back and types the same.
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <gtest/gtest.h>
#include <optional>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"
#include <X11/Xatom.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kPassword = "e2e";
const std::string kCommand = "made by hand 42";

// Places (twips): the diagram at 30, 660 with "Add button" at 7140, 900 (1320 x 330). In a
// button's window the edit panel (3465 high) lies at the bottom, with the command box at 60,
// 645 (3120 x 270). A new button's face is 1500 x 1000.
constexpr int kAddX = 30 + 7140 + 660, kAddY = 660 + 900 + 165;
constexpr int kPanelHeight = 3465;
constexpr int kCommandX = 60 + 1560, kCommandY = 645 + 135;
constexpr int kFaceX = 750, kFaceY = 500;

class ButtonAddRoad : public testing::Test {
protected:
    ButtonAddRoad() {
        ConfigFiles files;
        files.controls.setValue("SW_OUTPUT", 1, 3); // keyboard output on
        files.controls.setText("INP_PASS_CH", kPassword);
        files.writeTo(drive);
        drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
    }
    Window start() {
        if (!program.launch())
            return 0;
        const Window main = waitForWindow(kCaption, 30000);
        if (main == 0)
            return 0;
        // Its start is done: the window managed and the program through with its start-up.
        const std::string fault = settleWindows({main});
        if (!fault.empty()) {
            ADD_FAILURE() << fault;
            return 0;
        }
        return main;
    }
    // A click in the middle of the run-mode button, with the target in front.
    void clickRunButton(Window main, WindowId targetWindow) {
        const Window button = waitForViewableWindow("RUN", 30000);
        ASSERT_NE(button, 0u);
        const std::string fault = settleWindows({main, button});
        ASSERT_TRUE(fault.empty()) << fault;
        ASSERT_TRUE(windows.activate(targetWindow));
        // The program's tracker has taken the target as the last one.
        ASSERT_TRUE(focusSettledOn(targetWindow, main)) << "the focus is in " << describeWindow(focusedTopLevel());
        person.click(button, kFaceX, kFaceY);
    }

    TempDrive drive;
    TargetProcess target{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window")};
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
    X11WindowSystem windows;
    XPerson person;
};

TEST_F(ButtonAddRoad, AButtonAddedFromTheMainWindowTypesItsCommandAndIsThereAfterARestart) {
    const WindowId targetWindow = target.waitReady();
    ASSERT_NE(targetWindow, 0u);
    ASSERT_TRUE(person.ok());
    Window main = start();
    ASSERT_NE(main, 0u);

    // Unlock; "Add button" opens a new button with its edit panel.
    const int lockedHeight = person.unlock(main, kPassword);
    ASSERT_NE(lockedHeight, 0);
    ASSERT_TRUE(allCaughtUp(main)); // the diagram is laid out
    person.click(main, kAddX, kAddY);
    const Window editing = waitForViewableWindow("EDIT THIS BUTTON", 30000);
    ASSERT_NE(editing, 0u);
    // It opens where the window manager puts a new window: whole on the screen, its title bar
    // included.
    std::optional<FramePlace> frame;
    EXPECT_TRUE(waitUntil(
        [&] {
            frame = framePlace(editing);
            return frame && frame->left >= 0 && frame->top >= 0 && frame->right <= frame->screenWidth &&
                   frame->bottom <= frame->screenHeight;
        },
        30000))
        << "frame " << (frame ? frame->left : -1) << "," << (frame ? frame->top : -1);
    const std::string settled = settleWindows({editing});
    ASSERT_TRUE(settled.empty()) << settled;

    // The command box holds "Hello !!!": the user replaces it by the command.
    const int panelTop = person.windowHeight(editing) * XPerson::kTwipsPerPixel - kPanelHeight;
    ASSERT_TRUE(person.retype(editing, kCommandX, panelTop + kCommandY, 9, kCommand));

    // Locking saves the set; the button is laid out for run mode.
    ASSERT_TRUE(person.lock(main, lockedHeight));
    const QString setFile = QStringLiteral("CorvaneProduction.CFG/DEFAULT_BUTTONS.CFG");
    const std::string sep(1, static_cast<char>(251)); // the record's field separator
    const std::string record = "000" + sep + "Button Text 0" + sep + kCommand + sep;
    EXPECT_TRUE(waitUntil([&] { return drive.read(setFile).starts_with(record); }, 30000))
        << "the saved set: " << drive.read(setFile);
    // Its position boxes took the place of its frame.
    ASSERT_TRUE(frame);
    EXPECT_TRUE(drive.read(setFile).starts_with(record + std::to_string(frame->left * 15) + sep +
                                                std::to_string(frame->top * 15) + sep))
        << "the saved set: " << drive.read(setFile);
    clickRunButton(main, targetWindow);
    EXPECT_EQ(target.waitForText(QString::fromStdString(kCommand), 30000), QString::fromStdString(kCommand));
    EXPECT_EQ(windows.foregroundWindow(), targetWindow);

    // After a restart the button is loaded from the set file and types the same.
    program.stop();
    main = start();
    ASSERT_NE(main, 0u);
    clickRunButton(main, targetWindow);
    const QString twice = QString::fromStdString(kCommand + kCommand);
    EXPECT_EQ(target.waitForText(twice, 30000), twice);
}

} // namespace
