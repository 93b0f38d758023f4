#pragma once
// Text a US keymap cannot type as it stands: characters drawn from the first `distinct` of 0xC0
// on (accented letters), in a fixed pseudo-random order given by the seed; each is typed on a
// borrowed keycode, and more distinct ones than there are spare keycodes make them rebound
// again and again.
#include <string>

namespace corvane::test {

inline std::string offKeymapText(int length, int distinct, unsigned seed) {
    std::string text;
    while (static_cast<int>(text.size()) < length) {
        seed = seed * 1103515245u + 12345u;
        text += static_cast<char>(0xC0 + (seed >> 16) % static_cast<unsigned>(distinct));
    }
    return text;
}

} // namespace corvane::test
