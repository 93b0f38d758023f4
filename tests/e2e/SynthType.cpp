// synth_type [N]: a program that types N presses of the "a" key (300 when not given) into the
// focused window through the key synthesis, as the program does, and ends. Tests watch what it
// sends (its pings).
#include "platform/x11/X11KeySynth.h"

#include <cstdlib>

int main(int argc, char** argv) {
    corvane::X11KeySynth synth;
    if (!synth.connected())
        return 1;
    const int presses = argc > 1 ? std::atoi(argv[1]) : 300;
    {
        const corvane::KeySynth::Call call(synth, {});
        for (int i = 0; i < presses; ++i) {
            synth.keybdEvent('A', 0, 0);
            synth.keybdEvent('A', 0, corvane::KeySynth::KEYUP);
        }
    }
    synth.flush();
    return 0;
}
