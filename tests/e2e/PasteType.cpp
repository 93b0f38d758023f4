// paste_type TEXT PASTE_LIST [--continuation]: types TEXT into the focused window as the keyboard
// queue types (the window named, no delay between characters), the characters of PASTE_LIST
// through the clipboard, and reports on its output: "TYPING" before the call, "TYPED" after it,
// "DONE" once the loop has run; with --continuation, a call posted to the loop before the typing
// reports "CONTINUATION inside-paste" or "CONTINUATION outside-paste" by where it ran. It then
// keeps its connections (and the clipboard it owns) until its input ends. Run with
// CORVANE_NESTED_LOOP_ABORT set, a wait on another connection while the server is held stops it.
#include "keys/KeystrokeOutput.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11FocusedTarget.h"
#include "platform/x11/X11KeySynth.h"
#include "tests/support/KeystrokeControls.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The clipboard, noting whether a paste's wait is under way.
class WatchedClipboard : public corvane::QtClipboard {
public:
    bool inPaste = false;
    bool offerForPaste(const std::string& text, const std::function<void()>& paste,
                       std::chrono::milliseconds bound) override {
        inPaste = true;
        const bool taken = QtClipboard::offerForPaste(text, paste, bound);
        inPaste = false;
        return taken;
    }
};

void say(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    corvane::X11KeySynth synth;
    corvane::X11FocusedTarget focus;
    if (!synth.connected() || !focus.connected())
        return 1;
    corvane::ControlSet main;
    corvane::test::addKeystrokeControls(main);
    main.get("INP_CAR_EXP").setText(argv[2]);
    corvane::SystemClock clock;
    WatchedClipboard clipboard;
    corvane::KeystrokeOutput output(synth, main, clock, &clipboard);
    output.setFocusedTarget(&focus);
    if (argc > 3 && std::string(argv[3]) == "--continuation")
        corvane::runFromLoop(nullptr, [&clipboard] {
            say(clipboard.inPaste ? "CONTINUATION inside-paste" : "CONTINUATION outside-paste");
        });
    output.typeInto(focus.focusedClient());
    say("TYPING");
    std::string text = argv[1];
    output.API_SEND_KEYS(text);
    output.typeInto(0);
    say("TYPED");
    QCoreApplication::processEvents();
    say("DONE");
    // The clipboard stays served until the test has what it needs.
    char line[16];
    while (std::fgets(line, sizeof line, stdin))
        QCoreApplication::processEvents();
    return 0;
}
