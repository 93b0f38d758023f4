// Borrowed keycodes when a window goes or stops for good, end to end: the real program, a device on
// a pseudo-terminal, real target windows. A window that is destroyed holds no keycode; one whose
// line was given up, or that has not answered for 30 s while another window needs its keycodes,
// loses its claim (told); so the next window's lines arrive whole, and a while after the last one
// every borrowed keycode is back as it was. A layout switch by another program while a window
// holds keys unread on borrowed keycodes is told. A fresh Xlib program that reads the keymap at
// its first key and asks for the notices of its changes only later gets a whole off-keymap line
// typed right after its first scan.
#include "platform/Ansi.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kTargetProgram = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");

// Characters a US keymap lacks, from first to last (no soft hyphen: a text field may drop it).
std::string offKeymapRange(int first, int last) {
    std::string text;
    for (int c = first; c <= last; ++c)
        if (c != 0xAD)
            text += static_cast<char>(c);
    return text;
}

// 48 characters that offKeymapText(n, 40, ...) never draws (it draws from 0xC0 to 0xE7).
std::string fortyEightOthers() {
    return offKeymapRange(0xE8, 0xFF) + offKeymapRange(0xA1, 0xB9);
}

std::string hexId(unsigned long w) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

// What a row leaves for the common checks: when the other window's last line arrived.
struct Row {
    const char* id; // the test's name
    const char* name;
    QStringList targetOptions;
    // Runs the row on the started road; the program's stderr goes to the file errors names. Sets
    // lastArrived once the other window's lines are whole; a target it stops stays stopped until
    // the row's checks are done.
    std::function<void(SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived,
                       std::unique_ptr<StoppedProcess>& stopped)>
        run;
};

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// The 38 characters 0xC0 to 0xE5: every spare keycode, two to each.
std::string thirtyEight() {
    return offKeymapRange(0xC0, 0xE5);
}

// The other window gets the focus and a line of characters not bound yet, which needs keycodes
// the stopped target holds: the line arrives whole. With told, it waited for the bound (30 s of
// silence) and went as the target's claims went: the program has named the target and said so.
void otherWindowNeedsTheKeycodes(SerialRoad& road, TargetProcess& other, const QString& errors,
                                 QElapsedTimer& lastArrived, bool told) {
    ASSERT_TRUE(focusOn(other.window()));
    const std::string letters = offKeymapRange(0xE8, 0xF1);
    ASSERT_TRUE(road.device().write(letters + "\r"));
    const QString expected = ansiToQString(letters) + QLatin1Char('\n');
    EXPECT_EQ(other.waitForText(expected, 60000).toStdString(), expected.toStdString())
        << readAll(errors).toStdString() << road.focusReport();
    lastArrived.start();
    const QString said = readAll(errors);
    const QString target =
        QStringLiteral("borrowed keycodes: window ") + QString::fromStdString(hexId(road.target().window()));
    if (told) {
        EXPECT_TRUE(said.contains(target) && said.contains(QStringLiteral("go to another window")))
            << said.toStdString();
    }
}

// Another program switches the keyboard layout (the X server here starts with "us", which
// setxkbmap builds again exactly as it was).
bool switchLayout(const QString& layout) {
    return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0;
}

// The key presses the X server takes from any client (XTest's among them), seen as raw input
// events on the root window: whether one was on a keycode that was empty when the watch began
// (a borrowed one).
class BorrowedKeyPresses {
public:
    BorrowedKeyPresses() : m_display(XOpenDisplay(nullptr)) {
        int event = 0, error = 0, major = 2, minor = 2;
        if (!m_display || !XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error) ||
            XIQueryVersion(m_display, &major, &minor) != Success)
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        int minKc = 0, maxKc = 0, per = 0;
        XDisplayKeycodes(m_display, &minKc, &maxKc);
        KeySym* syms = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minKc), maxKc - minKc + 1, &per);
        for (int kc = minKc; syms && kc <= maxKc; ++kc) {
            bool empty = true;
            for (int c = 0; c < per; ++c)
                empty = empty && syms[(kc - minKc) * per + c] == NoSymbol;
            if (empty)
                m_spare.insert(kc);
        }
        if (syms)
            XFree(syms);
        XSync(m_display, False);
    }
    ~BorrowedKeyPresses() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    BorrowedKeyPresses(const BorrowedKeyPresses&) = delete;
    BorrowedKeyPresses& operator=(const BorrowedKeyPresses&) = delete;

    bool seen() {
        while (m_display && XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
            XGenericEventCookie* cookie = &e.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
                continue;
            if (cookie->evtype == XI_RawKeyPress && m_spare.count(static_cast<XIRawEvent*>(cookie->data)->detail))
                m_seen = true;
            XFreeEventData(m_display, cookie);
        }
        return m_seen;
    }

