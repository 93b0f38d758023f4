// The X11 key synthesis against a real X server: borrowed keycodes carrying two characters each,
// with CapsLock off and on; records of borrowed keycodes on the root window that do not read; the
// numbers of the pings of two programs; a window destroyed while it holds borrowed keycodes;
// another program's layout switch, seen inside a call (told once the call ends), in the middle of
// a call (its rest typed as the new layout has it), before a window answered for its keys (told)
// and before the first line (which is typed as the new layout has it).
#include "keys/KeystrokeOutput.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/controls/ControlSet.h"
#include "platform/x11/X11BorrowedKeymap.h"
#include "platform/x11/X11KeySynth.h"
#include "tests/e2e/KeySynthFixture.h"
#include "tests/support/KeystrokeControls.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>
// X11 last: its macros clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace corvane;
using namespace corvane::test;

namespace {

bool capsLocked() {
    Connection c;
    XkbStateRec state{};
    XkbGetState(c.get(), XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
}

// The keycodes that carry the keysyms now, as a fresh connection reads the keymap.
std::set<int> keycodesOf(const std::vector<KeySym>& syms) {
    Connection c;
    std::set<int> keycodes;
    for (KeySym s : syms)
        if (const KeyCode kc = XKeysymToKeycode(c.get(), s))
            keycodes.insert(kc);
    return keycodes;
}

// How many of the synth's notices tell that a layout switch by another program may have changed
// what the window was sent.
long layoutSwitchTold(const std::vector<std::string>& notices, unsigned long window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    return std::count_if(notices.begin(), notices.end(), [&](const std::string& n) {
        return n.find("characters sent to window " + std::string(id)) != std::string::npos &&
               n.find("the keyboard layout was changed by another program") != std::string::npos;
    });
}

// 38 distinct characters the keymap lacks (capitals and small letters among them), typed again and
// again through the key sender, which leaves CapsLock as it finds it: 19 spare keycodes take them
// all, two to a keycode, in one keymap change; each arrives as itself into a window that answers
// pings and one that does not, with CapsLock off and on; afterwards the keymap is as it was and
// CapsLock as it was.
TEST_F(KeySynthX, ThirtyEightBorrowedCharactersBindOnceTwoToAKeycodeAndArriveAsThemselves) {
    std::string distinct;
    for (int c = 0xC0; c < 0xC0 + 38; ++c)
        distinct += static_cast<char>(c);
    std::string text = distinct;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < distinct.size(); ++i)
            text += distinct[(i * 7 + static_cast<size_t>(round) * 5) % distinct.size()];
    std::vector<KeySym> syms;
    for (char c : distinct)
        syms.push_back(static_cast<unsigned char>(c));
    const std::string before = keymapDump();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(keycodesOf(syms).empty()) << "the keymap has some of them";

    struct Case {
        const char* name;
        QStringList targetOptions;
        bool caps;
    };
    const Case cases[] = {
        {"pings, CapsLock off", {}, false},
        {"pings, CapsLock on", {}, true},
        {"no pings, CapsLock off", {QStringLiteral("--no-ping")}, false},
        {"no pings, CapsLock on", {QStringLiteral("--no-ping")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetProcess target(kTarget, QStringLiteral("Corvane Target"), c.targetOptions);
        ASSERT_NE(target.waitReady(), 0u);
        lockCaps(c.caps);
        X11KeySynth synth;
        ASSERT_EQ(synth.spareKeycodes(), 19);
        KeystrokeOutput output(synth, main, clock);
        KeymapChanges changes;
        ASSERT_TRUE(output.sendKeys(text, true));
        const QString expected = ansiToQString(text);
        EXPECT_EQ(target.waitForText(expected).toStdString(), expected.toStdString());
        EXPECT_EQ(keycodesOf(syms).size(), 19u) << "not two to a keycode";
        // One request reaches every client as two notifications (the core keyboard and its device).
        EXPECT_EQ(changes.count(), 2) << "bound in more than one keymap change";
        EXPECT_EQ(capsLocked(), c.caps);
        EXPECT_TRUE(waitUntil([&] { return keymapDump() == before; })) << "not given back as it was";
        lockCaps(false);
    }
}

// The record a killed program left, with one keycode's former state made unreadable, as any client
// could write it. A start of key synthesis leaves such a record and the keymap alone and says so
// once in its notices; a record that reads gives its keycodes back, untold.
TEST_F(KeySynthX, ARecordOfBorrowedKeycodesThatDoesNotReadIsIgnoredWithOneNotice) {
    int numTypes = 0;
    {
        Connection c;
        XkbDescPtr xkb = XkbGetMap(c.get(), XkbKeyTypesMask, XkbUseCoreKbd);
        ASSERT_TRUE(xkb && xkb->map);
        numTypes = xkb->map->num_types;
        XkbFreeKeyboard(xkb, 0, True);
    }
    const std::string n = std::to_string(numTypes);
    const unsigned long sym = 0x010000e9;
    struct Case {
        const char* name;
        std::string held; // group info, width, four key types, count, symbols
        bool reads;
    };
    const Case cases[] = {
        {"as written", "", true},
        {"5 groups", "5 1 0 0 0 0 5 1 2 3 4 5", false},
        {"a key type at the count", "1 1 " + n + " 0 0 0 1 " + std::to_string(sym), false},
        {"a key type past the count", "1 1 200 0 0 0 1 " + std::to_string(sym), false},
        {"count not width x groups", "1 2 1 0 0 0 3 1 2 3", false},
        {"width 5", "1 5 0 0 0 0 5 1 2 3 4 5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLayout("us");
        const std::string before = keymapDump();
        // A program binds two keycodes and is killed: its record stays on the root window.
        QProcess borrower;
        borrower.start(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/borrow_keycodes"),
                       {QStringLiteral("100"), QStringLiteral("101")});
        ASSERT_TRUE(borrower.waitForReadyRead(30000));
        ASSERT_TRUE(borrower.readLine().startsWith("bound"));
        borrower.kill();
        borrower.waitForFinished(10000);
        const std::string left = keymapDump();
        ASSERT_NE(left, before);

        Connection x;
        Display* d = x.get();
        const Window root = DefaultRootWindow(d);
        int count = 0;
        Atom* atoms = XListProperties(d, root, &count);
        Atom record = None;
        for (int i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, atoms[i]);
            if (name && std::string(name).rfind(X11BorrowedKeymap::kRecordPrefix, 0) == 0)
                record = atoms[i];
            if (name)
                XFree(name);
        }
        if (atoms)
            XFree(atoms);
        ASSERT_NE(record, None);
        if (!c.held.empty()) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            ASSERT_EQ(XGetWindowProperty(d, root, record, 0, 1 << 20, False, XA_STRING, &type, &format, &items, &after,
                                         &data),
                      Success);
            std::istringstream in(std::string(reinterpret_cast<char*>(data), items));
            XFree(data);
            // The first keycode's line: keycode, what it held, what it was given.
            std::string owner, line, rewritten;
            std::getline(in, owner);
            rewritten = owner + "\n";
            bool done = false;
            while (std::getline(in, line)) {
                std::istringstream f(line);
                std::vector<std::string> w;
                for (std::string word; f >> word;)
                    w.push_back(word);
                if (!done && w.size() > 8) {
                    const size_t heldCount = std::stoul(w[7]);
                    std::string given;
                    for (size_t i = 8 + heldCount; i < w.size(); ++i)
                        given += " " + w[i];
                    line = w[0] + " " + c.held + given;
                    done = true;
                }
                rewritten += line + "\n";
            }
            ASSERT_TRUE(done);
            XChangeProperty(d, root, record, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(rewritten.data()),
                            static_cast<int>(rewritten.size()));
            XSync(d, False);
        }

        std::vector<std::string> notices;
        {
            X11KeySynth synth;
            synth.onNotice([&](const std::string& text) { notices.push_back(text); });
        }
        if (c.reads) {
            EXPECT_EQ(keymapDump(), before);
            EXPECT_TRUE(notices.empty());
        } else {
            EXPECT_EQ(keymapDump(), left) << "a record that does not read was acted on";
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].find(X11BorrowedKeymap::kRecordPrefix), std::string::npos) << notices[0];
            XDeleteProperty(d, root, record);
            XSync(d, False);
        }
    }
}

