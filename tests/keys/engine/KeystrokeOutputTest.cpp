// The program's keyboard output around the engine and the key sender: neither types into one of
// the program's own windows, and once stopped (the program is ending) a call under way ends at
// its next key with every key released, and nothing more is typed. A call the back end holds back
// leaves its rest, which types the rest of the text later.
#include "keys/KeystrokeOutput.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/OwnWindows.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/RecordingKeySynth.h"

#include <QDialog>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

std::string thisHost() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// Runs a hook once the given number of events was recorded.
class HookedKeySynth : public RecordingKeySynth {
public:
    size_t hookAt = 0;
    std::function<void()> hook;
    void keybdEvent(int vk, int scan, int flags) override {
        RecordingKeySynth::keybdEvent(vk, scan, flags);
        fire();
    }
    void characterEvent(int code, int flags) override {
        RecordingKeySynth::characterEvent(code, flags);
        fire();
    }

private:
    void fire() {
        if (hook && events.size() == hookAt) {
            auto h = std::move(hook);
            hook = nullptr;
            h();
        }
    }
};

class KeystrokeOutputTest : public testing::Test {
protected:
    KeystrokeOutputTest() {
        main.add("SW_KB_TYPE", Control::Kind::OptionButton, 0).setValue(Control::True);
        main.add("SW_KB_TYPE", Control::Kind::OptionButton, 1);
        main.add("INP_CHAR_DELAY", Control::Kind::TextBox).setText("0");
        main.add("INP_CAR_EXP", Control::Kind::TextBox);
        main.add("SW_API_KB", Control::Kind::CheckBox).setValue(1);
        main.add("SW_UPPER", Control::Kind::CheckBox);
        main.add("IMG_WIN", Control::Kind::Picture);
        windows.addWindow(1, "Corvane Dozedezo");
        windows.addWindow(5, "Debugger");
        windows.addWindow(7, "Notepad");
        // A password question of the program: no form, but a window of this process (its process
        // id on this host).
        windows.addWindow(11, "Password", {}, getpid(), thisHost());
        // Windows with the program's process id that are not the program's: one of a remote
        // client (another host named), one that names no host.
        windows.addWindow(9, "Remote", {}, getpid());
        windows.addWindow(10, "Remote", {}, getpid(), "till-2.example");
        own.add(5, "F_DEBUG");
        windows.active = 7;
    }
    // What each way of typing sent for a text.
    size_t typedByEngine(std::string text) {
        const size_t before = synth.events.size();
        output.API_SEND_KEYS(text);
        return synth.events.size() - before;
    }
    size_t typedBySender(const std::string& text) {
        const size_t before = synth.events.size();
        output.sendKeys(text, false);
        return synth.events.size() - before;
    }
    // Every key that went down also went up.
    static bool nothingHeld(const std::vector<RecordingKeySynth::Event>& events) {
        std::multiset<std::pair<bool, int>> down;
        for (const auto& e : events) {
            const auto key = std::make_pair(e.character, e.code);
            if (e.flags & KeySynth::KEYUP) {
                if (auto it = down.find(key); it != down.end())
                    down.erase(it);
            } else if (!(e.code == 20 || e.code == 144) || e.character) {
                down.insert(key);
            }
        }
        return down.empty();
    }

    ControlSet main;
    FakeClock clock;
    FakeWindowSystem windows;
    OwnWindows own;
    HookedKeySynth synth;
    KeystrokeOutput output{synth, main, clock, nullptr, &windows, [] { return WindowId(1); }, &own};
};

TEST_F(KeystrokeOutputTest, NeitherWayOfTypingTypesIntoTheProgramsOwnWindows) {
    struct Case {
        WindowId front;
        bool types;
    } cases[] = {{7, true}, {1, false}, {5, false}, {9, true}, {10, true}, {11, false}, {0, true}};
    for (const Case& c : cases) {
        windows.active = c.front;
        EXPECT_EQ(typedByEngine("{{}TX{}}{ENTER}") > 0, c.types) << c.front;
        EXPECT_EQ(typedBySender("{{}TX{}}~") > 0, c.types) << c.front;
    }
}

