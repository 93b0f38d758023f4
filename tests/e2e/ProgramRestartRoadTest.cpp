// Programs started one after another in one X session: what an earlier one leaves behind (its
// borrowed keycodes after a crash, the state of the keymap, the window manager and the focus)
// never keeps a later one from typing, and a crash leaves no keycode bound past the next start.
#include "platform/Ansi.h"
#include "platform/x11/X11BorrowedKeymap.h"
#include "platform/x11/X11KeySynth.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// A program that borrows keycodes for the given characters (tests/e2e/BorrowKeycodes.cpp) and
// holds them until its input closes, or until it is killed.
class Borrower {
public:
    explicit Borrower(const QStringList& codePoints) {
        m_process.start(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/borrow_keycodes"), codePoints);
    }
    ~Borrower() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // The keycodes it bound, once it says so; empty when it does not.
    std::vector<int> waitBound() {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        std::vector<int> keycodes;
        if (words.value(0) == "bound")
            for (qsizetype i = 1; i < words.size(); ++i)
                keycodes.push_back(words[i].toInt());
        return keycodes;
    }
    void crash() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    void end() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

// The record properties on the root window (of any program).
int records() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return -1;
    int count = 0, found = 0;
    Atom* atoms = XListProperties(d, DefaultRootWindow(d), &count);
    for (int i = 0; i < count; ++i) {
        char* name = XGetAtomName(d, atoms[i]);
        if (name && std::string(name).rfind(X11BorrowedKeymap::kRecordPrefix, 0) == 0)
            ++found;
        if (name)
            XFree(name);
    }
    if (atoms)
        XFree(atoms);
    XCloseDisplay(d);
    return found;
}

// Gives the keycode one keysym with a core request, as another program (xmodmap) would.
void fillKeycode(int keycode, KeySym sym) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(d, keycode, 2, syms, 1);
    XSync(d, False);
    XCloseDisplay(d);
}

void setLayout(const char* layout) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QString::fromLatin1(layout)}), 0) << layout;
}

const QStringList kFour = {QStringLiteral("100"), QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")};

// The keyboard's auto-repeat (switched off while the program types).
bool autoRepeatOn() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XKeyboardState kb{};
    XGetKeyboardControl(d, &kb);
    XCloseDisplay(d);
    return kb.global_auto_repeat == AutoRepeatModeOn;
}

} // namespace

// A program that borrowed keycodes and was killed leaves them bound; the next start of key
// synthesis gives them back, the keymap as it was before. A running program's keycodes stay
// bound, and a program that ends in order leaves neither keycodes nor its record.
TEST(ProgramRestartRoad, KeycodesOfAKilledProgramComeBackAtTheNextStartThoseOfARunningOneStay) {
    setLayout("us");
    const std::string before = keymapDump();
    ASSERT_FALSE(before.empty());
    const int spares = X11KeySynth().spareKeycodes();
    ASSERT_GE(spares, 8);

    Borrower running(kFour);
    ASSERT_EQ(running.waitBound().size(), 4u);
    EXPECT_NE(keymapDump(), before);
    EXPECT_EQ(X11KeySynth().spareKeycodes(), spares - 4) << "a running program's keycodes were taken";

    running.crash();
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(X11KeySynth().spareKeycodes(), spares);
    EXPECT_EQ(keymapDump(), before);
    EXPECT_EQ(records(), 0);

    // Auto-repeat switched off while typing: left off while that program runs, on again once it
    // was killed.
    ASSERT_TRUE(autoRepeatOn());
    Borrower typing(QStringList{QStringLiteral("--repeat-off")} + kFour);
    ASSERT_EQ(typing.waitBound().size(), 4u);
    ASSERT_FALSE(autoRepeatOn());
    { X11KeySynth start; }
    EXPECT_FALSE(autoRepeatOn()) << "switched on under a running program";
    typing.crash();
    { X11KeySynth start; }
    EXPECT_TRUE(autoRepeatOn());
    EXPECT_EQ(keymapDump(), before);

    Borrower orderly(kFour);
    ASSERT_EQ(orderly.waitBound().size(), 4u);
    orderly.end();
    EXPECT_EQ(keymapDump(), before);
    EXPECT_EQ(records(), 0);
}

