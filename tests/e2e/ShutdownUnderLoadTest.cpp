// SIGTERM while a device's lines are still being typed: the program stops typing at its next
// key, closes the port and ends at once; what was not typed is not typed. Also in the middle of
// one long line, whose typing never returns to the event loop: the held keys come up and the
// lock keys are as the user left them.
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
// X11 last: its macros clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace corvane::test;

namespace {

// The keyboard of the test's X server: CapsLock's state and whether a key is down.
class Keyboard {
public:
    Keyboard() : m_display(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    bool ok() const { return m_display != nullptr; }
    void setCapsLock(bool on) {
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(m_display, False);
    }
    bool capsLock() {
        XkbStateRec state{};
        XkbGetState(m_display, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    }
    bool down(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        char keys[32];
        XQueryKeymap(m_display, keys);
        return code != 0 && (keys[code / 8] & (1 << (code % 8)));
    }

private:
    Display* m_display;
};

} // namespace

TEST(ShutdownUnderLoad, SigtermEndsTheProgramWithoutTypingTheBacklog) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR));
    ASSERT_TRUE(road.start());

    // 20,000 bytes: 200 lines of 99 characters, far more than is typed in the time allowed.
    std::string backlog;
    for (int k = 0; k < 200; ++k)
        backlog += std::string(99, static_cast<char>('a' + k % 26)) + "\r";
    ASSERT_TRUE(road.device().write(backlog));
    // Typing has begun.
    road.target().waitForLength(100, 30000);
    ASSERT_GE(road.target().text().size(), 100);

    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
    const bool ended = road.program().waitForFinished(10000);
    EXPECT_TRUE(ended) << "still running " << t.elapsed() << " ms after SIGTERM";
    if (ended) {
        EXPECT_EQ(road.program().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(road.program().exitCode(), 0);
    }
    road.target().poll(500);
    EXPECT_LT(road.target().text().size(), static_cast<qsizetype>(backlog.size()));
}

TEST(ShutdownUnderLoad, SigtermEndsTheProgramInTheMiddleOfOneLongLine) {
    // A key every 50 ms: the line's 2,000 letters would take minutes to type.
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200",
                    [](ConfigFiles& files) { files.controls.setText("INP_CHAR_DELAY", "0.05"); });
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.ok());
    // The user's CapsLock is on: the typing switches it off and must put it back.
    keyboard.setCapsLock(true);
    ASSERT_TRUE(road.start());
    const std::string line = "{SHIFT_DOWN}" + std::string(2000, 'x') + "\r";
    ASSERT_TRUE(road.device().write(line));
    // Typing has begun, with Shift held.
    road.target().waitForLength(10, 30000);
    ASSERT_GE(road.target().text().size(), 10);
    ASSERT_TRUE(keyboard.down(XK_Shift_L));

    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
    const bool ended = road.program().waitForFinished(10000);
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(t.elapsed()));
    EXPECT_TRUE(ended) << "still running " << t.elapsed() << " ms after SIGTERM";
    if (ended) {
        EXPECT_EQ(road.program().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(road.program().exitCode(), 0);
    }
    EXPECT_FALSE(keyboard.down(XK_Shift_L)) << "Shift left down";
    EXPECT_TRUE(keyboard.capsLock()) << "CapsLock not put back";
    road.target().poll(500);
    EXPECT_LT(road.target().text().size(), 2000);
    keyboard.setCapsLock(false);
}