// Counts the changes of the records of borrowed keycodes on the root window (of any program), from
// its construction on.
class RecordChanges {
public:
    RecordChanges() {
        XSelectInput(m_x.get(), DefaultRootWindow(m_x.get()), PropertyChangeMask);
        XSync(m_x.get(), False);
    }
    int count() {
        Display* d = m_x.get();
        XSync(d, False);
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != PropertyNotify)
                continue;
            char* name = XGetAtomName(d, e.xproperty.atom);
            if (name && std::string(name).rfind(X11BorrowedKeymap::kRecordPrefix, 0) == 0)
                ++m_count;
            if (name)
                XFree(name);
        }
        return m_count;
    }

private:
    Connection m_x;
    int m_count = 0;
};

bool autoRepeatOn() {
    Connection c;
    XKeyboardState kb{};
    XGetKeyboardControl(c.get(), &kb);
    return kb.global_auto_repeat == AutoRepeatModeOn;
}

// Auto-repeat is off while calls type, and the record on the root window says so (a later start
// switches it on again if this program is killed): written once as a burst of calls begins and
// once when it is over, not twice per call; the keyboard has its auto-repeat back afterwards.
TEST_F(KeySynthX, AutoRepeatIsRecordedOncePerBurstOfCalls) {
    TargetProcess target(kTarget);
    ASSERT_NE(target.waitReady(), 0u);
    ASSERT_TRUE(autoRepeatOn());
    X11KeySynth synth;
    KeystrokeOutput output(synth, main, clock);
    RecordChanges records;
    std::string expected;
    for (int call = 0; call < 20; ++call) {
        std::string line = "scan" + std::to_string(call) + "{ENTER}";
        output.API_SEND_KEYS(line);
        expected += "scan" + std::to_string(call) + "\n";
        EXPECT_FALSE(autoRepeatOn()) << "call " << call;
    }
    EXPECT_EQ(target.waitForText(QString::fromStdString(expected)).toStdString(), expected);
    EXPECT_TRUE(waitUntil([] { return autoRepeatOn(); }, 10000));
    EXPECT_EQ(records.count(), 2);
}

