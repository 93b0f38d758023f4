// The keystroke engine against a recording key sink: the rewrite, the typing rows, holds,
// pauses, the lock keys, the paste list, the refusals and a failure in the middle of a call.
#include "keys/KeystrokeEngine.h"
#include "platform/Clipboard.h"
#include "platform/controls/ControlSet.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/RecordingKeySynth.h"

#include <gtest/gtest.h>
#include <set>

using namespace corvane;
using namespace corvane::test;
using Event = RecordingKeySynth::Event;
using Events = std::vector<Event>;

namespace {

class FakeClipboard : public Clipboard {
public:
    std::string current = "old text";
    std::vector<std::string> sets;
    std::string text() override { return current; }
    void setText(const std::string& t) override {
        current = t;
        sets.push_back(t);
    }
};

// A key pressed and released.
Events tap(int vk, int scan) {
    return {RecordingKeySynth::down(vk, scan), RecordingKeySynth::up(vk, scan)};
}
// The same inside Shift down and Shift up.
Events shifted(int vk, int scan) {
    return {RecordingKeySynth::down(16, 0x2A), RecordingKeySynth::down(vk, scan), RecordingKeySynth::up(vk, scan),
            RecordingKeySynth::up(16, 0x2A)};
}
Events cat(std::initializer_list<Events> parts) {
    Events out;
    for (const Events& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Events itself(int code) {
    return {RecordingKeySynth::charDown(code), RecordingKeySynth::charUp(code)};
}

class KeystrokeEngineTest : public testing::Test {
protected:
    KeystrokeEngineTest() {
        main.add("SW_KB_TYPE", Control::Kind::OptionButton, 0).setValue(Control::True);
        main.add("SW_KB_TYPE", Control::Kind::OptionButton, 1);
        main.add("INP_CHAR_DELAY", Control::Kind::TextBox).setText("0");
        main.add("INP_CAR_EXP", Control::Kind::TextBox);
        main.add("SW_API_KB", Control::Kind::CheckBox).setValue(1);
        main.add("SW_UPPER", Control::Kind::CheckBox);
        main.add("IMG_WIN", Control::Kind::Picture);
        windows.addWindow(7, "Notepad");
        windows.addWindow(1, "Corvane Dozedezo");
        windows.active = 7;
    }

    Events type(std::string text) {
        engine.API_SEND_KEYS(text);
        return synth.events;
    }
    void azerty() { main.setValue("SW_KB_TYPE", Control::True, 1); }

    RecordingKeySynth synth;
    ControlSet main;
    FakeClock clock;
    FakeClipboard clipboard;
    FakeWindowSystem windows;
    KeystrokeEngine engine{synth, main, clock, &clipboard, &windows, [] { return WindowId(1); }};
};

struct Case {
    const char* text;
    Events events;
};

TEST_F(KeystrokeEngineTest, TypesTheRowsOfTheKeyStream) {
    const Case cases[] = {
        {"abc", cat({tap(65, 0x1E), tap(66, 0x30), tap(67, 0x2E)})},
        {"A", shifted(65, 0x1E)},
        {"{CTRL}c", cat({{RecordingKeySynth::down(17, 0x1D)}, tap(67, 0x2E), {RecordingKeySynth::up(17, 0x1D)}})},
        {"{CTRL}C", cat({{RecordingKeySynth::down(17, 0x1D)}, shifted(67, 0x2E), {RecordingKeySynth::up(17, 0x1D)}})},
        {"{SHIFT}", {RecordingKeySynth::down(16, 0x2A)}},
        {"{+}+", cat({tap(107, 0x4E), tap(107, 0x4E)})},
        {"{PRTSC}{HELP}{F12}", cat({tap(44, 0), tap(112, 0x3B), tap(123, 0x58)})},
        {"{F1}{F10}", cat({tap(112, 0x3B), tap(121, 0x44)})},
        {"~{ENTER}{TAB}{BS}", cat({tap(13, 0x1C), tap(13, 0x1C), tap(9, 0x0F), tap(8, 0x0E)})},
        {"{enter}", cat({shifted(219, 0x1A), tap(69, 0x12), tap(78, 0x31), tap(84, 0x14), tap(69, 0x12), tap(82, 0x13),
                         shifted(221, 0x1B)})},
        {"12", cat({tap(49, 0x4F), tap(50, 0x50)})},
        // The characters of a US digit row with Shift go as the key that produces them in the
        // active layout (Shift with the digit key gives the digit on a French one).
        {"!@#$%^&()", cat({itself('!'), itself('@'), itself('#'), itself('$'), itself('%'), itself('^'), itself('&'),
                           itself('('), itself(')')})},
        {"{DIRECT}a.b", cat({tap(65, 0x1E), tap(46, 0x34), tap(66, 0x30)})},
        {"<:?", cat({shifted(188, 0x33), shifted(186, 0x27), shifted(191, 0x35)})},
        {",{COMMA}.-*/=;[]", cat({tap(188, 0x33), tap(188, 0x33), tap(110, 0x34), tap(109, 0x0C), tap(106, 0x37),
                                  tap(111, 0x35), tap(187, 0x0D), tap(186, 0x27), tap(219, 0x1A), tap(221, 0x1B)})},
        {"{PERCENT}{^}{%}{ACCENTC}", cat({itself('%'), itself('^'), itself('%'), itself('^')})},
        {"{SHIFT_DOWN}x{SHIFT_UP}",
         cat({{RecordingKeySynth::down(16, 0x2A)}, tap(88, 0x2D), {RecordingKeySynth::up(16, 0x2A)}})},
        {"{F13}", cat({shifted(219, 0x1A), shifted(70, 0x21), tap(49, 0x4F), tap(51, 0x51), shifted(221, 0x1B)})},
        {" ", tap(32, 0x39)},
        {"{SCROLLLOCK}a",
         cat({{RecordingKeySynth::down(145, 0x46)}, tap(65, 0x1E), {RecordingKeySynth::up(145, 0x46)}})},
        {"{SHIFT}{ALT}ab", cat({{RecordingKeySynth::down(16, 0x2A), RecordingKeySynth::down(18, 0x38)},
                                tap(65, 0x1E),
                                {RecordingKeySynth::up(16, 0x2A), RecordingKeySynth::up(18, 0x38)},
                                tap(66, 0x30)})},
    };
    for (const Case& c : cases) {
        synth.events.clear();
        EXPECT_EQ(type(c.text), c.events) << c.text;
    }
}

TEST_F(KeystrokeEngineTest, TypesQuotesBackslashUnderscoreBackquoteBarAndHighCharactersAsThemselves) {
    const Case cases[] = {
        {"\"'\\_`|", cat({itself('"'), itself('\''), itself('\\'), itself('_'), itself('`'), itself('|')})},
        {"\xE9\xFC\x80\xFB", cat({itself(0xE9), itself(0xFC), itself(0x80), itself(0xFB)})},
        {"\xFB\xFC\xFD\xFE\xFF", cat({itself(251), itself(252), itself(253), itself(254), itself(255)})},
        {"{DIRECT}\"\xFF", cat({itself('"'), itself(255)})},
    };
    for (const Case& c : cases) {
        synth.events.clear();
        EXPECT_EQ(type(c.text), c.events) << c.text;
    }
}

TEST_F(KeystrokeEngineTest, AzertyTypesDigitsWithShift) {
    azerty();
    // Punctuation keeps its own key: only the digits take Shift.
    EXPECT_EQ(type("1A!{PERCENT}"), cat({shifted(49, 0x4F), shifted(65, 0x10), itself('!'), itself('%')}));
}

TEST_F(KeystrokeEngineTest, PauseKeepsTheHoldDownForItsLength) {
    clock.setStep(0.001);
    const double before = clock.secondsSinceMidnight();
    EXPECT_EQ(type("{SHIFT}{PAUSE1SEC}x"),
              cat({{RecordingKeySynth::down(16, 0x2A)}, tap(88, 0x2D), {RecordingKeySynth::up(16, 0x2A)}}));
    EXPECT_GE(clock.secondsSinceMidnight() - before, 1.0);
}

TEST_F(KeystrokeEngineTest, DelayIsReadAtEachWaitAsTheNumberTheTextBeginsWith) {
    clock.setStep(0.001);
    struct Delay {
        const char* text;
        double atLeast;
        double below;
    } delays[] = {{"0.01", 0.02, 1}, {"abc", 0, 0.01}, {"-1", 0, 0.01}, {"0", 0, 0.01}};
    for (const Delay& d : delays) {
        main.setText("INP_CHAR_DELAY", d.text);
        const double before = clock.secondsSinceMidnight();
        type("ab");
        const double spent = clock.secondsSinceMidnight() - before;
        EXPECT_GE(spent, d.atLeast) << d.text;
        EXPECT_LT(spent, d.below) << d.text;
    }
}

TEST_F(KeystrokeEngineTest, WaitEndsWhenTheClockPassesMidnight) {
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 990)));
    clock.setStep(0.005);
    engine.KB_DELAY(100);
    EXPECT_LT(clock.reads(), 20);
}

