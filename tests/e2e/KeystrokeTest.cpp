// The keystroke engine and the key sender type into a real window through XTest, on a US
// layout and on a French one (with the engine's AZERTY option), under the X harness.
#include "keys/KeystrokeOutput.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11FocusedClientSync.h"
#include "platform/x11/X11KeySynth.h"
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/KeystrokeControls.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <csignal>
#include <functional>
#include <set>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kTarget = QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/target_window");

void setLayout(const QString& layout) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {layout}), 0) << layout.toStdString();
}

class Keystrokes : public testing::Test {
protected:
    Keystrokes() { addKeystrokeControls(main); }
    ~Keystrokes() override { setLayout("us"); }

    // Starts the target (after the layout is set) and types the text through the engine.
    std::string typeThroughEngine(std::string text, const QString& expected, const QStringList& targetOptions = {}) {
        TargetProcess target(kTarget, QStringLiteral("Corvane Target"), targetOptions);
        EXPECT_NE(target.waitReady(), 0u);
        X11KeySynth synth;
        EXPECT_TRUE(synth.connected());
        KeystrokeOutput output(synth, main, clock);
        const int numBefore = synth.GetKeyState(144) & 1;
        const int capsBefore = synth.GetKeyState(20) & 1;
        output.API_SEND_KEYS(text);
        const QString got = target.waitForText(expected);
        EXPECT_EQ(synth.GetKeyState(144) & 1, numBefore);
        EXPECT_EQ(synth.GetKeyState(20) & 1, capsBefore);
        return got.toStdString();
    }

    ControlSet main;
    SystemClock clock;
};

TEST_F(Keystrokes, MixedLineArrivesIntactOnUsLayout) {
    setLayout("us");
    EXPECT_EQ(X11KeySynth().activeLayout(), "us");
    const QString expected = QString::fromUtf8(
        "Hello World 123\tx,y.z-5*2/1=;[]<>:?!@#$%^&*() \"'_`|\\ \xC3\xA9\xE2\x82\xAC\xC3\xBC\xC3\xBB\xC3\xBF\nDone");
    EXPECT_EQ(typeThroughEngine("Hello World 123{TAB}x,y.z-5*2/1=;[]<>:?!@#${PERCENT}{ACCENTC}&*() \"'_`|\\ "
                                "\xE9\x80\xFC\xFB\xFF{ENTER}Done",
                                expected),
              expected.toStdString());
}

TEST_F(Keystrokes, DigitsArriveAsDigitsOnFrenchLayoutWithTheAzertyOption) {
    setLayout("fr");
    main.setValue("SW_KB_TYPE", Control::True, 1);
    EXPECT_EQ(X11KeySynth().activeLayout(), "fr");
    const QString expected =
        QString::fromUtf8("Azerty QWM 1234567890, 2.5-1 \xC3\xA9\xE2\x82\xAC\xC3\xBC: \"'_|\\\tok\n");
    EXPECT_EQ(typeThroughEngine("Azerty QWM 1234567890, 2.5-1 \xE9\x80\xFC: \"'_|\\{TAB}ok{ENTER}", expected),
              expected.toStdString());
}

TEST_F(Keystrokes, KeySenderTypesTheBraceNotation) {
    setLayout("us");
    TargetProcess target(kTarget);
    ASSERT_NE(target.waitReady(), 0u);
    X11KeySynth synth;
    KeystrokeOutput output(synth, main, clock);
    EXPECT_FALSE(output.sendKeys("ab{NOSUCHKEY}", true));
    EXPECT_FALSE(output.sendKeys("+hello(a\xE9", true)); // unclosed group
    EXPECT_TRUE(output.sendKeys("+hello{TAB 2}x{+}{{}{}}~+(ab)\xE9{BS}", true));
    const QString expected = QStringLiteral("Hello\t\tx+{}\nAB");
    EXPECT_EQ(target.waitForText(expected).toStdString(), expected.toStdString());
}

// The Qt keys the window received, in order, that are not plain text keys.
std::vector<int> namedKeys(const TargetProcess& target) {
    std::vector<int> keys;
    for (const TargetProcess::Key& k : target.keys())
        if (k.qtKey >= Qt::Key_Escape && k.qtKey != Qt::Key_NumLock && k.qtKey != Qt::Key_CapsLock)
            keys.push_back(k.qtKey);
    return keys;
}