TEST_F(KeystrokeOutputTest, ThePromptOfAnInputBoxIsTheOneWindowOfTheProgramTypedInto) {
    int promptsOpen = 0;
    own.watchPrompts([&] { return promptsOpen; });
    // No main window here: the dialogs' ids may be any.
    KeystrokeOutput out{synth, main, clock, nullptr, &windows, {}, &own};
    auto typed = [&](auto type) {
        const size_t before = synth.events.size();
        type();
        return synth.events.size() > before;
    };
    QDialog question; // a message or input box of the program's own
    question.show();
    ++promptsOpen; // "{INPUT_BOX[" asks for a lot number
    QDialog prompt;
    prompt.show();
    struct Case {
        const char* name;
        const QDialog& window;
        bool types;
    } cases[] = {{"the program's question", question, false}, {"the prompt", prompt, true}};
    for (const Case& c : cases) {
        const WindowId id = static_cast<WindowId>(c.window.internalWinId());
        windows.addWindow(id, c.name, {}, getpid());
        windows.active = id;
        EXPECT_EQ(out.ownWindowInFront(), !c.types) << c.name;
        EXPECT_EQ(out.focus().prompt, c.types) << c.name;
        EXPECT_EQ(out.focus().target(), c.types ? id : 0) << c.name;
        EXPECT_EQ(typed([&] {
                      std::string text = "lot7{ENTER}";
                      out.API_SEND_KEYS(text);
                  }),
                  c.types)
            << c.name;
        EXPECT_EQ(typed([&] { out.sendKeys("lot7~", false); }), c.types) << c.name;
    }
}

TEST_F(KeystrokeOutputTest, StoppingEndsTheCallUnderWayAtItsNextKeyWithNothingHeld) {
    struct Case {
        const char* text;
        bool engine;
        int typed; // characters and keys typed before the stop, as its rest tells
    } cases[] = {
        {"{SHIFT_DOWN}abcdefghijklmnopqrstuvwxyz{SHIFT_UP}", true, 4},
        {"abcdefghijklmnopqrstuvwxyz0123456789", true, 3},
        {"+(abcdefghijklmnopqrstuvwxyz)", false, 3},
    };
    for (const Case& c : cases) {
        HookedKeySynth s;
        KeystrokeOutput out{s, main, clock, nullptr, &windows, [] { return WindowId(1); }, &own};
        s.hookAt = 6;
        s.hook = [&] { out.stopTyping(); };
        std::string text = c.text;
        if (c.engine)
            out.API_SEND_KEYS(text);
        else
            EXPECT_FALSE(out.sendKeys(text, false));
        EXPECT_TRUE(nothingHeld(s.events)) << c.text;
        // At most the key that was going down when the stop came: the rest is not typed.
        size_t downs = 0;
        for (size_t k = 6; k < s.events.size(); ++k)
            downs += (s.events[k].flags & KeySynth::KEYUP) ? 0 : 1;
        EXPECT_EQ(downs, 0u) << c.text;
        EXPECT_LT(s.events.size(), 20u) << c.text;
        // The call leaves its rest, marked stopped, with how much of the text was typed.
        const std::shared_ptr<KeyboardOutput::Rest> rest = out.takeRest();
        ASSERT_TRUE(rest) << c.text;
        EXPECT_TRUE(rest->stopped);
        EXPECT_EQ(rest->typed, c.typed) << c.text;
        // Later calls type nothing, and say so by a stopped rest of nothing typed.
        const size_t after = s.events.size();
        std::string more = "xyz";
        out.API_SEND_KEYS(more);
        const std::shared_ptr<KeyboardOutput::Rest> none = out.takeRest();
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->stopped);
        EXPECT_EQ(none->typed, 0);
        EXPECT_FALSE(out.sendKeys("xyz", false));
        out.typeRest(rest);
        EXPECT_TRUE(out.takeRest()->stopped);
        EXPECT_EQ(s.events.size(), after) << c.text;
    }
}

