#pragma once
// What the button and keyboard targets give their windows: the main window's controls with the
// default configuration folder, the run's drive folder, and recording fakes for the rest.
#include "app/MainControls.h"
#include "buttons/ButtonContext.h"
#include "fuzz/FuzzInput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Drive.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"

namespace corvane::fuzz {

struct FuzzButtonContext {
    FuzzButtonContext() {
        clock.setStep(0.004); // a press's short busy wait ends
        main.setText("AFF_CFG_DIR", "C:\\CorvaneProduction.CFG");
        main.setText("AFF_INSTANCE", "");
        main.get("B_SAVE").setTag("OK");
        context.receiver = &receiver;
        context.windows = &windows;
        context.config = &config;
        context.debug = &debug;
        context.mouse = &mouse;
    }
    void setUnlocked(bool unlocked) { main.get("INP_PASS").setBackColor(unlocked ? kUnlockedColour : 0x80000005); }

    MainControls main;
    ProgramState state;
    test::FakeClock clock;
    test::ScriptedDialogs dialogs;
    test::RecordingLineReceiver receiver;
    test::FakeWindowSystem windows;
    test::FakeMouse mouse;
    test::FakeConfigServices config;
    DebugLog debug{main, state, clock};
    const Drive drive{fuzzDrive().root(), fuzzDrive().sandbox()};
    ButtonContext context{main, state, clock, drive, dialogs};
};

} // namespace corvane::fuzz
