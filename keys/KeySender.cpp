#include "keys/KeySender.h"

#include "platform/EventLoop.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace corvane {

namespace {

struct Word {
    const char* name;
    int vk;
};

const Word kWords[] = {
    {"BACKSPACE", 8}, {"BS", 8},         {"BKSP", 8},       {"BREAK", 3},        {"CAPSLOCK", 20}, {"DELETE", 46},
    {"DEL", 46},      {"DOWN", 40},      {"END", 35},       {"ENTER", 13},       {"ESC", 27},      {"HELP", 47},
    {"HOME", 36},     {"INSERT", 45},    {"INS", 45},       {"LEFT", 37},        {"NUMLOCK", 144}, {"PGDN", 34},
    {"PGUP", 33},     {"PRTSC", 44},     {"RIGHT", 39},     {"SCROLLLOCK", 145}, {"TAB", 9},       {"UP", 38},
    {"ADD", 107},     {"SUBTRACT", 109}, {"MULTIPLY", 106}, {"DIVIDE", 111},
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<int> wordKey(std::string word) {
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const Word& w : kWords)
        if (word == w.name)
            return w.vk;
    if (word.size() >= 2 && word[0] == 'F' && std::all_of(word.begin() + 1, word.end(), isDigit) && word.size() <= 3) {
        const int n = std::stoi(word.substr(1));
        if (n >= 1 && n <= 16)
            return 111 + n;
    }
    return std::nullopt;
}

using Actions = std::vector<KeySender::Action>;

// A character of the text: the control characters that are keys go as those keys.
void addCharacter(Actions& out, unsigned char c) {
    auto tap = [&](int vk) {
        out.push_back({KeySender::Down, vk});
        out.push_back({KeySender::Up, vk});
    };
    if (c == '\r' || c == '\n')
        tap(13);
    else if (c == '\t')
        tap(9);
    else if (c == '\b')
        tap(8);
    else if (c == 27)
        tap(27);
    else if (c >= 32) {
        out.push_back({KeySender::CharacterDown, c});
        out.push_back({KeySender::CharacterUp, c});
    }
}

} // namespace

std::optional<std::vector<KeySender::Action>> KeySender::parse(std::string_view text) {
    Actions out;
    std::vector<int> pending;             // modifiers waiting for their key
    std::vector<std::vector<int>> groups; // modifiers held over an open group
    auto key = [&](const Actions& body) {
        for (int m : pending)
            out.push_back({Down, m});
        out.insert(out.end(), body.begin(), body.end());
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            out.push_back({Up, *it});
        pending.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '+' || c == '^' || c == '%') {
            const int vk = c == '+' ? 16 : c == '^' ? 17 : 18;
            if (std::find(pending.begin(), pending.end(), vk) == pending.end())
                pending.push_back(vk);
        } else if (c == '(') {
            for (int m : pending)
                out.push_back({Down, m});
            groups.push_back(pending);
            pending.clear();
        } else if (c == ')') {
            if (groups.empty())
                return std::nullopt;
            for (auto it = groups.back().rbegin(); it != groups.back().rend(); ++it)
                out.push_back({Up, *it});
            groups.pop_back();
            pending.clear();
        } else if (c == '~') {
            key({{Down, 13}, {Up, 13}});
        } else if (c == '{') {
            // "{}}" and "{{}": the closing brace may itself be the character.
            size_t close = text.find('}', i + 2);
            if (i + 1 < text.size() && text[i + 1] != '}')
                close = text.find('}', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            std::string body(text.substr(i + 1, close - i - 1));
            i = close;
            int count = 1;
            const size_t blank = body.rfind(' ');
            if (blank != std::string::npos && blank > 0 && blank + 1 < body.size() &&
                std::all_of(body.begin() + blank + 1, body.end(), isDigit)) {
                // A count too large for a number does not read.
                const char* end = body.data() + body.size();
                const auto [ptr, error] = std::from_chars(body.data() + blank + 1, end, count);
                if (error != std::errc() || ptr != end)
                    return std::nullopt;
                body.resize(blank);
            }
            Actions one;
            if (body.size() == 1) {
                addCharacter(one, static_cast<unsigned char>(body[0]));
            } else if (auto vk = wordKey(body)) {
                one = {{Down, *vk}, {Up, *vk}};
            } else {
                return std::nullopt;
            }
            Actions body2;
            for (int n = 0; n < count; ++n)
                body2.insert(body2.end(), one.begin(), one.end());
            key(body2);
        } else if (c == '}') {
            return std::nullopt;
        } else {
            Actions one;
            addCharacter(one, c);
            key(one);
        }
    }
    if (!groups.empty())
        return std::nullopt;
    return out;
}

// The keys a list of actions presses, in order, as the back end prepares them.
std::vector<KeySynth::KeyUse> KeySender::usesOf(const std::vector<Action>& actions) {
    std::vector<KeySynth::KeyUse> uses;
    for (const Action& a : actions)
        if (a.kind == Down || a.kind == CharacterDown)
            uses.push_back({a.kind == CharacterDown, a.code});
    return uses;
}

bool KeySender::sendKeys(const std::string& text, bool wait) {
    const auto actions = parse(text);
    if (!actions)
        return false;
    // A key that cannot be typed here makes the whole text fail before anything is typed.
    for (const KeySynth::KeyUse& use : usesOf(*actions))
        if (!m_synth.canType(use))
            return false;
    type(*actions, wait, 0);
    return true;
}

void KeySender::type(const std::vector<Action>& actions, bool wait, int typedBefore) {
    m_rest.reset();
    m_typedSoFar = typedBefore;
    m_keysLeft = true;
    std::vector<int> down;
    {
        KeySynth::Call call(m_synth, usesOf(actions));
        size_t i = 0;
        int typed = 0;
        try {
            for (; i < actions.size(); ++i) {
                const Action& a = actions[i];
                switch (a.kind) {
                case Down:
                    m_synth.keybdEvent(a.code, 0, 0);
                    down.push_back(a.code);
                    break;
                case Up:
                    m_synth.keybdEvent(a.code, 0, KeySynth::KEYUP);
                    down.erase(std::find(down.begin(), down.end(), a.code));
                    m_typedSoFar = typedBefore + ++typed;
                    break;
                case CharacterDown:
                    m_synth.characterEvent(a.code, 0);
                    break;
                case CharacterUp:
                    m_synth.characterEvent(a.code, KeySynth::KEYUP);
                    m_typedSoFar = typedBefore + ++typed;
                    break;
                }
            }
        } catch (const KeysHeldBack& held) {
            // Held back at a key down: the keys down now go up, and down again before the rest.
            Rest rest;
            for (int k : down)
                rest.actions.push_back({Down, k});
            rest.actions.insert(rest.actions.end(), actions.begin() + static_cast<std::ptrdiff_t>(i), actions.end());
            rest.wait = wait;
            rest.typed = typedBefore + typed;
            rest.targetSilent = held.targetSilent;
            rest.heldFor = held.heldFor;
            rest.retryAfterMs = held.retryAfterMs;
            for (auto it = down.rbegin(); it != down.rend(); ++it)
                m_synth.keybdEvent(*it, 0, KeySynth::KEYUP);
            m_rest = std::move(rest);
            return;
        } catch (...) {
            // Leave no modifier down.
            for (auto it = down.rbegin(); it != down.rend(); ++it)
                m_synth.keybdEvent(*it, 0, KeySynth::KEYUP);
            throw;
        }
    }
    m_keysLeft = false;
    if (wait) {
        m_synth.flush();
        yieldToEventLoop();
    }
}

} // namespace corvane