TEST_F(KeystrokeEngineTest, SwitchesCapsLockOffAndNumLockOnAndRestoresThem) {
    synth.capsLock = true;
    synth.numLock = false;
    const Events lockOff =
        cat({tap(20, 0x3A), {RecordingKeySynth::down(144, 0x45, 1), RecordingKeySynth::up(144, 0x45, 1)}});
    const Events restore =
        cat({{RecordingKeySynth::down(144, 0x45, 1), RecordingKeySynth::up(144, 0x45, 1)}, tap(20, 0x3A)});
    EXPECT_EQ(type("Ab"), cat({lockOff, shifted(65, 0x1E), tap(66, 0x30), restore}));
    EXPECT_TRUE(synth.capsLock);
    EXPECT_FALSE(synth.numLock);
}

TEST_F(KeystrokeEngineTest, TheLockKeysAreReadOnceBeforeTypingAndOnceAfter) {
    // Each read of the keyboard's state waits for the display: one answers the save and both
    // checks, one the restore, whatever the locks are.
    struct Locks {
        bool caps;
        bool num;
    } cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    for (const Locks& c : cases) {
        RecordingKeySynth s;
        s.capsLock = c.caps;
        s.numLock = c.num;
        KeystrokeEngine e(s, main, clock);
        std::string text = "Ab1";
        e.API_SEND_KEYS(text);
        EXPECT_EQ(s.lockStateReads, 2) << c.caps << c.num;
        EXPECT_EQ(s.keyStateReads, 0) << c.caps << c.num;
        EXPECT_EQ(s.capsLock, c.caps);
        EXPECT_EQ(s.numLock, c.num);
    }
}