// A window of the test's own that lists _NET_WM_PING and keeps every ping sent to it unanswered.
class PingedWindow {
public:
    PingedWindow() {
        Display* d = m_x.get();
        m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
        Atom ping = XInternAtom(d, "_NET_WM_PING", False);
        XSetWMProtocols(d, m_window, &ping, 1);
        XStoreName(d, m_window, "Pinged");
        XMapRaised(d, m_window);
        XSync(d, False);
    }
    unsigned long window() const { return m_window; }
    // The numbers of the pings that have come so far.
    std::vector<long> pings() {
        Display* d = m_x.get();
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage &&
                static_cast<Atom>(e.xclient.data.l[0]) == XInternAtom(d, "_NET_WM_PING", False))
                m_pings.push_back(e.xclient.data.l[1]);
        }
        return m_pings;
    }
    // Answers the pings that have come and not been answered yet, as a client that has handled
    // every event before them; how many were answered. (The round trip first brings every ping
    // that the server took before it, from whichever connection.)
    int answerPings() {
        Display* d = m_x.get();
        XSync(d, False);
        pings();
        int answered = 0;
        for (; m_answered < m_pings.size(); ++m_answered, ++answered) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = DefaultRootWindow(d);
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
            e.xclient.data.l[1] = m_pings[m_answered];
            e.xclient.data.l[2] = static_cast<long>(m_window);
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
        }
        XSync(d, False);
        return answered;
    }

private:
    Connection m_x;
    unsigned long m_window = 0;
    std::vector<long> m_pings;
    size_t m_answered = 0;
};

bool inputFocusOn(unsigned long window) {
    Connection c;
    Window w = 0;
    int revert = 0;
    XGetInputFocus(c.get(), &w, &revert);
    return w == window;
}