TEST_F(Keystrokes, FunctionKeysArriveThroughTheEngineTheKeySenderAndKeyEvents) {
    setLayout("us");
    TargetProcess target(kTarget);
    ASSERT_NE(target.waitReady(), 0u);
    X11KeySynth synth;
    KeystrokeOutput output(synth, main, clock);
    std::string text = "{F1}{F2}{F3}{F4}{F5}{F6}{F7}{F8}{F9}{F10}{F11}{F12}{HELP}a";
    output.API_SEND_KEYS(text);
    ASSERT_EQ(target.waitForText(QStringLiteral("a")).toStdString(), "a")
        << "named keys the target received: " << testing::PrintToString(namedKeys(target));
    EXPECT_TRUE(output.sendKeys("{F1}{F12}{F13}{F15}b", true));
    ASSERT_EQ(target.waitForText(QStringLiteral("ab")).toStdString(), "ab");
    // keybd_event of F13 to F24 (keys this keymap lacks: typed on a borrowed keycode), but for
    // F14, F16, F18 and F20, which the field takes as its undo, copy, paste and cut keys.
    const std::vector<int> moreKeys = {13, 15, 17, 19, 21, 22, 23, 24};
    for (int f : moreKeys) {
        const int vk = 111 + f;
        output.keybdEvent(vk, 0, 0);
        output.keybdEvent(vk, 0, KeySynth::KEYUP);
    }
    EXPECT_TRUE(output.sendKeys("c", true));
    ASSERT_EQ(target.waitForText(QStringLiteral("abc")).toStdString(), "abc");
    std::vector<int> expected;
    for (int f = 0; f < 12; ++f)
        expected.push_back(Qt::Key_F1 + f);
    expected.push_back(Qt::Key_F1); // {HELP}
    for (int f : {1, 12, 13, 15})
        expected.push_back(Qt::Key_F1 + f - 1);
    for (int f : moreKeys)
        expected.push_back(Qt::Key_F1 + f - 1);
    EXPECT_EQ(namedKeys(target), expected);
}

// Every virtual key that the keystroke engine and the key sender name can be typed on the
// layouts the program meets, on the keymap or on a borrowed keycode.
TEST_F(Keystrokes, EveryNamedVirtualKeyHasAKeyOnEachLayout) {
    std::vector<int> named = {3,  8,  9,  12, 13, 16,  17,  18,  19,  20,  27,  32,  33,  34,  35,  36,  37,  38,  39,
                              40, 44, 45, 46, 47, 106, 107, 109, 110, 111, 144, 145, 186, 187, 188, 190, 191, 219, 221};
    for (int vk = 48; vk <= 57; ++vk)
        named.push_back(vk);
    for (int vk = 65; vk <= 90; ++vk)
        named.push_back(vk);
    for (int vk = 112; vk <= 135; ++vk)
        named.push_back(vk);
    for (int vk = 166; vk <= 183; ++vk)
        named.push_back(vk);
    for (const char* layout : {"us", "fr", "de"}) {
        setLayout(layout);
        X11KeySynth synth;
        for (int vk : named)
            EXPECT_TRUE(synth.canType({false, vk})) << layout << " virtual key " << vk;
        // Mouse buttons and unassigned codes name no key.
        for (int vk : {1, 2, 7, 10, 0x3A, 0x88, 0xFF})
            EXPECT_FALSE(synth.canType({false, vk})) << layout << " virtual key " << vk;
    }
}

// The characters a US keyboard gives with Shift on the digit row are typed by the key that
// gives them in the active layout; the AZERTY option still types digits with Shift.
TEST_F(Keystrokes, PunctuationOfTheDigitRowArrivesOnFrenchAndGermanLayouts) {
    struct Case {
        const char* layout;
        int kbType; // SW_KB_TYPE option selected
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"fr", 1, "!@#$%^&()*{%}{^}{PERCENT}{ACCENTC} 1234567890", "!@#$%^&()*%^%^ 1234567890"},
        {"fr", 0, "!@#$%^&()*{%}{^}{PERCENT}{ACCENTC}x", "!@#$%^&()*%^%^x"},
        {"de", 0, "!@#$%^&()*{%}{^}{PERCENT}{ACCENTC} 1234567890 {}[]<>:?;=yz",
         "!@#$%^&()*%^%^ 1234567890 {}[]<>:?;=yz"},
        {"us", 0, "!@#$%^&()*{%}{^}{PERCENT}{ACCENTC}", "!@#$%^&()*%^%^"},
    };
    for (const Case& c : cases) {
        setLayout(c.layout);
        main.setValue("SW_KB_TYPE", Control::True, c.kbType);
        const QString expected = QString::fromLatin1(c.expected);
        EXPECT_EQ(typeThroughEngine(c.text, expected), c.expected) << c.layout << " option " << c.kbType;
    }
}

