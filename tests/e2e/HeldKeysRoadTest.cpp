// A line goes whole into one window, in its order, end to end: the real program, a device on a
// pseudo-terminal (and a TCP peer), the real target window, stopped (SIGSTOP) as a till that
// hangs, a second window the person clicks meanwhile, and a question a rule asks. The rest of a
// line the target was not ready for goes only into the window the line began in; nothing else is
// typed into that window meanwhile, from any device; a borrowed keycode whose keys a stopped
// window has not read keeps its meaning, whichever window has the focus; and the program's own
// window answers all along.
#include "pipeline/KeyboardQueue.h"
#include "platform/Ansi.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>
// X11 last: its macros clash with the headers above (and with the code below: undone).
#include <X11/Xlib.h>
#undef True
#undef False

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kTargetProgram = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");
// The program's mark while keys wait for a target that does not answer (pipeline/KeyboardQueue.h).
const std::string kNotAnswering = KeyboardQueue::kNotAnsweringMark;

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The program also as a TCP server on port (end character 13, no prefix).
std::function<void(ConfigFiles&)> alsoTcp(int port, std::vector<std::pair<std::string, std::string>> rules = {}) {
    return [port, rules](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        files.controls.setText("INP_TCP_ETX", "13");
        for (const auto& [find, replace] : rules)
            files.rules.push_back({find, replace});
    };
}

bool connectWhenListening(QTcpSocket& s, int port) {
    return waitUntil(
        [&] {
            if (s.state() == QAbstractSocket::ConnectedState)
                return true;
            if (s.state() == QAbstractSocket::UnconnectedState)
                s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            return false;
        },
        30000);
}

void send(QTcpSocket& socket, const char* text) {
    socket.write(text);
    socket.waitForBytesWritten(2000);
}

} // namespace

// 1,000 characters a US keymap lacks (drawn from 40) into window A, which stops in the middle; the
// person clicks window B, where a scan of the same device arrives whole, and back into A 6 s
// later: A gets the whole line unchanged, then the next scan as a line of its own; B only the line
// that came while it had the focus. The program's window answers all along.
TEST(HeldKeysRoad, ARestGoesOnlyIntoTheWindowItsLineBeganIn) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    TargetProcess other(kTargetProgram, QStringLiteral("Other Target"));
    ASSERT_NE(other.waitReady(), 0u);
    ASSERT_TRUE(focusOn(road.target().window()));

    const std::string line = offKeymapText(1000, 40, 777);
    ASSERT_TRUE(road.device().write(line + "\r"));
    road.target().waitForLength(20, 30000);
    StoppedProcess stopped(road.target().pid());
    ASSERT_TRUE(stopped.ok());
    QElapsedTimer t;
    t.start();
    // The person clicks B once the program has stopped typing into A (A has left a ping
    // unanswered, and the program shows that the rest waits for it), its window answering all
    // along: keys on their way at the moment of a click would go wherever the focus is then,
    // whatever the program does.
    bool held = false;
    EXPECT_GE(slowestAnswerUntil(
                  road.mainWindow(), [&] { return held; }, [&] { held = road.shows(kNotAnswering); }),
              0)
        << "the program's window did not answer while the target was stopped";
    ASSERT_TRUE(held) << "the rest is not held for the stopped target";
    t.restart();
    ASSERT_TRUE(focusOn(other.window()));
    ASSERT_TRUE(road.device().write("4006381330001\r"));
    const QString otherScan = QStringLiteral("4006381330001\n");
    bool scanWhole = false;
    const long long slowest = slowestAnswerUntil(
        road.mainWindow(), [&] { return t.elapsed() > 6000; },
        [&] {
            other.poll();
            scanWhole = scanWhole || other.text() == otherScan;
        });
    EXPECT_GE(slowest, 0) << "the program's window did not answer while the target was stopped";
    EXPECT_EQ(other.waitForText(otherScan, 30000), otherScan);

    ASSERT_TRUE(focusOn(road.target().window()));
    stopped.resume();
    const QString expected = ansiToQString(line) + QLatin1Char('\n');
    EXPECT_EQ(road.target().waitForText(expected, 60000).toStdString(), expected.toStdString());
    ASSERT_TRUE(road.device().write("5012345678900\r"));
    const QString withNext = expected + QStringLiteral("5012345678900\n");
    EXPECT_EQ(road.target().waitForText(withNext, 30000).toStdString(), withNext.toStdString());
    other.poll(500);
    EXPECT_EQ(other.text(), otherScan) << "window B got keys of the line that began in A";
}

// A 30-character off-keymap scan typed whole into a target that was already stopped; the person
// clicks another window, where a scan arrives; the borrowed keycodes are not given back while the
// stopped target has not read their keys, so once it goes on it reads all 30 as they were sent.
TEST(HeldKeysRoad, BorrowedKeysAStoppedWindowHasNotReadKeepTheirMeaningWhileAnotherHasTheFocus) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(road.start());
    TargetProcess other(kTargetProgram, QStringLiteral("Other Target"));
    ASSERT_NE(other.waitReady(), 0u);
    ASSERT_TRUE(focusOn(road.target().window()));

    const std::string scan = offKeymapText(30, 15, 31);
    StoppedProcess stopped(road.target().pid());
    ASSERT_TRUE(stopped.ok());
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(road.device().write(scan + "\r"));
    // The scan is typed once its first character is bound on a borrowed keycode.
    const KeySym first = static_cast<unsigned char>(scan[0]);
    EXPECT_TRUE(waitUntil(
        [&] {
            // A fresh connection reads the keymap as it is now.
            Display* d = XOpenDisplay(nullptr);
            const bool bound = d && XKeysymToKeycode(d, first) != 0;
            if (d)
                XCloseDisplay(d);
            return bound;
        },
        30000));
    ASSERT_TRUE(focusOn(other.window()));
    ASSERT_TRUE(road.device().write("123\r"));
    EXPECT_EQ(other.waitForText(QStringLiteral("123\n"), 30000), QStringLiteral("123\n"));
    // Past the time a borrowed keycode is given back at rest.
    while (t.elapsed() < 4000)
        other.poll(50);
    stopped.resume();
    const QString expected = ansiToQString(scan) + QLatin1Char('\n');
    EXPECT_EQ(road.target().waitForText(expected, 30000).toStdString(), expected.toStdString());
}

