// The key synthesis against a real X server when the layout group changes in the middle of a line
// (a layout toggle key: XkbLockGroup, the group changes and the keymap does not). The till (an Xlib
// program, which reads each key by the group the server gave it) switches the group itself right
// after its k-th character, and the typing waits until the server has the new group before it goes
// on (an exact barrier: the switch falls inside the line every time). Keys named for the window go
// out in batches checked under a server grab; the first batch after the switch hears it, reads the
// group and looks its key up afresh: the rest of the line comes out as the new group has the keys
// ("y" and "z" trade places from us to de), with and without a delay between the keys.
#include "platform/x11/X11KeySynth.h"
#include "tests/e2e/KeySynthFixture.h"
#include "tests/support/TargetProcess.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
// X11 last: its macros clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

using namespace corvane;
using namespace corvane::test;

namespace {

int activeGroup() {
    Connection c;
    XkbStateRec state{};
    XkbGetState(c.get(), XkbUseCoreKbd, &state);
    return state.group;
}

void lockGroup(int group) {
    Connection c;
    XkbLockGroup(c.get(), XkbUseCoreKbd, static_cast<unsigned>(group));
    XSync(c.get(), False);
}

} // namespace

TEST_F(KeySynthX, AGroupSwitchInsideALineIsHeardAtTheNextBatch) {
    struct Case {
        const char* name;
        bool delay; // each key its own batch, a pause after it (as INP_CHAR_DELAY 0.01)
    };
    const Case cases[] = {{"no delay between keys", false}, {"a delay between keys", true}};
    const std::string before = "zyzyzyzyzy", after = "yzayzbyzc-yzyzyzyzyz";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLayout("us,de");
        lockGroup(0);
        ASSERT_EQ(activeGroup(), 0);
        TargetProcess till(
            kTarget, QStringLiteral("Group Till"),
            {QStringLiteral("--xlib"), QStringLiteral("--switch-group-after"), QString::number(before.size())});
        const unsigned long window = till.waitReady();
        ASSERT_NE(window, 0u);
        X11KeySynth synth;
        const auto type = [&](const std::string& text) {
            for (char ch : text) {
                synth.characterEvent(static_cast<unsigned char>(ch), 0);
                synth.characterEvent(static_cast<unsigned char>(ch), KeySynth::KEYUP);
                if (c.delay) {
                    synth.sendPending();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        };
        synth.keysOnlyInto(window);
        synth.beginCall({});
        type(before);
        // The batch ends (as at the pace's check or a pause): the till reads its keys and switches.
        synth.sendPending();
        ASSERT_TRUE(waitUntil([] { return activeGroup() == 1; }, 30000)) << till.text().toStdString();
        type(after);
        synth.endCall();
        synth.keysOnlyInto(0);
        const QString expected = QString::fromStdString(before + after);
        EXPECT_EQ(till.waitForText(expected).toStdString(), expected.toStdString());
    }
}