// A character of the paste list goes through the clipboard: the target reads the character,
// and the clipboard holds its old text again afterwards.
TEST_F(Keystrokes, PasteListCharacterArrivesAndTheClipboardComesBack) {
    setLayout("us");
    TargetProcess target(kTarget);
    ASSERT_NE(target.waitReady(), 0u);
    X11KeySynth synth;
    QtClipboard clipboard;
    clipboard.setText("OLD");
    main.setText("INP_CAR_EXP", "e!");
    KeystrokeOutput output(synth, main, clock, &clipboard);
    std::string text = "hello! help";
    output.API_SEND_KEYS(text);
    EXPECT_EQ(target.waitForText(QStringLiteral("hello! help")).toStdString(), "hello! help");
    EXPECT_EQ(clipboard.text(), "OLD");
}

// Last: every borrowed keycode rebound makes the window manager grab its keys again, which
// keeps it busy for a while afterwards.
// The back end keeps the keymap between calls until X reports a change: a layout switched
// between two calls of one engine is typed in the new layout.
TEST_F(Keystrokes, OneEngineFollowsALayoutChangeBetweenCalls) {
    setLayout("us");
    TargetProcess target(kTarget);
    ASSERT_NE(target.waitReady(), 0u);
    X11KeySynth synth;
    KeystrokeOutput output(synth, main, clock);
    std::string first = "qaz";
    output.API_SEND_KEYS(first);
    ASSERT_EQ(target.waitForText(QStringLiteral("qaz")).toStdString(), "qaz");
    setLayout("fr");
    std::string second = "qaz";
    output.API_SEND_KEYS(second);
    EXPECT_EQ(target.waitForText(QStringLiteral("qazqaz")).toStdString(), "qazqaz");
}

TEST_F(Keystrokes, MoreDistinctCharactersThanSpareKeycodesArriveIntact) {
    setLayout("us");
    std::string text;
    for (int c = 0xC0; c <= 0xFF; ++c)
        text += static_cast<char>(c);
    const QString expected = ansiToQString(text);
    EXPECT_EQ(typeThroughEngine(text, expected), expected.toStdString());
}

// Characters that are not on the keymap, more distinct ones than there are spare keycodes and
// in an order that uses them again and again: every one is typed, in order, into a window that
// answers pings and into one that does not (where a keycode is rebound only well after its last
// use).
TEST_F(Keystrokes, OffKeymapTextArrivesWhateverTheOrderOfItsCharacters) {
    setLayout("us");
    // 20 distinct characters, then the first 19 again.
    std::string twentyThenAgain;
    for (int c = 0; c < 20; ++c)
        twentyThenAgain += static_cast<char>(0xC0 + c);
    twentyThenAgain += twentyThenAgain.substr(0, 19);
    // 300 characters drawn from 40 (0xC0 to 0xE7, in a fixed pseudo-random order).
    const std::string drawn = offKeymapText(300, 40, 12345);
    struct Case {
        const char* name;
        std::string text;
        QStringList targetOptions;
    };
    const Case cases[] = {
        {"20 then 19 again", twentyThenAgain, {}},
        {"300 of 40", drawn, {}},
        {"20 then 19 again, no pings", twentyThenAgain, {QStringLiteral("--no-ping")}},
        {"300 of 40, no pings", drawn, {QStringLiteral("--no-ping")}},
    };
    for (const Case& c : cases) {
        const QString expected = ansiToQString(c.text);
        EXPECT_EQ(typeThroughEngine(c.text, expected, c.targetOptions), expected.toStdString()) << c.name;
    }
}

// How many stretches a text falls into, each needing no more distinct characters than there
// are spare keycodes: the batches its borrowed characters are bound in.
int stretchesOf(const std::string& text, int spares) {
    int stretches = 0;
    std::set<char> inStretch;
    for (char c : text) {
        if (inStretch.count(c))
            continue;
        if (inStretch.empty() || static_cast<int>(inStretch.size()) == spares) {
            ++stretches;
            inStretch.clear();
        }
        inStretch.insert(c);
    }
    return stretches;
}