// The serial device's 400 off-keymap characters into a window without pings; meanwhile a TCP
// scan LOT makes a rule ask for the lot number. The rest of the serial line, held back before the
// question opened, is not typed into it: the next scan answers it, and the serial line goes on
// whole in the target once the question is closed, followed by the line that asked.
TEST(HeldKeysRoad, ARestHeldBeforeAQuestionOpenedWaitsUntilItIsClosed) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200",
                    alsoTcp(port, {{"LOT", "LOT:{INPUT_BOX[Scan the lot number,Lot]}"}}));
    road.setTargetOptions({QStringLiteral("--no-ping")});
    ASSERT_TRUE(road.start());
    QTcpSocket scanner;
    ASSERT_TRUE(connectWhenListening(scanner, port));
    const std::string text = offKeymapText(400, 60, 99);
    ASSERT_TRUE(road.device().write(text + "\r"));
    ASSERT_FALSE(road.target().waitForLength(1, 30000).isEmpty());
    send(scanner, "LOT\r");
    const unsigned long prompt = waitForViewableWindow("Lot", 30000);
    ASSERT_NE(prompt, 0u) << "no question was asked";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == prompt; }, 10000)) << "the question has no focus";
    send(scanner, "L4711\r");
    EXPECT_TRUE(waitUntil([&] { return !windowViewable(prompt); }, 30000)) << "the question is still open";
    const QString expected = ansiToQString(text) + QStringLiteral("\nLOT:L4711\n");
    EXPECT_EQ(road.target().waitForText(expected, 60000).toStdString(), expected.toStdString());
}

// A target stopped for 40 s in the middle of a line (longer than any wait of a line for its
// window): the rest waits for it however long (the program shows so), the program's window
// answering all along, and goes on when it resumes; the next scan arrives as a line of its own,
// not glued to a cut line. The target keeps its text unshown: a shown field lays its whole
// paragraph out again at each key, and a busy machine then takes minutes over the last thousand
// keys of one 4,000-character line.
TEST(HeldKeysRoad, ARestWaitsForAStoppedTargetHoweverLong) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    road.setTargetOptions({QStringLiteral("--unshown")});
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    std::string line;
    for (int k = 0; k < 4000; ++k)
        line += static_cast<char>('a' + k % 26);
    ASSERT_TRUE(road.device().write(line + "\r"));
    road.target().waitForLength(50, 30000);
    StoppedProcess stopped(road.target().pid());
    ASSERT_TRUE(stopped.ok());
    QElapsedTimer t;
    t.start();
    bool held = false;
    // The scenario's length of the stop, not a wait for a state.
    const long long slowest = slowestAnswerUntil(
        road.mainWindow(), [&] { return t.elapsed() > 40000; }, [&] { held = held || road.shows(kNotAnswering); });
    EXPECT_GE(slowest, 0) << "the program's window did not answer while the target was stopped";
    EXPECT_TRUE(held) << "the rest was not held for the stopped target";
    stopped.resume();
    const QString expected = QString::fromStdString(line + "\n");
    EXPECT_EQ(road.target().waitForText(expected, 120000).size(), expected.size());
    ASSERT_TRUE(road.device().write("4006381330001\r"));
    const QString withNext = expected + QStringLiteral("4006381330001\n");
    EXPECT_EQ(road.target().waitForText(withNext, 30000).toStdString(), withNext.toStdString());
}

// A rule types "first-" with "{TX_KEYB[", then its call yields three times ({APP[ of a window that
// does not exist waits 0.05 s each) before the line's own text "second" comes; a TCP scan arrives
// 20-60 ms after the serial line. The target gets each line whole: "first-second", and the scan
// before or after it, never between its parts.
TEST(HeldKeysRoad, ALinesKeystrokeTextAndItsOwnTextAreNotPartedByAnotherDevicesScan) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200",
                    alsoTcp(port, {{"QQ", "{TX_KEYB[first-]}{APP[No such window]}{APP[No such window]}"
                                          "{APP[No such window]}second"}}));
    ASSERT_TRUE(road.start());
    QTcpSocket scanner;
    ASSERT_TRUE(connectWhenListening(scanner, port));
    QString typed;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(road.device().write("QQ\r"));
        // The scenario's gap between the two devices, not a wait for a state.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 10 * round));
        send(scanner, "SCAN\r");
        const QString lineFirst = typed + QStringLiteral("first-second\nSCAN\n");
        const QString scanFirst = typed + QStringLiteral("SCAN\nfirst-second\n");
        road.target().waitForLength(static_cast<int>(lineFirst.size()), 30000);
        road.target().poll(300);
        const QString got = road.target().text();
        EXPECT_TRUE(got == lineFirst || got == scanFirst) << got.toStdString();
        if (HasFailure())
            break;
        typed = got;
    }
}