// A keycode that someone else filled after the program that borrowed it was killed is left as
// it is; the other keycodes of that program come back, and its record goes.
TEST(ProgramRestartRoad, AKeycodeFilledSinceTheKillIsLeftAsItIs) {
    setLayout("us");
    const std::string before = keymapDump();
    const int spares = X11KeySynth().spareKeycodes();
    Borrower killed(kFour);
    const std::vector<int> keycodes = killed.waitBound();
    ASSERT_EQ(keycodes.size(), 4u);
    killed.crash();
    fillKeycode(keycodes[0], XK_F20);

    EXPECT_EQ(X11KeySynth().spareKeycodes(), spares - 1);
    EXPECT_EQ(records(), 0);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(keycodes[0]), 1, &per);
    EXPECT_EQ(per > 0 ? syms[0] : NoSymbol, static_cast<KeySym>(XK_F20));
    XFree(syms);
    XCloseDisplay(d);
    setLayout("us");
    EXPECT_EQ(keymapDump(), before);
}

// The program killed while it types 2,000 characters the keymap lacks: the next start gives its
// borrowed keycodes back (the keymap as it was before) and the keyboard its auto-repeat, and types
// a scan of such characters whole.
TEST(ProgramRestartRoad, AfterAKillMidTypingTheNextStartGivesTheKeycodesBackAndTypesOffKeymapScansWhole) {
    setLayout("us");
    const std::string before = keymapDump();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(autoRepeatOn());
    {
        SerialRoad killed(QStringLiteral(CORVANE_BUILD_DIR), "115200");
        ASSERT_TRUE(killed.start());
        ASSERT_TRUE(killed.device().write(offKeymapText(2000, 40, 2024) + "\r"));
        ASSERT_GE(killed.target().waitForLength(60, 60000).size(), 60);
        ASSERT_EQ(::kill(static_cast<pid_t>(killed.programPid()), SIGKILL), 0);
        ASSERT_TRUE(killed.program().waitForFinished(10000));
        EXPECT_NE(keymapDump(), before) << "the kill left no keycode bound";
    }
    SerialRoad next(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(next.start());
    EXPECT_TRUE(waitUntil([&] { return keymapDump() == before; }, 30000)) << "keycodes stay bound";
    EXPECT_TRUE(autoRepeatOn());
    const std::string scan = offKeymapText(300, 40, 4711);
    ASSERT_TRUE(next.device().write(scan + "\r"));
    const QString expected = ansiToQString(scan) + QLatin1Char('\n');
    EXPECT_EQ(next.target().waitForText(expected, 60000).toStdString(), expected.toStdString());
    EXPECT_TRUE(waitUntil([&] { return keymapDump() == before; }, 30000));
    EXPECT_TRUE(autoRepeatOn());
}

// Another running program holds every spare keycode: a scan of characters the keymap lacks
// finds no keycode free, and is neither cut nor dropped: it waits, and is typed whole once that
// program gives its keycodes back.
TEST(ProgramRestartRoad, AScanThatFindsNoKeycodeFreeWaitsAndArrivesWhole) {
    setLayout("us");
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(road.start());
    const int spares = X11KeySynth().spareKeycodes();
    QStringList all;
    for (int k = 0; k < spares; ++k)
        all << QString::number(0x100 + k, 16);
    Borrower holder(all);
    ASSERT_EQ(holder.waitBound().size(), static_cast<size_t>(spares));
    ASSERT_EQ(X11KeySynth().spareKeycodes(), 0);

    const std::string scan = offKeymapText(30, 10, 58);
    ASSERT_TRUE(road.device().write(scan + "\r"));
    road.target().poll(1500);
    EXPECT_EQ(road.target().text().toStdString(), "") << "a part of the scan was typed";
    holder.end();
    const QString expected = ansiToQString(scan) + QLatin1Char('\n');
    EXPECT_EQ(road.target().waitForText(expected, 30000).toStdString(), expected.toStdString());
}

// Several programs one after another in one X session, each typing characters the keymap lacks
// and each ended (SIGTERM) in the middle, one of them while its target is stopped (for 6 s, the
// program ended 3 s in): a fresh start's first scan into a fresh window that has the focus is
// typed.
TEST(ProgramRestartRoad, AFreshStartTypesItsFirstScanAfterEarlierStartsEndedMidTyping) {
    setLayout("us");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        SerialRoad earlier(QStringLiteral(CORVANE_BUILD_DIR), "115200");
        ASSERT_TRUE(earlier.start());
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(earlier.device().write(offKeymapText(1000, 40, 100 + static_cast<unsigned>(run)) + "\r"));
        const pid_t target = static_cast<pid_t>(earlier.target().pid());
        if (run == 1) {
            while (t.elapsed() < 300)
                earlier.target().poll(10);
            ASSERT_EQ(::kill(target, SIGSTOP), 0);
            while (t.elapsed() < 3000)
                earlier.target().poll(10);
        } else {
            ASSERT_GE(earlier.target().waitForLength(40, 60000).size(), 40);
        }
        earlier.program().terminate();
        EXPECT_TRUE(earlier.program().waitForFinished(30000));
        if (run == 1) {
            while (t.elapsed() < 6000)
                earlier.target().poll(10);
            ::kill(target, SIGCONT);
        }
    }
    SerialRoad fresh(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(fresh.start());
    // A window of its own, started after the program, with the focus.
    TargetProcess window(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"), QStringLiteral("Fresh Target"));
    ASSERT_NE(window.waitReady(), 0u);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == window.window(); }, 30000));
    ASSERT_TRUE(fresh.device().write("A1\r"));
    EXPECT_EQ(window.waitForText(QStringLiteral("A1\n"), 30000).toStdString(), "A1\n")
        << window.keys().size() << " keys; active " << activeWindow() << ", target " << window.window();
}