// Every keymap change makes each client on the display reload its keymap (the window manager
// its key grabs too): a line of characters the keymap lacks changes it once per batch of
// borrowed keycodes, and once more when they are given back at rest (the X server tells of each
// such change twice). Given back, every key is exactly as it was, on a US and on a German layout.
TEST_F(Keystrokes, BorrowedKeycodesChangeTheKeymapOncePerBatchAndComeBackAsTheyWere) {
    // 60 characters neither layout has on its first two levels.
    std::string sixty;
    for (int c = 0xC0; c <= 0xFA; ++c)
        if (std::string("\xC4\xD6\xDC\xDF\xE4\xF6").find(static_cast<char>(c)) == std::string::npos)
            sixty += static_cast<char>(c);
    sixty += "\xA1\xA2\xA3\xA4\xA5\xA6\xA9";
    ASSERT_EQ(sixty.size(), 60u);
    // 300 characters drawn from them, in a fixed pseudo-random order.
    std::string text;
    unsigned seed = 51;
    for (int k = 0; k < 300; ++k) {
        seed = seed * 1103515245u + 12345u;
        text += sixty[(seed >> 16) % 60];
    }
    for (const char* layout : {"us", "de"}) {
        setLayout(layout);
        const std::string before = keymapDump();
        ASSERT_FALSE(before.empty());
        TargetProcess target(kTarget);
        ASSERT_NE(target.waitReady(), 0u);
        KeymapChanges changes;
        X11KeySynth synth;
        KeystrokeOutput output(synth, main, clock);
        std::string line = text;
        output.API_SEND_KEYS(line);
        const QString expected = ansiToQString(text);
        EXPECT_EQ(target.waitForText(expected).toStdString(), expected.toStdString()) << layout;
        const int batches = stretchesOf(text, synth.spareKeycodes());
        EXPECT_GE(changes.count(), 1) << layout;
        // The keycodes are given back a while after their last use.
        EXPECT_TRUE(waitUntil([&] { return keymapDump() == before; })) << layout;
        EXPECT_LE(changes.count(), 2 * (batches + 1)) << layout << ": " << batches << " batches";
    }
}

// A window that names the program's process id is the program's own only when it names this host
// too (a program in front of it gets no text and is never pinged): a window of a remote client
// with the same number gets the text, and answers the pings that pace it.
TEST_F(Keystrokes, AWindowWithTheProgramsProcessIdOfAnotherHostGetsTheText) {
    setLayout("us");
    TargetProcess target(kTarget);
    const unsigned long window = target.waitReady();
    ASSERT_NE(window, 0u);
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11 && x11->display());
    Display* d = x11->display();
    const auto claim = [&](const char* host) { setWindowClient(window, static_cast<unsigned long>(getpid()), host); };
    char thisHost[256] = {};
    ASSERT_EQ(gethostname(thisHost, sizeof thisHost - 1), 0);
    X11WindowSystem windows;
    X11KeySynth synth;
    KeystrokeOutput output(synth, main, clock, nullptr, &windows);

    claim("till-2.example");
    EXPECT_EQ(pingableFocusedClient(d), window);
    std::string text = "remote";
    output.API_SEND_KEYS(text);
    EXPECT_TRUE(output.sendKeys(" till", true));
    EXPECT_EQ(target.waitForText(QStringLiteral("remote till")).toStdString(), "remote till");

    claim(thisHost);
    EXPECT_EQ(pingableFocusedClient(d), 0u);
    EXPECT_FALSE(output.sendKeys("x", true));
}

// The answer to the pace's ping may come while the program asks the display something outside a
// typing call (the lock keys, a key's state, the layout, whether a key can be typed): the request
// reads it into Xlib's queue, where the connection's socket notifier does not see it. Each such
// request reads what came, so the ping is let go at once, with no further event on the connection.
TEST_F(Keystrokes, AnAnswerThatComesDuringARequestBetweenCallsReleasesThePacePing) {
    setLayout("us");
    struct Case {
        const char* name;
        std::function<void(X11KeySynth&)> ask;
    };
    const Case cases[] = {
        {"lockStates", [](X11KeySynth& s) { s.lockStates(); }},
        {"GetKeyState", [](X11KeySynth& s) { s.GetKeyState(20); }},
        {"activeLayout", [](X11KeySynth& s) { s.activeLayout(); }},
        {"canType",
         [](X11KeySynth& s) {
             s.canType({true, 0xE9});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetProcess target(kTarget);
        ASSERT_NE(target.waitReady(), 0u);
        X11KeySynth synth;
        KeystrokeOutput output(synth, main, clock);
        // 300 keys: a ping goes out after 256 of them; the stopped target answers it only once
        // it goes on.
        const pid_t pid = static_cast<pid_t>(target.pid());
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        std::string text(300, 'a');
        output.API_SEND_KEYS(text);
        ASSERT_TRUE(synth.pacePingOut());
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        // Every key taken means the answer, sent before the last keys, is on its way; no event
        // loop runs meanwhile.
        ASSERT_EQ(target.waitForText(QString(300, QLatin1Char('a'))).size(), 300);
        QThread::msleep(100);
        c.ask(synth);
        QElapsedTimer t;
        t.start();
        while (synth.pacePingOut() && t.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(synth.pacePingOut()) << "the answer waits in Xlib's queue";
    }
}

} // namespace
