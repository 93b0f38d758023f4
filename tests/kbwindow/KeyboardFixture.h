#pragma once
// The keyboard window's model and its editor with the main window's controls, a temporary
// drive holding the instance folder, a recording GEST_RX_DATA and a desktop of fake windows.
#include "app/MainControls.h"
#include "buttons/ButtonContext.h"
#include "kbwindow/KeyEditor.h"
#include "kbwindow/KeyboardWindow.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"

#include "buttons/ButtonPress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace corvane::test {

class KeyboardFixture : public testing::Test {
protected:
    KeyboardFixture() {
        clock.setStep(0.004); // the press's 0.01 s busy wait ends
        main.setText("AFF_CFG_DIR", "C:\\CorvaneProduction.CFG");
        main.setText("AFF_INSTANCE", "");
        QDir().mkpath(drive.toLocal("C:\\CorvaneProduction.CFG"));
        context.receiver = &receiver;
        context.windows = &windows;
        editor.attach(&window);
        window.hooks().runSection = [this](const std::string& s) { sections.push_back(s); };
    }
    // Nothing posted by a test runs after its fixture is gone.
    ~KeyboardFixture() override { loopTurn(); }
    void lock() { main.get("INP_PASS").setBackColor(0x80000005); }
    void unlock() { main.get("INP_PASS").setBackColor(0x80FF80); }
    void useMode() { window.controls().setValue("SW_CFG", 0); }
    // The event loop's next turn: what the handlers posted to it (a key's run) runs.
    static void loopTurn() { QCoreApplication::sendPostedEvents(); }
    void configMode() { window.controls().setValue("SW_CFG", 1); }

    // Adds keys up to count, each with its own text, command and place.
    void makeKeys(int count) {
        for (int n = window.keyCount(); n < count; ++n) {
            window.LOAD_KB_BUTTON(n);
            KeyRecord r = window.record(n);
            r.caption = "K" + std::to_string(n);
            r.command = "C" + std::to_string(n);
            r.left = 100 + 2000 * n;
            r.top = 200 + 10 * n;
            window.applyRecord(n, r);
        }
        window.INIT_AFF_B_NO();
    }
    Control& touch(int n) { return window.key(n)->touch; }

    std::string readFile(const std::string& name) {
        return temp.read("CorvaneProduction.CFG/" + QString::fromStdString(name));
    }
    bool fileExists(const std::string& name) {
        return QFileInfo::exists(temp.root() + "/CorvaneProduction.CFG/" + QString::fromStdString(name));
    }
    void writeFile(const std::string& name, const std::string& bytes) {
        temp.write("CorvaneProduction.CFG/" + QString::fromStdString(name), bytes);
    }
    QStringList folderFiles() {
        return QDir(temp.sandbox()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QStringList instanceFiles() { return QDir(temp.root() + "/CorvaneProduction.CFG").entryList(QDir::Files); }

    TempDrive temp;
    Drive drive = temp.drive();
    MainControls main;
    ProgramState state;
    FakeClock clock;
    ScriptedDialogs dialogs;
    RecordingLineReceiver receiver;
    FakeWindowSystem windows;
    ButtonContext context{main, state, clock, drive, dialogs};
    KeyEditor editor{main, drive, dialogs};
    KeyboardWindow window{context, editor};
    std::vector<std::string> sections;
};

} // namespace corvane::test
