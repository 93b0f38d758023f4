#pragma once
// The key sender of the brace notation, used when the keystroke engine is switched off:
// "+" Shift, "^" Ctrl, "%" Alt for the next key or the group in parentheses, "~" Enter,
// "{WORD}" and "{WORD n}" for named keys (n times), "{x}" and "{x n}" for a character that is
// otherwise special; every other character is typed as itself.
#include "platform/KeySynth.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

class KeySender {
public:
    enum Kind { Down, Up, CharacterDown, CharacterUp };
    struct Action {
        Kind kind;
        int code; // virtual key, or the character's ANSI code
        bool operator==(const Action&) const = default;
    };

    explicit KeySender(KeySynth& synth) : m_synth(synth) {}

    // Types the text; false, with nothing typed, when the text does not read (an unknown word,
    // an unclosed brace or parenthesis) or one of its keys cannot be typed here. With wait, returns once the display
    // has taken the keys and the program's own events have run.
    bool sendKeys(const std::string& text, bool wait);

    // The key events of a text, or nothing when it does not read.
    static std::optional<std::vector<Action>> parse(std::string_view text);

    // What a call left untyped when the back end held its keys back (KeysHeldBack): the call
    // ended there with its keys released; typeRest() types the rest later, the keys that were
    // down pressed again first.
    struct Rest {
        std::vector<Action> actions;
        bool wait = false;
        int typed = 0; // characters and keys of the text typed so far
        bool targetSilent = false;
        HeldFor heldFor = HeldFor::Gap;
        int retryAfterMs = 0;
        bool stopped = false; // left by a stop: never typed
    };
    // The rest the last call left, if any; taken once.
    std::optional<Rest> takeRest() { return std::exchange(m_rest, std::nullopt); }
    void typeRest(const Rest& rest) { type(rest.actions, rest.wait, rest.typed); }
    // Characters and keys of its text the call under way (or the last one) has typed.
    int typedSoFar() const { return m_typedSoFar; }
    // Whether the call under way (or the last one) has keys of its text left to send: false once
    // the last was sent (what follows is the wait for the display and the yield).
    bool keysLeft() const { return m_keysLeft; }

private:
    static std::vector<KeySynth::KeyUse> usesOf(const std::vector<Action>& actions);
    void type(const std::vector<Action>& actions, bool wait, int typedBefore);

    KeySynth& m_synth;
    std::optional<Rest> m_rest;
    int m_typedSoFar = 0;
    bool m_keysLeft = false;
};

} // namespace corvane
