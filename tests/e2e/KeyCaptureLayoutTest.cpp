// Key capture on a French keyboard layout, on a real X server: every key a person presses gives a
// line, the keys that only the French layout names (")", "^", "$", "ù", "²", "*", ":", "!") too,
// by the code of the key at their place; and keys of a second layout group give lines while
// that group is active.
#include <gtest/gtest.h>

#include "keys/KeyCapture.h"
#include "pipeline/ProgramState.h"
#include "platform/Clock.h"
#include "platform/controls/ControlSet.h"
#include "platform/x11/X11KeyState.h"
#include "tests/support/PersonKeyboard.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

bool setLayout(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
}

// The capture as the program runs it: its switch on, its timer running from the event loop.
struct Capture {
    Capture() {
        main.add("SW_OUTPUTKB", Control::Kind::CheckBox);
        main.add("SW_OUTPUT_PICKB", Control::Kind::Picture);
        main.add("PIC_FLECHESKB", Control::Kind::Picture);
        main.add("TIM_INPUT_KB", Control::Kind::Timer).setTag("0");
        main.add("PressKeyEvents", Control::Kind::Label).setVisible(false);
        capture = std::make_unique<KeyCapture>(main, state, clock, keys, receiver);
        capture->start();
        main.setValue("SW_OUTPUTKB", 1);
    }
    // The line one key gives, or "(none)".
    std::string lineOf(PersonKeyboard& person, unsigned long keysym) {
        receiver.received.clear();
        person.tap(keysym);
        if (!waitUntil([&] { return !receiver.received.empty(); }, 2000))
            return "(none)";
        return receiver.received.front().first;
    }

    ControlSet main;
    ProgramState state;
    SystemClock clock;
    X11KeyState keys;
    RecordingLineReceiver receiver;
    std::unique_ptr<KeyCapture> capture;
};

struct Case {
    unsigned long keysym;
    const char* line;
};

} // namespace

TEST(KeyCaptureLayout, EveryKeyOfAFrenchKeyboardGivesALine) {
    ASSERT_TRUE(setLayout({QStringLiteral("fr")}));
    PersonKeyboard person;
    ASSERT_TRUE(person.ready());
    Capture c;
    ASSERT_TRUE(c.keys.connected());
    const Case cases[] = {
        // Only the French layout names these: the code of the US key at their place.
        {XK_parenright, "-"},
        {XK_dead_circumflex, "["},
        {XK_dollar, "]"},
        {XK_ugrave, "'"},
        {XK_twosuperior, "`"},
        {XK_asterisk, "\\"},
        {XK_colon, "."},
        {XK_exclam, "/"},
        // Letters by their letter, the digit row by its digit, punctuation the US table knows.
        {XK_a, "A"},
        {XK_q, "Q"},
        {XK_ampersand, "1"},
        {XK_agrave, "0"},
        {XK_semicolon, ";"},
        {XK_comma, ","},
        {XK_equal, "="},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.lineOf(person, k.keysym), k.line) << std::hex << k.keysym;
}

TEST(KeyCaptureLayout, KeysOfTheActiveLayoutGroupGiveLines) {
    ASSERT_TRUE(setLayout({QStringLiteral("-layout"), QStringLiteral("us,fr")}));
    PersonKeyboard person;
    ASSERT_TRUE(person.ready());
    Capture c;
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XkbLockGroup(d, XkbUseCoreKbd, 1); // the French group
    XSync(d, False);
    // The key of the US "q" is the French "a".
    EXPECT_EQ(c.lineOf(person, XK_ugrave), "'");
    EXPECT_EQ(c.lineOf(person, XK_q), "A");
    XkbLockGroup(d, XkbUseCoreKbd, 0); // back to US
    XSync(d, False);
    EXPECT_EQ(c.lineOf(person, XK_q), "Q");
    XCloseDisplay(d);
}
