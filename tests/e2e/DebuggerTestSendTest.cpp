// The debugger panel's test box end to end: the real program, configured with the keyboard
// output on and INP_TARGET_WIN naming the target window, is unlocked with its password; a person
// opens the debugger panel, types a command line into the test box and presses "Send:"; the
// line runs through the pipeline and its result arrives in the target window as keystrokes.
#include "tests/support/ConfigFiles.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const std::string kPassword = "e2e";
constexpr int kTwipsPerPixel = 15;

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A person at the X server: clicks at a point of a window and types characters (Shift where
// the keymap needs it), through XTest, with a person's short pause after each action (the
// program's panels show no sign outside the process that a click has been handled).
class Person {
public:
    Person() : m_display(XOpenDisplay(nullptr)) {}
    ~Person() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }

    int windowHeight(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, w, &a);
        return a.height;
    }
    // x, y in twips from the window's top left corner.
    void click(Window w, int xTwips, int yTwips) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), xTwips / kTwipsPerPixel,
                              yTwips / kTwipsPerPixel, &x, &y, &child);
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XTestFakeButtonEvent(m_display, 1, False, 30);
        XSync(m_display, False);
        pause(200);
    }
    void type(const std::string& text) {
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        for (char c : text) {
            const KeySym sym = static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(m_display, sym);
            ASSERT_NE(code, 0) << c;
            int perCode = 0;
            KeySym* syms = XGetKeyboardMapping(m_display, code, 1, &perCode);
            const bool shifted = perCode > 1 && syms[0] != sym && syms[1] == sym;
            XFree(syms);
            if (shifted)
                XTestFakeKeyEvent(m_display, shift, True, 0);
            XTestFakeKeyEvent(m_display, code, True, 0);
            XTestFakeKeyEvent(m_display, code, False, 0);
            if (shifted)
                XTestFakeKeyEvent(m_display, shift, False, 0);
            XSync(m_display, False);
            pause(20);
        }
        pause(200);
    }

private:
    Display* m_display;
};

class DebuggerTestSend : public testing::Test {
protected:
    DebuggerTestSend() {
        ConfigFiles files;
        files.controls.setValue("SW_OUTPUT", 1, 3);
        files.controls.setText("INP_TARGET_WIN", "Corvane Target");
        files.controls.setText("INP_PASS_CH", kPassword);
        files.rules = {{"TEST", "pass"}};
        files.writeTo(drive);
        // Not a first use: no first-unlock notice.
        drive.write(QStringLiteral("CorvaneProduction.CFG/PASSWORD.TAG"), "01-02-2024 10:00:00\r\n");
    }
    ~DebuggerTestSend() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000))
                program.kill();
            program.waitForFinished(2000);
        }
    }
    TempDrive drive;
    TargetProcess target{QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window")};
    QProcess program;
};

TEST_F(DebuggerTestSend, TheTestBoxLineIsTypedIntoTheTargetWindow) {
    ASSERT_NE(target.waitReady(), 0u);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin"), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const Window main = waitForWindow(kCaption, 10000);
    ASSERT_NE(main, 0u);
    Person person;
    ASSERT_TRUE(person.ok());
    ASSERT_TRUE(waitUntil([&] { return windowViewable(main); }, 10000));
    pause(500);

    // Unlock: the password box (975, 0; 1110 x 285); the window grows to show the diagram.
    const int lockedHeight = person.windowHeight(main);
    person.click(main, 975 + 555, 140);
    person.type(kPassword);
    ASSERT_TRUE(waitUntil([&] { return person.windowHeight(main) > lockedHeight; }, 10000));
    pause(300);

    // The debugger panel's button sits in the diagram (30, 660) at 4300, 4700 (1500 x 600); the
    // panel opens at 2820, 2415 with the test box at 630, 2880 and "Send:" at 15, 2895.
    person.click(main, 30 + 4300 + 750, 660 + 4700 + 300);
    person.click(main, 2820 + 630 + 1500, 2415 + 2880 + 150);
    person.type("TEST {STRING_LEN[abcd]}-{ASCII:65}");
    person.click(main, 2820 + 15 + 300, 2415 + 2895 + 140);

    // The rule replaces TEST; the commands run; the line goes to the window the settings name.
    EXPECT_EQ(target.waitForText(QStringLiteral("pass 4-A"), 15000), QStringLiteral("pass 4-A"));
}

} // namespace
