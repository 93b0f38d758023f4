#pragma once
// P_ACTION_BCLICK, the press contract shared by the on-screen buttons and the keys of the
// keyboard window: one press runs a command text as the user's own input.
//  1. The foreground-window tracker TIM_LST_WIN stops (interval 0), so the program's windows
//     that come forward meanwhile are not taken for the target.
//  2. The face is disabled (a second press of the same face cannot start).
//  Steps 1 and 2 are done at once; the rest yields to the event loop, so it runs from the loop
//  once the press or click that asked for it has been handled (a nested loop inside that
//  handling would hand the click's own release to handlers before it), in the order asked:
//  3. Unless the text holds "{INPUT_BOX[" (the program's own prompt must keep the focus), the
//     last target window LAST_TARGET_HWND is brought to the front, the event loop runs once, a
//     0.01 s busy wait lets the window manager follow, and the event loop runs once more.
//  4. GEST_RX_DATA runs the text with the source id "BUT" (it may yield to the event loop).
//  5. The face is enabled again, unless it was destroyed meanwhile (a reload, a deletion).
//  6. The tracker runs again at 1 ms, whatever its interval was before.
//  7. The caller's own steps, when given, run (PressRun::done).
//  Runs go one at a time in the order asked: a press asked for while another one's run yields
//  starts once that run has ended.
#include <functional>
#include <string>

namespace corvane {

class Control;
struct ButtonContext;

// What a caller adds to one press's run, each optional.
struct PressRun {
    // Asked when the run's turn comes: false drops it (its button was unloaded meanwhile); the
    // face and the tracker are given back all the same.
    std::function<bool()> wanted;
    // Reads the text again just before GEST_RX_DATA (a key of the keyboard window whose command
    // changed while the target came forward runs its new command); the "{INPUT_BOX[" test reads
    // the text given.
    std::function<std::string()> textAtRun;
    // The caller's own steps once the press has run.
    std::function<void()> done;
};

// face may be null (a caller without one). The context is copied; what it refers to must
// outlive the event loop's next turn.
void P_ACTION_BCLICK(const ButtonContext& context, std::string text, Control* face, PressRun run = {});
// Whether a press waits for its run or runs now (the tests' loop runs until none does).
bool pressesWaiting();

} // namespace corvane