// Two programs typing into one window: each paces itself with pings after 256 keys, and their
// pings carry different numbers, so neither takes the other's answer for its own.
TEST_F(KeySynthX, TwoProgramsPingWithDifferentNumbers) {
    PingedWindow pinged;
    // The window manager acts on an activation only once it has mapped the window.
    ASSERT_TRUE(windowViewable(pinged.window(), 30000));
    activateWindow(pinged.window());
    ASSERT_TRUE(waitUntil([&] { return inputFocusOn(pinged.window()); }));
    for (int program = 0; program < 2; ++program)
        ASSERT_EQ(QProcess::execute(QStringLiteral(CORVANE_BUILD_DIR "/tests/e2e/synth_type"), {QStringLiteral("300")}),
                  0);
    ASSERT_TRUE(waitUntil([&] { return pinged.pings().size() >= 2; }));
    const std::vector<long> pings = pinged.pings();
    EXPECT_NE(pings[0], pings[1]);
}

// Another program switches the keyboard layout while a call is under way, after the call sent a
// key on a borrowed keycode to a window that has not read it (it answers no ping): the change
// reaches the synth inside the call, whose event loop runs (as the engine's yield runs it), and
// once the call ends the window's loss is told, once.
TEST_F(KeySynthX, ALayoutSwitchSeenInsideACallIsToldOnceTheCallEnds) {
    PingedWindow pinged;
    // The window manager acts on an activation only once it has mapped the window.
    ASSERT_TRUE(windowViewable(pinged.window(), 30000));
    activateWindow(pinged.window());
    ASSERT_TRUE(waitUntil([&] { return inputFocusOn(pinged.window()); }));
    // A window the synth watches; its end, read after the layout's change on the synth's
    // connection, tells the test that the event loop has handled the change.
    Connection x;
    const Window marker = XCreateSimpleWindow(x.get(), DefaultRootWindow(x.get()), 0, 0, 10, 10, 0, 0, 0);
    XSync(x.get(), False);
    X11KeySynth synth;
    std::vector<std::string> notices;
    synth.onNotice([&](const std::string& text) { notices.push_back(text); });
    bool markerGone = false;
    synth.onWindowGone([&](std::uint64_t w) { markerGone = markerGone || w == marker; });
    synth.watchWindow(marker);

    const int offKeymap = 0xC0;
    synth.beginCall({KeySynth::KeyUse{true, offKeymap}});
    synth.characterEvent(offKeymap, 0);
    synth.characterEvent(offKeymap, KeySynth::KEYUP);
    synth.flush();
    setLayout("de");
    XDestroyWindow(x.get(), marker);
    XSync(x.get(), False);
    ASSERT_TRUE(waitUntil([&] { return markerGone; }));
    synth.endCall();

    const auto told = [&] { return layoutSwitchTold(notices, pinged.window()); };
    EXPECT_TRUE(waitUntil([&] { return told() > 0; })) << notices.size() << " other notices";
    // A later call's look at the keymap tells it no more.
    synth.beginCall({});
    synth.endCall();
    EXPECT_EQ(told(), 1);
}