TEST_F(KeystrokeEngineTest, TheKeysTypedSoFarGoOutBeforeEachWait) {
    clock.setStep(0.001);
    main.setText("INP_CHAR_DELAY", "0.01");
    // "a": down, wait, up; "B": Shift down, wait, down, wait, up, wait, Shift up.
    type("aB");
    EXPECT_EQ(synth.sentPending, (std::vector<size_t>{1, 3, 4, 5}));
    // No wait, nothing sent on before the end of the call (the back end sends it then).
    synth.sentPending.clear();
    main.setText("INP_CHAR_DELAY", "0");
    type("aB");
    EXPECT_TRUE(synth.sentPending.empty());
}

TEST_F(KeystrokeEngineTest, AStopEndsTheWaitUnderWayAndTheCallAtItsNextKey) {
    // A long wait between keys: the stop comes while the first letter's wait runs.
    clock.setStep(0.001);
    main.setText("INP_CHAR_DELAY", "3");
    synth.capsLock = true;
    bool stop = false;
    // CapsLock off (two events), Shift held, then "a" goes down: the stop comes.
    const size_t stopAt = 4;
    struct StopAfter : Clock {
        const FakeClock& clock;
        const RecordingKeySynth& synth;
        bool& stop;
        size_t at;
        StopAfter(const FakeClock& c, const RecordingKeySynth& s, bool& f, size_t n)
            : clock(c), synth(s), stop(f), at(n) {}
        double secondsSinceMidnight() const override {
            if (synth.events.size() >= at)
                stop = true;
            return clock.secondsSinceMidnight();
        }
        QDateTime now() const override { return clock.now(); }
    } stopping(clock, synth, stop, stopAt);
    KeystrokeEngine e(synth, main, stopping);
    e.setStopTest([&] { return stop; });
    const double before = clock.secondsSinceMidnight();
    std::string text = "{SHIFT}abcdef";
    EXPECT_THROW(e.API_SEND_KEYS(text), TypingStopped);
    EXPECT_LT(clock.secondsSinceMidnight() - before, 1.0) << "the wait under way went on";
    // After the stop no key went down but the lock key put back; every key came up.
    std::set<int> down;
    for (size_t k = 0; k < synth.events.size(); ++k) {
        const Event& ev = synth.events[k];
        if (ev.flags & KeySynth::KEYUP) {
            down.erase(ev.code);
        } else {
            if (k >= stopAt) {
                EXPECT_EQ(ev.code, 20) << k;
            }
            down.insert(ev.code);
        }
    }
    down.erase(20);
    EXPECT_TRUE(down.empty());
    EXPECT_TRUE(synth.capsLock) << "CapsLock not restored";
    EXPECT_EQ(synth.openCalls, 0);
    // A later call types nothing.
    const size_t after = synth.events.size();
    std::string more = "xyz";
    EXPECT_THROW(e.API_SEND_KEYS(more), TypingStopped);
    EXPECT_EQ(synth.events.size(), after);
}