private:
    Display* m_display;
    int m_opcode = 0;
    std::set<int> m_spare;
    bool m_seen = false;
};

// The target stops, then the line is written: its keys reach the target unread once its
// characters are bound and the first of them is typed on a borrowed keycode.
void stopTargetAndWrite(SerialRoad& road, std::unique_ptr<StoppedProcess>& stopped, const std::string& line) {
    const std::string before = keymapDump();
    BorrowedKeyPresses presses;
    stopped = std::make_unique<StoppedProcess>(road.target().pid());
    ASSERT_TRUE(stopped->ok());
    ASSERT_TRUE(road.device().write(line));
    ASSERT_TRUE(waitUntil([&] { return keymapDump() != before; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return presses.seen(); }, 30000)) << "no key typed on a borrowed keycode";
}

// Waits until the target's text ends so (the last line written has arrived).
bool waitForEnding(TargetProcess& target, const QString& ending) {
    return waitUntil(
        [&] {
            target.poll();
            return target.text().endsWith(ending);
        },
        60000);
}

// How many lines of the text tell that keys sent to the window on borrowed keycodes may read
// changed because another program switched the keyboard layout (or, why empty, for any reason).
int layoutSwitchToldFor(const QString& text, unsigned long window,
                        const QString& why = QStringLiteral("on borrowed keycodes may be lost or read changed: the "
                                                            "keyboard layout was changed by another program")) {
    const QString told = QStringLiteral("characters sent to window ") + QString::fromStdString(hexId(window));
    int lines = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines += line.contains(told) && line.contains(why) ? 1 : 0;
    return lines;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // (a) A pop-up takes a 10-letter scan and closes on its Enter; a second pop-up takes 10 other
        // letters: the closed one never answers again, and holds nothing.
        {"PopUpClosesOnEnter",
         "a pop-up that closes on Enter, then another",
         {QStringLiteral("--close-on-enter")},
         [](SerialRoad& road, const QString&, QElapsedTimer& lastArrived, std::unique_ptr<StoppedProcess>&) {
             const std::string first = offKeymapRange(0xC0, 0xC9);
             ASSERT_TRUE(road.device().write(first + "\r"));
             const QString firstText = ansiToQString(first) + QLatin1Char('\n');
             EXPECT_EQ(road.target().waitForText(firstText, 30000).toStdString(), firstText.toStdString());
             ASSERT_TRUE(waitUntil(
                 [&] {
                     road.target().poll();
                     return road.target().closed();
                 },
                 30000));
             TargetProcess second(kTargetProgram, QStringLiteral("Second Pop-up"),
                                  {QStringLiteral("--close-on-enter")});
             ASSERT_NE(second.waitReady(), 0u);
             ASSERT_TRUE(focusOn(second.window()));
             const std::string other = offKeymapRange(0xCA, 0xD3);
             ASSERT_TRUE(road.device().write(other + "\r"));
             const QString otherText = ansiToQString(other) + QLatin1Char('\n');
             EXPECT_EQ(second.waitForText(otherText, 30000).toStdString(), otherText.toStdString());
             lastArrived.start();
         }},
        // (b) A till stopped 0.3 s into 1,000 letters and killed at 5 s; then another window gets 48
        // letters not bound yet, and a plain scan.
        {"TillKilledInALongLine",
         "a till stopped in a long line and killed, then another window",
         {},
         [](SerialRoad& road, const QString&, QElapsedTimer& lastArrived, std::unique_ptr<StoppedProcess>&) {
             QElapsedTimer t;
             ASSERT_TRUE(road.device().write(offKeymapText(1000, 40, 4242) + "\r"));
             t.start();
             waitUntil([&] { return t.elapsed() >= 300; });
             ASSERT_EQ(::kill(static_cast<pid_t>(road.target().pid()), SIGSTOP), 0);
             waitUntil([&] { return t.elapsed() >= 5000; });
             ASSERT_EQ(::kill(static_cast<pid_t>(road.target().pid()), SIGKILL), 0);
             TargetProcess other(kTargetProgram, QStringLiteral("Other Target"));
             ASSERT_NE(other.waitReady(), 0u);
             ASSERT_TRUE(focusOn(other.window()));
             const std::string letters = fortyEightOthers();
             ASSERT_EQ(letters.size(), 48u);
             ASSERT_TRUE(road.device().write(letters + "\r"));
             ASSERT_TRUE(road.device().write("4006381330001\r"));
             const QString expected = ansiToQString(letters) + QStringLiteral("\n4006381330001\n");
             EXPECT_EQ(other.waitForText(expected, 60000).toStdString(), expected.toStdString());
             lastArrived.start();
         }},
        // (c) A target stopped in the middle of a line; another window has the focus for over 30 s
        // (its begun line is dropped), then takes letters not bound yet.
        {"StoppedTargetsLineDropped",
         "a stopped target whose line is dropped, then another window",
         {},
         [](SerialRoad& road, const QString&, QElapsedTimer& lastArrived, std::unique_ptr<StoppedProcess>& stopped) {
             ASSERT_TRUE(road.device().write(offKeymapText(1000, 40, 99) + "\r"));
             road.target().waitForLength(20, 30000);
             stopped = std::make_unique<StoppedProcess>(road.target().pid());
             ASSERT_TRUE(stopped->ok());
             TargetProcess other(kTargetProgram, QStringLiteral("Other Target"));
             ASSERT_NE(other.waitReady(), 0u);
             ASSERT_TRUE(focusOn(other.window()));
             QElapsedTimer away;
             away.start();
             waitUntil([&] { return away.elapsed() > 32000; }, 40000);
             const std::string letters = offKeymapRange(0xE8, 0xFF) + offKeymapRange(0xA1, 0xA6);
             ASSERT_TRUE(road.device().write(letters + "\r"));
             const QString expected = ansiToQString(letters) + QLatin1Char('\n');
             EXPECT_EQ(other.waitForText(expected, 60000).toStdString(), expected.toStdString());
             lastArrived.start();
         }},
        // (d) A target takes a whole line of 38 characters (every spare keycode, two to each) and
        // stops for good; another window needs its keycodes: its line arrives whole.
        {"TargetStopsForGoodAfterItsLine",
         "a target that took a whole line stops for good, then another window needs its keycodes",
         {},
         [](SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived,
            std::unique_ptr<StoppedProcess>& stopped) {
             TargetProcess other(kTargetProgram, QStringLiteral("Other Target"));
             ASSERT_NE(other.waitReady(), 0u);
             ASSERT_TRUE(focusOn(road.target().window()));
             const std::string line = thirtyEight() + offKeymapText(80, 38, 7);
             ASSERT_TRUE(road.device().write(line + "\r"));
             const QString whole = ansiToQString(line) + QLatin1Char('\n');
             ASSERT_EQ(road.target().waitForText(whole, 30000).toStdString(), whole.toStdString());
             stopped = std::make_unique<StoppedProcess>(road.target().pid());
             ASSERT_TRUE(stopped->ok());
             otherWindowNeedsTheKeycodes(road, other, errors, lastArrived, false);
         }},
        // (d') The same target stopped before it could read its whole line (every spare keycode
        // borrowed for it): its claims go once it has not answered for the bound, the other
        // window's line arrives then, and the program tells which window's unread keys may read
        // changed. The other window is there before the line, so its line comes long before the
        // bound, whatever a busy machine takes to start a window.
        {"TargetStoppedWithItsWholeLineUnread",
         "a target stopped with its whole line unread, then another window needs its keycodes",
         {},
         [](SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived,
            std::unique_ptr<StoppedProcess>& stopped) {
             TargetProcess other(kTargetProgram, QStringLiteral("Other Target"));
             ASSERT_NE(other.waitReady(), 0u);
             ASSERT_TRUE(focusOn(road.target().window()));
             ASSERT_NO_FATAL_FAILURE(
                 stopTargetAndWrite(road, stopped, thirtyEight() + offKeymapText(80, 38, 7) + "\r"));
             otherWindowNeedsTheKeycodes(road, other, errors, lastArrived, true);
         }},
        // (d'') The same, the other window's line coming only after the program gave the stopped
        // target's keycodes back at rest (told): the line binds them again and arrives whole.
        {"OtherLineAfterTheStoppedTargetsKeycodesWentBack",
         "another window's line after a stopped target's keycodes were given back",
         {},
         [](SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived,
            std::unique_ptr<StoppedProcess>& stopped) {
             TargetProcess other(kTargetProgram, QStringLiteral("Other Target"));
             ASSERT_NE(other.waitReady(), 0u);
             ASSERT_TRUE(focusOn(road.target().window()));
             ASSERT_NO_FATAL_FAILURE(
                 stopTargetAndWrite(road, stopped, thirtyEight() + offKeymapText(80, 38, 7) + "\r"));
             ASSERT_TRUE(focusOn(other.window()));
             ASSERT_TRUE(waitUntil([&] { return readAll(errors).contains(QStringLiteral("are given back")); }, 90000))
                 << readAll(errors).toStdString();
             const std::string letters = offKeymapRange(0xE8, 0xF1);
             ASSERT_TRUE(road.device().write(letters + "\r"));
             const QString expected = ansiToQString(letters) + QLatin1Char('\n');
             EXPECT_EQ(other.waitForText(expected, 60000).toStdString(), expected.toStdString())
                 << readAll(errors).toStdString();
             lastArrived.start();
         }},
        // (e) A target stopped with its line unread on borrowed keycodes; another program switches
        // the keyboard layout meanwhile: those keycodes now read as the new layout has them, so
        // the target will read its keys changed or as nothing. The program tells which window.
        {"LayoutSwitchWhileTargetHoldsUnreadKeys",
         "a layout switch while a stopped target holds unread borrowed keys",
         {},
         [](SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived,
            std::unique_ptr<StoppedProcess>& stopped) {
             ASSERT_NO_FATAL_FAILURE(stopTargetAndWrite(road, stopped, thirtyEight() + "\r"));
             ASSERT_TRUE(switchLayout(QStringLiteral("de")));
             const unsigned long target = road.target().window();
             EXPECT_TRUE(waitUntil([&] { return layoutSwitchToldFor(readAll(errors), target) > 0; }, 30000))
                 << readAll(errors).toStdString();
             ASSERT_TRUE(switchLayout(QStringLiteral("us")));
             lastArrived.start();
         }},
        // (f) As (d'), but the other window is up before the target stops, and its line is written
        // right after the target's: the two 30 s clocks (the claim's bound, and how long a line may
        // wait in the queue) start within moments. The line is held at its first key for the
        // target's claim and arrives whole once the claim goes, never dropped before.
        {"OtherLineWrittenRightAfterTheTargetStops",
         "the other window's line written right after the target stops",
         {},
         [](SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived,
            std::unique_ptr<StoppedProcess>& stopped) {
             TargetProcess other(kTargetProgram, QStringLiteral("Other Target"));
             ASSERT_NE(other.waitReady(), 0u);
             ASSERT_TRUE(focusOn(road.target().window()));
             const std::string before = keymapDump();
             stopped = std::make_unique<StoppedProcess>(road.target().pid());
             ASSERT_TRUE(stopped->ok());
             ASSERT_TRUE(road.device().write(thirtyEight() + "\r"));
             ASSERT_TRUE(waitUntil([&] { return keymapDump() != before; }, 30000));
             ASSERT_TRUE(focusOn(other.window()));
             const std::string letters = offKeymapRange(0xE8, 0xF1);
             ASSERT_TRUE(road.device().write(letters + "\r"));
             const QString expected = ansiToQString(letters) + QLatin1Char('\n');
             EXPECT_EQ(other.waitForText(expected, 60000).toStdString(), expected.toStdString())
                 << readAll(errors).toStdString();
             lastArrived.start();
             const QString said = readAll(errors);
             EXPECT_TRUE(said.contains(QStringLiteral("borrowed keycodes: window ") +
                                       QString::fromStdString(hexId(road.target().window()))) &&
                         said.contains(QStringLiteral("go to another window")))
                 << said.toStdString();
         }},
        // (g) As (e), and then the target goes on: the loss is told once for it, on stderr and in
        // the debugger list; the rest of its line, typed with the new layout, and the next scan
        // follow.
        {"LayoutSwitchWhileStoppedTillIsInALongLine",
         "a layout switch while a till stopped in a long line holds unread keys, then the till goes on",
         {},
         [](SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived,
            std::unique_ptr<StoppedProcess>& stopped) {
             const std::string scan = "4006381330001";
             ASSERT_NO_FATAL_FAILURE(
                 stopTargetAndWrite(road, stopped, offKeymapText(600, 40, 68) + "\r" + scan + "\r"));
             ASSERT_TRUE(switchLayout(QStringLiteral("de")));
             const unsigned long till = road.target().window();
             EXPECT_TRUE(waitUntil([&] { return layoutSwitchToldFor(readAll(errors), till) > 0; }, 30000))
                 << readAll(errors).toStdString();
             stopped->resume();
             const QString scanLine = QString::fromStdString(scan) + QLatin1Char('\n');
             EXPECT_TRUE(waitForEnding(road.target(), scanLine)) << road.target().text().toStdString();
             EXPECT_EQ(layoutSwitchToldFor(readAll(errors), till), 1) << readAll(errors).toStdString();
             std::string list;
             EXPECT_TRUE(waitUntil(
                 [&] {
                     list = road.focusReport();
                     return layoutSwitchToldFor(QString::fromStdString(list), till) == 1;
                 },
                 30000))
                 << list;
             ASSERT_TRUE(switchLayout(QStringLiteral("us")));
             lastArrived.start();
         }},
        // (h) A running till takes a long off-keymap line; another program switches the layout in
        // the middle of it. Keys the till has not read at the switch may read changed (the program
        // cannot know how the till reads them): the line and the next scan arrive, and the line
        // arrives whole or its loss is told, once.
        {"LayoutSwitchWhileTillRuns",
         "a layout switch in the middle of a long line into a running till",
         {},
         [](SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived, std::unique_ptr<StoppedProcess>&) {
             const std::string line = offKeymapText(2000, 40, 2026);
             const std::string scan = "4006381330001";
             ASSERT_TRUE(road.device().write(line + "\r" + scan + "\r"));
             road.target().waitForLength(300, 30000);
             ASSERT_TRUE(switchLayout(QStringLiteral("de")));
             // The scan's call begins after the line's has ended, with the switched keymap read.
             const QString scanLine = QString::fromStdString(scan) + QLatin1Char('\n');
             EXPECT_TRUE(waitForEnding(road.target(), scanLine)) << road.target().text().toStdString();
             const QString whole = ansiToQString(line) + QLatin1Char('\n') + scanLine;
             const bool arrivedWhole = road.target().text() == whole;
             const int told = layoutSwitchToldFor(readAll(errors), road.target().window());
             std::printf("the line arrived %s; the loss told %d times\n", arrivedWhole ? "whole" : "changed", told);
             EXPECT_LE(told, 1) << readAll(errors).toStdString();
             EXPECT_TRUE(arrivedWhole || told == 1)
                 << "the line arrived changed, untold\n"
                 << road.target().text().toStdString() << readAll(errors).toStdString();
             ASSERT_TRUE(switchLayout(QStringLiteral("us")));
             lastArrived.start();
         }},
        // (i) A till that answers no pings stops in the middle of a long off-keymap line, whose 40
        // characters need its keycodes rebound again and again, and goes on 3 s later: its process
        // shows it stopped, so no keycode it may still read is rebound meanwhile. The line and the
        // next scan arrive whole, or the loss is told, once.
        {"NoPingTillStoppedInALongLine",
         "a till without pings stopped in a long off-keymap line, then going on",
         {QStringLiteral("--no-ping")},
         [](SerialRoad& road, const QString& errors, QElapsedTimer& lastArrived,
            std::unique_ptr<StoppedProcess>& stopped) {
             const std::string line = offKeymapText(3000, 40, 3131);
             const std::string scan = "4006381330001";
             ASSERT_TRUE(road.device().write(line + "\r" + scan + "\r"));
             road.target().waitForLength(300, 30000);
             stopped = std::make_unique<StoppedProcess>(road.target().pid());
             ASSERT_TRUE(stopped->ok());
             QElapsedTimer away;
             away.start();
             waitUntil([&] { return away.elapsed() >= 3000; }, 10000);
             stopped->resume();
             const QString scanLine = QString::fromStdString(scan) + QLatin1Char('\n');
             EXPECT_TRUE(waitForEnding(road.target(), scanLine)) << road.target().text().size();
             const bool arrivedWhole = road.target().text() == ansiToQString(line) + QLatin1Char('\n') + scanLine;
             const int told = layoutSwitchToldFor(readAll(errors), road.target().window(),
                                                  QStringLiteral("may be lost or read changed"));
             std::printf("the line arrived %s; the loss told %d times\n", arrivedWhole ? "whole" : "changed", told);
             EXPECT_LE(told, 1) << readAll(errors).toStdString();
             EXPECT_TRUE(arrivedWhole || told == 1) << "the line arrived changed, untold\n"
                                                    << readAll(errors).toStdString();
             lastArrived.start();
         }},
    };
    return table;
}

} // namespace