// Another program switches the keyboard layout in the middle of a call, after a running window has
// read and answered for every key sent before the switch; the synth reads nothing between the
// switch and the next key, so that key is the first to meet the change. Where the keys are named
// for the window, they go out in batches checked under a server grab, and the keys after the
// switch, borrowed ones ("\xC0\xC1", whose keycodes the switch emptied) and letters on the keymap
// ("y" and "z" trade places from us to de), go out as the new keymap has them: the text arrives
// whole and, as the window lost nothing, nothing is told. Keys named for no window go with no
// check: the borrowed ones go on the emptied keycodes, and that is told, once.
TEST_F(KeySynthX, ALayoutSwitchInsideACallLeavesNoKeyOnABindingItWipedUntold) {
    struct Case {
        const char* name;
        bool named;
        int told;
    };
    const Case cases[] = {{"keys named for the window", true, 0}, {"keys named for no window", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLayout("us");
        TargetProcess target(kTarget);
        const unsigned long window = target.waitReady();
        ASSERT_NE(window, 0u);
        X11KeySynth synth;
        std::vector<std::string> notices;
        synth.onNotice([&](const std::string& text) { notices.push_back(text); });
        const std::string borrowed = "\xC0\xC1";
        const auto type = [&](const std::string& text) {
            for (char ch : text) {
                const int ansi = static_cast<unsigned char>(ch);
                synth.characterEvent(ansi, 0);
                synth.characterEvent(ansi, KeySynth::KEYUP);
            }
        };
        const auto allRead = [&] {
            return synth.keysRead(window, std::chrono::steady_clock::now() + std::chrono::seconds(30));
        };
        synth.keysOnlyInto(c.named ? window : 0);
        synth.beginCall({KeySynth::KeyUse{true, 0xC0}, KeySynth::KeyUse{true, 0xC1}});
        type(borrowed);
        synth.flush();
        const QString before = ansiToQString(borrowed);
        ASSERT_EQ(target.waitForText(before).toStdString(), before.toStdString());
        ASSERT_TRUE(allRead());
        setLayout("de");
        type(borrowed + "yz");
        synth.endCall();
        synth.keysOnlyInto(0);
        const QString expected = before + ansiToQString(borrowed + "yz");
        if (c.named) {
            EXPECT_EQ(target.waitForText(expected).toStdString(), expected.toStdString());
        }
        ASSERT_TRUE(allRead());
        // A later call reads the keymap if nothing has yet.
        synth.beginCall({});
        synth.endCall();
        const long told = layoutSwitchTold(notices, window);
        EXPECT_EQ(told, c.told) << target.text().toStdString();
        EXPECT_EQ(notices.size(), static_cast<size_t>(told)) << notices.front();
    }
}

// A window is sent a key on a borrowed keycode; another program switches the keyboard layout; only
// then does the window answer the pings sent after the key (a client that reads the keymap as it
// is when it takes in a change reads that key with the new one). The synth reads the change and
// the answers together, in the server's order, and looks at the keymap after them: the window's
// possible loss is told, once.
TEST_F(KeySynthX, AKeyAWindowAnswersForOnlyAfterALayoutSwitchIsTold) {
    PingedWindow pinged;
    ASSERT_TRUE(windowViewable(pinged.window(), 30000));
    activateWindow(pinged.window());
    ASSERT_TRUE(waitUntil([&] { return inputFocusOn(pinged.window()); }));
    X11KeySynth synth;
    std::vector<std::string> notices;
    synth.onNotice([&](const std::string& text) { notices.push_back(text); });

    const int offKeymap = 0xC0;
    synth.keysOnlyInto(pinged.window());
    synth.beginCall({KeySynth::KeyUse{true, offKeymap}});
    synth.characterEvent(offKeymap, 0);
    synth.characterEvent(offKeymap, KeySynth::KEYUP);
    synth.endCall();
    synth.keysOnlyInto(0);
    // The pings went out with the call's end; the sync makes the server take them.
    synth.flush();
    ASSERT_TRUE(waitUntil([&] { return !pinged.pings().empty(); }));
    setLayout("de");
    ASSERT_GT(pinged.answerPings(), 0);
    // A round trip of the synth's: the change and the answers are in its queue then, read in order.
    synth.flush();

    const auto told = [&] { return layoutSwitchTold(notices, pinged.window()); };
    EXPECT_TRUE(waitUntil([&] { return told() > 0; })) << notices.size() << " other notices";
    synth.beginCall({});
    synth.endCall();
    EXPECT_EQ(told(), 1);
}

// Another program switches the keyboard layout after the key synthesis has started and before it
// has typed anything: its first line is typed as the new layout has the keys ("y" and "z" trade
// places from us to de).
TEST_F(KeySynthX, ALayoutSwitchBeforeTheFirstLineIsSeen) {
    TargetProcess target(kTarget);
    ASSERT_NE(target.waitReady(), 0u);
    X11KeySynth synth;
    KeystrokeOutput output(synth, main, clock);
    setLayout("de");
    ASSERT_TRUE(output.sendKeys("yz", true));
    EXPECT_EQ(target.waitForText(QStringLiteral("yz")).toStdString(), "yz");
}

} // namespace