TEST_F(KeystrokeEngineTest, LockTokensInTheTextTurnTheLockHandlingOff) {
    synth.capsLock = true;
    EXPECT_EQ(type("{CAPSLOCK}a"), cat({tap(20, 0x3A), tap(65, 0x1E)}));
    EXPECT_FALSE(synth.capsLock);
}

TEST_F(KeystrokeEngineTest, RefusesWhenTheFrontWindowIsAnOwnRunButtonOrTheMainWindow) {
    synth.capsLock = true;
    windows.addWindow(9, "RUN");
    windows.addWindow(10, "RUN");
    // Window 9 is one of the program's button windows in run mode; 10 is another program's
    // window that happens to be titled "RUN".
    engine.setOwnRunWindow([](WindowId w) { return w == 9; });
    for (WindowId front : {WindowId(9), WindowId(1)}) {
        windows.active = front;
        EXPECT_TRUE(type("abc").empty());
    }
    EXPECT_TRUE(synth.calls.empty());
    windows.active = 10;
    EXPECT_FALSE(type("a").empty());
}

TEST_F(KeystrokeEngineTest, FailureMidCallReleasesHeldKeysAndRestoresTheLocks) {
    clock.setStep(0.001);
    // Every event index of the call in turn fails once.
    for (int failAt = 2; failAt < 12; ++failAt) {
        RecordingKeySynth s;
        s.capsLock = true;
        s.numLock = false;
        s.failAt = failAt;
        KeystrokeEngine e(s, main, clock);
        std::string text = "{SHIFT}{CTRL_DOWN}{PAUSE.01SEC}aB";
        EXPECT_THROW(e.API_SEND_KEYS(text), std::runtime_error) << failAt;
        std::set<int> down;
        for (const Event& ev : s.events)
            if (!ev.character) {
                if (ev.flags & KeySynth::KEYUP)
                    down.erase(ev.code);
                else
                    down.insert(ev.code);
            }
        // Lock keys toggle: their release counts; nothing else stays down.
        down.erase(20);
        down.erase(144);
        EXPECT_TRUE(down.empty()) << failAt;
        EXPECT_TRUE(s.capsLock) << failAt;
        EXPECT_FALSE(s.numLock) << failAt;
        EXPECT_EQ(s.openCalls, 0);
    }
}

