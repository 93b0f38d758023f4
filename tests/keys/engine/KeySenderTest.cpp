// The key sender's brace notation: what a text becomes, what does not read, and that nothing
// is typed for a text that does not read.
#include "keys/KeySender.h"
#include "tests/support/RecordingKeySynth.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using A = KeySender::Action;
using Actions = std::vector<A>;

namespace {

// Each virtual-key press is a Down then an Up on the same code, so tap(13) gives Down 13, Up 13.
Actions tap(int vk) {
    return {{KeySender::Down, vk}, {KeySender::Up, vk}};
}
// Plain characters go as a CharacterDown/CharacterUp pair carrying the character code, not as
// virtual keys.
Actions ch(int c) {
    return {{KeySender::CharacterDown, c}, {KeySender::CharacterUp, c}};
}
// Puts the modifier's Down first and its Up last, so with(16, with(17, ch('x'))) gives Down 16,
// Down 17, x, Up 17, Up 16, which is what "+^x" must become.
Actions with(int mod, Actions body) {
    body.insert(body.begin(), {KeySender::Down, mod});
    body.push_back({KeySender::Up, mod});
    return body;
}
Actions cat(std::initializer_list<Actions> parts) {
    Actions out;
    for (const Actions& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Case {
    const char* text;
    Actions actions;
};

TEST(KeySender, ReadsTheBraceNotation) {
    const Case cases[] = {
        {"ab", cat({ch('a'), ch('b')})},
        {"+a", with(16, ch('a'))},
        {"^c%f", cat({with(17, ch('c')), with(18, ch('f'))})},
        {"+^x", with(16, with(17, ch('x')))},
        {"~{ENTER}{enter}", cat({tap(13), tap(13), tap(13)})},
        {"{TAB 3}", cat({tap(9), tap(9), tap(9)})},
        {"{a 2}", cat({ch('a'), ch('a')})},
        {"{+}{^}{%}{~}{(}{)}", cat({ch('+'), ch('^'), ch('%'), ch('~'), ch('('), ch(')')})},
        {"{{}{}}", cat({ch('{'), ch('}')})},
        {"+(ab)c", cat({{{KeySender::Down, 16}}, ch('a'), ch('b'), {{KeySender::Up, 16}}, ch('c')})},
        {"{F1}{F12}{F16}{BS}{DEL}{PGDN}", cat({tap(112), tap(123), tap(127), tap(8), tap(46), tap(34)})},
        {"\xE9\"|", cat({ch(0xE9), ch('"'), ch('|')})},
        {"a\rb\tc", cat({ch('a'), tap(13), ch('b'), tap(9), ch('c')})},
        {"", {}},
    };
    // ASSERT stops at the first text that does not read, so the comparison never dereferences an
    // empty result; the text is streamed to name the failing case.
    for (const Case& c : cases) {
        const auto got = KeySender::parse(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.actions) << c.text;
    }
}

TEST(KeySender, TextThatDoesNotReadTypesNothing) {
    for (const char* text :
         {"ab{NOSUCHKEY}", "{F17}", "{ENTER", "a}", "(ab", "ab)", "{}", "{TAB 99999999999}", "x{F\xB2}"}) {
        // A fresh synth and sender for each text, so events left by one case cannot hide
        // another's.
        RecordingKeySynth synth;
        KeySender sender(synth);
        EXPECT_FALSE(sender.sendKeys(text, false)) << text;
        // No events and no calls: a text that does not read is rejected before any call to the
        // back end begins.
        EXPECT_TRUE(synth.events.empty()) << text;
        EXPECT_TRUE(synth.calls.empty()) << text;
    }
}

TEST(KeySender, TextWithAKeyThatCannotBeTypedHereFailsWithNothingTyped) {
    const struct {
        const char* text;
        KeySynth::KeyUse refused;
    } cases[] = {{"ab{F13}", {false, 124}}, {"+x\xE9", {true, 0xE9}}, {"{HELP}", {false, 47}}};
    for (const auto& c : cases) {
        RecordingKeySynth synth;
        // A refused key later in the text, as F13 after "ab", still leaves nothing typed, so every
        // key is checked before the first is sent.
        synth.cannotType = {c.refused};
        KeySender sender(synth);
        EXPECT_FALSE(sender.sendKeys(c.text, false)) << c.text;
        EXPECT_TRUE(synth.events.empty()) << c.text;
        EXPECT_TRUE(synth.calls.empty()) << c.text;
    }
}

TEST(KeySender, SendsTheEventsInsideOneCall) {
    RecordingKeySynth synth;
    KeySender sender(synth);
    EXPECT_TRUE(sender.sendKeys("+a{TAB}", false));
    using E = RecordingKeySynth;
    EXPECT_EQ(synth.events, (std::vector<E::Event>{E::down(16, 0), E::charDown('a'), E::charUp('a'), E::up(16, 0),
                                                   E::down(9, 0), E::up(9, 0)}));
    // All six events arrive in a single call, and openCalls 0 shows that call was closed.
    ASSERT_EQ(synth.calls.size(), 1u);
    EXPECT_EQ(synth.openCalls, 0);
}

TEST(KeySender, FailureReleasesTheModifiers) {
    RecordingKeySynth synth;
    synth.failAt = 1;
    KeySender sender(synth);
    EXPECT_THROW(sender.sendKeys("^+a", false), std::runtime_error);
    using E = RecordingKeySynth;
    // Only Down 17 got through before the failure; the sender sent its Up before the exception
    // reached the test.
    EXPECT_EQ(synth.events, (std::vector<E::Event>{E::down(17, 0), E::up(17, 0)}));
    EXPECT_EQ(synth.openCalls, 0);
}

} // namespace
