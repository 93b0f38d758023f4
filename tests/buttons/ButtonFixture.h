#pragma once
// The on-screen buttons with their real windows (offscreen), the main window's controls, a
// temporary drive, a recording GEST_RX_DATA, a desktop the test lays out and a fake pointer.
#include "app/MainControls.h"
#include "buttons/ButtonSet.h"
#include "buttons/ButtonWindow.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"

#include "buttons/ButtonPress.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace corvane::test {

class ButtonFixture : public testing::Test {
protected:
    ButtonFixture() {
        clock.setStep(0.004); // the press's 0.01 s busy wait ends
        main.setText("AFF_CFG_DIR", "C:\\CorvaneProduction.CFG");
        main.setText("AFF_INSTANCE", "");
        main.get("B_SAVE").setTag("OK");
        QDir().mkpath(drive.toLocal("C:\\CorvaneProduction.CFG"));
        lock();
    }
    // Nothing posted by a test runs after its fixture is gone.
    ~ButtonFixture() override { loopTurn(); }
    ButtonContext context() {
        ButtonContext c{main, state, clock, drive, dialogs};
        c.receiver = &receiver;
        c.windows = &windows;
        c.config = &config;
        c.debug = &debug;
        c.mouse = &mouse;
        return c;
    }
    void lock() { main.get("INP_PASS").setBackColor(0x80000005); }
    // The event loop's next turns: what the handlers posted to it (a press's run) runs, until no
    // press waits.
    static void loopTurn() {
        for (int i = 0; i < 1000 && (i < 10 || pressesWaiting()); ++i)
            QCoreApplication::sendPostedEvents();
    }
    void unlock() { main.get("INP_PASS").setBackColor(0x80FF80); }

    // A button as the loader makes it: text, command, place and size, title condition.
    ButtonWindow& add(const std::string& command, const std::string& text = "Go", int x = 1500, int y = 1500,
                      const std::string& titles = "") {
        ButtonRecord r;
        r[1] = text;
        r[2] = command;
        r[3] = std::to_string(x);
        r[4] = std::to_string(y);
        r[5] = "1500";
        r[6] = "1000";
        r[7] = titles;
        ButtonWindow* w = set.addFromRecord(r);
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // The instance folder's file, read whole.
    std::string readFile(const std::string& name) {
        return temp.read("CorvaneProduction.CFG/" + QString::fromStdString(name));
    }
    bool fileExists(const std::string& name) {
        return QFileInfo::exists(temp.root() + "/CorvaneProduction.CFG/" + QString::fromStdString(name));
    }
    void writeFile(const std::string& name, const std::string& bytes) {
        temp.write("CorvaneProduction.CFG/" + QString::fromStdString(name), bytes);
    }

    TempDrive temp;
    Drive drive = temp.drive();
    MainControls main;
    ProgramState state;
    FakeClock clock;
    ScriptedDialogs dialogs;
    RecordingLineReceiver receiver;
    FakeWindowSystem windows;
    FakeMouse mouse;
    FakeConfigServices config;
    DebugLog debug{main, state, clock};
    ButtonSet set{context()};
};

} // namespace corvane::test