TEST_F(KeystrokeEngineTest, PasteListTypesThroughTheClipboardAndPutsItsTextBack) {
    main.setText("INP_CAR_EXP", "e");
    EXPECT_EQ(
        type("he"),
        cat({tap(72, 0x23), {RecordingKeySynth::down(17, 0x1D)}, tap(86, 0x2F), {RecordingKeySynth::up(17, 0x1D)}}));
    EXPECT_EQ(clipboard.sets, (std::vector<std::string>{"e", "old text"}));
}

// The paste's Ctrl+V is held back by the back end (its target must first read keys on a keycode
// about to change): the call ends before the character, which waits with the rest of the text, and
// the user's clipboard text is back, as after a paste that went.
TEST_F(KeystrokeEngineTest, APasteWhoseKeysAreHeldBackGivesTheClipboardBack) {
    main.setText("INP_CAR_EXP", "e");
    synth.holdBackKey = 17;
    EXPECT_EQ(type("he"), tap(72, 0x23));
    ASSERT_TRUE(engine.takeRest().has_value()) << "the character waits with the rest";
    EXPECT_EQ(clipboard.current, "old text");
    EXPECT_EQ(clipboard.sets, (std::vector<std::string>{"e", "old text"}));
}

TEST_F(KeystrokeEngineTest, TellsTheBackEndEveryKeyOfTheCallAtOnce) {
    clock.setStep(0.001);
    type("a\xE9{TAB}B!{PAUSE.01SEC}");
    using U = KeySynth::KeyUse;
    ASSERT_EQ(synth.calls.size(), 1u);
    EXPECT_EQ(synth.calls[0], (std::vector<U>{{false, 65}, {true, 0xE9}, {false, 9}, {false, 66}, {true, '!'}}));
    EXPECT_EQ(synth.openCalls, 0);
}

TEST_F(KeystrokeEngineTest, RewriteLeavesMarkerPairsAlone) {
    using E = KeystrokeEngine;
    EXPECT_EQ(E::rewrite("{F12}"), (E::KeyStream{E::PRESS_MARK, E::CODE_BASE + 123}));
    EXPECT_EQ(E::rewrite("{PRTSC}"), (E::KeyStream{E::PRESS_MARK, E::CODE_BASE + 44}));
    EXPECT_EQ(E::rewrite("\xFF"), (E::KeyStream{255}));
}

TEST_F(KeystrokeEngineTest, SettingsHandlers) {
    main.setText("INP_CHAR_DELAY", "5");
    KeystrokeEngine::INP_CHAR_DELAY_LostFocus(main);
    EXPECT_EQ(main.text("INP_CHAR_DELAY"), "3");
    main.setText("INP_CHAR_DELAY", "3");
    KeystrokeEngine::INP_CHAR_DELAY_LostFocus(main);
    EXPECT_EQ(main.text("INP_CHAR_DELAY"), "3");

    main.setValue("SW_UPPER", 1);
    KeystrokeEngine::SW_UPPER_Click(main);
    EXPECT_EQ(main.value("SW_API_KB"), 0);
    EXPECT_FALSE(main.get("SW_API_KB").enabled());
    EXPECT_FALSE(main.get("IMG_WIN").enabled());
    main.setValue("SW_UPPER", 0);
    KeystrokeEngine::SW_UPPER_Click(main);
    EXPECT_TRUE(main.get("SW_API_KB").enabled());
    EXPECT_TRUE(main.get("IMG_WIN").enabled());
    EXPECT_EQ(main.value("SW_API_KB"), 0);
}

} // namespace