// The same as a person restarting the program on one till: one instance folder and one device,
// the program ended (SIGTERM) in the middle of characters the keymap lacks, once while its target
// is stopped, and started again; the last start's first scan goes into a fresh window that has
// the focus.
TEST(ProgramRestartRoad, ARestartOnTheSameFolderAndDeviceTypesItsFirstScan) {
    setLayout("us");
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(road.start());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        if (run > 0) {
            ASSERT_NE(road.relaunch(), 0u);
            int steady = 0;
            for (int i = 0; i < 200 && steady < 5; ++i) {
                if (activeWindow() == road.target().window()) {
                    ++steady;
                } else {
                    steady = 0;
                    activateWindow(road.target().window());
                }
                road.target().poll(50);
            }
            ASSERT_EQ(steady, 5);
        }
        const int before = static_cast<int>(road.target().text().size());
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(road.device().write(offKeymapText(1000, 40, 200 + static_cast<unsigned>(run)) + "\r"));
        const pid_t target = static_cast<pid_t>(road.target().pid());
        if (run == 1) {
            while (t.elapsed() < 300)
                road.target().poll(10);
            ASSERT_EQ(::kill(target, SIGSTOP), 0);
            while (t.elapsed() < 3000)
                road.target().poll(10);
        } else {
            ASSERT_GE(road.target().waitForLength(before + 40, 60000).size(), before + 40);
        }
        road.program().terminate();
        EXPECT_TRUE(road.program().waitForFinished(30000));
        if (run == 1) {
            while (t.elapsed() < 6000)
                road.target().poll(10);
            ::kill(target, SIGCONT);
        }
    }
    ASSERT_NE(road.relaunch(), 0u);
    TargetProcess window(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window"), QStringLiteral("Fresh Target"));
    ASSERT_NE(window.waitReady(), 0u);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == window.window(); }, 30000));
    ASSERT_TRUE(road.device().write("A1\r"));
    EXPECT_EQ(window.waitForText(QStringLiteral("A1\n"), 30000).toStdString(), "A1\n")
        << window.keys().size() << " keys; active " << activeWindow() << ", fresh " << window.window() << ", main "
        << road.mainWindow();
}
