#pragma once
// P_ACTION_BCLICK, the press contract shared by the on-screen buttons and the keys of the
// keyboard window: one press runs a command text as the user's own input.
//  1. The foreground-window tracker TIM_LST_WIN stops (interval 0), so the program's windows
//     that come forward meanwhile are not taken for the target.
//  2. The face is disabled (a second press of the same face cannot start).
//  3. Unless the text holds "{INPUT_BOX[" (the program's own prompt must keep the focus), the
//     last target window LAST_TARGET_HWND is brought to the front, the event loop runs once, a
//     0.01 s busy wait lets the window manager follow, and the event loop runs once more.
//  4. GEST_RX_DATA runs the text with the source id "BUT" (it may yield to the event loop).
//  5. The face is enabled again, unless it was destroyed meanwhile (a reload, a deletion).
//  6. The tracker runs again at 1 ms, whatever its interval was before.
#include <functional>
#include <string>

namespace corvane {

class Control;
struct ButtonContext;

// face may be null (a caller without one). textAtRun, when given, reads the text again just
// before GEST_RX_DATA (a key of the keyboard window whose command changed while the target
// came forward runs its new command); the "{INPUT_BOX[" test reads `text`.
void P_ACTION_BCLICK(const ButtonContext& context, std::string text, Control* face,
                     const std::function<std::string()>& textAtRun = {});

} // namespace corvane
