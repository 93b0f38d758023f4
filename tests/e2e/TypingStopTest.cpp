// The program asked to end (SIGTERM sets the flag that requestUnload sets here) while the typing
// waits for a target that has stopped: every wait ends at once, and no borrowed keycode is
// rebound on the way out (the target has not read the keys typed on it yet). The request cannot
// be taken back, so this program holds this one test.
#include "keys/KeystrokeOutput.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11KeySynth.h"
#include "tests/support/KeystrokeControls.h"
#include "tests/support/TargetProcess.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace corvane;
using namespace corvane::test;

namespace {

// Whether a keycode of the keymap gives the character (read on a connection of its own).
// Defined at the end, after the X headers, whose macros clash with the names above.
bool onKeymap(int ansi);

std::vector<KeySynth::KeyUse> charactersFrom(int first, int count) {
    std::vector<KeySynth::KeyUse> uses;
    for (int c = first; c < first + count; ++c)
        uses.push_back({true, c});
    return uses;
}

} // namespace

TEST(TypingStop, EveryWaitOfTheTypingEndsAtTheRequestToEnd) {
    TargetProcess target(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"));
    ASSERT_NE(target.waitReady(), 0u);
    X11KeySynth synth;
    ASSERT_TRUE(synth.connected());
    const int spares = synth.spareKeycodes();
    ASSERT_GT(spares, 2);
    ControlSet main;
    addKeystrokeControls(main);
    SystemClock clock;
    KeystrokeOutput output(synth, main, clock);

    // Every spare keycode borrowed (two characters to a keycode) for characters typed into the
    // target while it is stopped: it has not read them.
    std::string first;
    for (int c = 0; c < 2 * spares; ++c)
        first += static_cast<char>(0xC0 + c);
    ASSERT_EQ(::kill(static_cast<pid_t>(target.pid()), SIGSTOP), 0);
    output.API_SEND_KEYS(first);
    std::thread asker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        requestUnload();
    });
    // Other characters need the keycodes again: the rebinding waits for the stopped target
    // (seconds), until the request to end comes.
    QElapsedTimer t;
    t.start();
    const std::vector<KeySynth::KeyUse> next = charactersFrom(0xC0 + 2 * spares, 3);
    synth.beginCall(next);
    synth.characterEvent(next[0].code, 0);
    synth.characterEvent(next[0].code, KeySynth::KEYUP);
    synth.endCall();
    const qint64 rebindMs = t.elapsed();
    asker.join();
    EXPECT_LT(rebindMs, 2000) << "the rebinding waited " << rebindMs << " ms";
    for (const KeySynth::KeyUse& u : next)
        EXPECT_FALSE(onKeymap(u.code)) << "character " << u.code << " was bound for the stopped target";

    // A paste waits for the target to read the clipboard: not once the program is to end.
    QtClipboard clipboard;
    t.restart();
    EXPECT_FALSE(clipboard.offerForPaste(
        "x", [] {}, std::chrono::milliseconds(100)));
    const qint64 pasteMs = t.elapsed();
    EXPECT_LT(pasteMs, 2000) << "the paste waited " << pasteMs << " ms";

    // Going on, the target reads the characters as they were typed: their keycodes kept them.
    ::kill(static_cast<pid_t>(target.pid()), SIGCONT);
    EXPECT_EQ(target.waitForText(ansiToQString(first)), ansiToQString(first));
}

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>

namespace {

bool onKeymap(int ansi) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const bool found = XKeysymToKeycode(d, static_cast<KeySym>(ansiToUnicode(static_cast<unsigned char>(ansi)))) != 0;
    XCloseDisplay(d);
    return found;
}

} // namespace