class BorrowedKeycodesRoad : public testing::TestWithParam<size_t> {};

TEST_P(BorrowedKeycodesRoad, AWindowThatGoesOrStopsForGoodPinsNoKeycode) {
    const Row& row = rows()[GetParam()];
    {
        SCOPED_TRACE(row.name);
        const std::string before = keymapDump();
        ASSERT_FALSE(before.empty());
        QTemporaryDir dir;
        const QString errors = dir.filePath(QStringLiteral("stderr"));
        {
            SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
            road.setTargetOptions(row.targetOptions);
            road.setProgramErrorFile(errors);
            ASSERT_TRUE(road.start());
            QElapsedTimer lastArrived;
            std::unique_ptr<StoppedProcess> stopped;
            row.run(road, errors, lastArrived, stopped);
            ASSERT_TRUE(lastArrived.isValid());
            // Every borrowed keycode back as it was, 5 s after the other window's last line.
            EXPECT_TRUE(
                waitUntil([&] { return keymapDump() == before; }, static_cast<int>(5000 - lastArrived.elapsed())))
                << "the keymap was not back " << lastArrived.elapsed() << " ms after the last line\n"
                << readAll(errors).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BorrowedKeycodesRoad, testing::Range<size_t>(0, rows().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return std::string(rows()[info.param].id); });

// A fresh till program reads the keymap at its first key; the scan's first key is that, and the
// off-keymap letters written with the scan need a keymap change right after it. The change waits
// until the till has answered a ping sent after that key (a till without pings: until the gap the
// program allows such a window has passed since that key), so the till has asked for the notices
// of keymap changes by then, and every round's letters arrive whole. Each round starts a new till
// once the borrowed keycodes are back (so each round's letters change the keymap again).
struct FreshTill {
    const char* id;
    QStringList options;
};

void PrintTo(const FreshTill& till, std::ostream* os) {
    *os << till.id;
}

class FreshXlibTill : public testing::TestWithParam<FreshTill> {};

TEST_P(FreshXlibTill, AnOffKeymapLineRightAfterItsFirstScanArrivesWhole) {
    const std::string before = keymapDump();
    ASSERT_FALSE(before.empty());
    QTemporaryDir dir;
    const QString errors = dir.filePath(QStringLiteral("stderr"));
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    road.setProgramErrorFile(errors);
    ASSERT_TRUE(road.start());
    const std::string scan = "4006381330001";
    const std::string letters = offKeymapRange(0xC0, 0xD3);
    ASSERT_EQ(letters.size(), 20u);
    const QString expected =
        QString::fromStdString(scan) + QLatin1Char('\n') + ansiToQString(letters) + QLatin1Char('\n');
    constexpr int kRounds = 10;
    int whole = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_TRUE(waitUntil([&] { return keymapDump() == before; }, 30000)) << "the keycodes were not given back";
        TargetProcess till(kTargetProgram, QStringLiteral("Fresh Till %1").arg(round + 1), GetParam().options);
        ASSERT_NE(till.waitReady(), 0u);
        ASSERT_TRUE(focusOn(till.window()));
        ASSERT_TRUE(road.device().write(scan + "\r" + letters + "\r"));
        const QString got = till.waitForText(expected, 30000);
        EXPECT_EQ(got.toStdString(), expected.toStdString()) << readAll(errors).toStdString();
        whole += got == expected ? 1 : 0;
    }
    EXPECT_EQ(whole, kRounds);
}

INSTANTIATE_TEST_SUITE_P(Tills, FreshXlibTill,
                         testing::Values(FreshTill{"KeymapNoticesAsked300msAfterItsRead",
                                                   {QStringLiteral("--xlib"), QStringLiteral("--late-keymap-notices"),
                                                    QStringLiteral("300")}},
                                         FreshTill{"NoPingsKeymapNoticesAsked300msAfterItsRead",
                                                   {QStringLiteral("--xlib"), QStringLiteral("--no-ping"),
                                                    QStringLiteral("--late-keymap-notices"), QStringLiteral("300")}},
                                         FreshTill{"PlainXlibLookup", {QStringLiteral("--xlib")}}),
                         [](const testing::TestParamInfo<FreshTill>& info) { return std::string(info.param.id); });