// The one focus: the client window with the X input focus (here the window system's stand-in),
// the program's own when it is one of its windows or while one of its dialogs is open or being
// built, a prompt of a question apart; a typing call named for a window checks it before each batch.
TEST_F(KeystrokeOutputTest, TheFocusSaysWhereKeysWouldGoAndTheChosenWindowIsCheckedByTheBackEnd) {
    bool dialogOpen = false;
    std::uint64_t closings = 0;
    output.setDialogMark([&] { return dialogOpen; }, [&] { return closings; });
    struct Case {
        const char* name;
        WindowId front;
        bool dialog;
        WindowId target;
    } cases[] = {{"another program's window", 7, false, 7},
                 {"the main window", 1, false, 0},
                 {"a form", 5, false, 0},
                 {"a question of the program", 11, false, 0},
                 {"no window", 0, false, 0},
                 {"a dialog being built, the focus passing through the target", 7, true, 0}};
    for (const Case& c : cases) {
        windows.active = c.front;
        dialogOpen = c.dialog;
        const KeyboardOutput::Focus f = output.focus();
        EXPECT_EQ(f.window, c.front) << c.name;
        EXPECT_EQ(f.target(), c.target) << c.name;
        EXPECT_FALSE(f.prompt) << c.name;
    }
    closings = 3;
    EXPECT_EQ(output.focus().dialogsClosed, 3u);
    // The window chosen goes to the back end for its check, and is let go after the call.
    dialogOpen = false;
    windows.active = 7;
    output.typeInto(7);
    std::string text = "abc";
    output.API_SEND_KEYS(text);
    output.typeInto(0);
    EXPECT_EQ(synth.onlyInto, (std::vector<std::uint64_t>{7, 0}));
}

} // namespace

namespace {

// The events from the first key down of the given one on.
std::vector<RecordingKeySynth::Event> from(const std::vector<RecordingKeySynth::Event>& events,
                                           const RecordingKeySynth::Event& first) {
    const auto at = std::find(events.begin(), events.end(), first);
    return {at, events.end()};
}

} // namespace

TEST_F(KeystrokeOutputTest, AHeldBackCallLeavesItsRestWithTheKeysThatWereDownPressedAgain) {
    using R = RecordingKeySynth;
    struct Case {
        const char* name;
        std::function<void()> type;
        std::vector<R::Event> rest; // what the rest types, from Ctrl down on
    } cases[] = {
        {"engine",
         [&] {
             std::string t = "{CTRL_DOWN}x\xE9y{CTRL_UP}";
             output.API_SEND_KEYS(t);
         },
         {R::down(17, 0x1D), R::charDown(0xE9), R::charUp(0xE9), R::down(89, 0x15), R::up(89, 0x15), R::up(17, 0x1D)}},
        {"key sender",
         [&] { output.sendKeys("^(x\xE9y)", false); },
         {R::down(17, 0), R::charDown(0xE9), R::charUp(0xE9), R::charDown('y'), R::charUp('y'), R::up(17, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synth.events.clear();
        synth.holdBackCharacter = 0xE9;
        c.type();
        EXPECT_TRUE(nothingHeld(synth.events)) << "Ctrl stays down while the rest waits";
        EXPECT_EQ(std::count(synth.events.begin(), synth.events.end(), R::charDown(0xE9)), 0);
        const std::shared_ptr<KeyboardOutput::Rest> rest = output.takeRest();
        ASSERT_TRUE(rest);
        EXPECT_TRUE(rest->targetSilent);
        EXPECT_EQ(rest->typed, c.name == std::string("engine") ? 2 : 1) << "the key-down pair and x, or x";
        EXPECT_FALSE(output.takeRest()) << "taken once";

        synth.events.clear();
        output.typeRest(rest);
        EXPECT_FALSE(output.takeRest());
        EXPECT_EQ(from(synth.events, c.rest.front()), c.rest);
        EXPECT_TRUE(nothingHeld(synth.events));
    }
}
