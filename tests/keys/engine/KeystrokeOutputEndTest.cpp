// The program ends while the keyboard queue types a line through the real keystroke engine or key
// sender (on the recording key synthesis): a stop that comes with one of its keys cuts the line,
// told with the keys it sent; a stop in the yield after its last key leaves nothing cut, the line
// is typed (its source told so), and said "sent, not all read" only where its window has not read
// the keys.
#include "keys/KeystrokeOutput.h"
#include "pipeline/keywords/ActionKeywords.h"
#include "platform/EventLoop.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/PipelineFixture.h"
#include "tests/support/RecordingKeySynth.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace corvane;
using namespace corvane::test;

namespace {

using Outcome = KeyboardQueue::LineDone::Outcome;

// Runs a hook at the n-th key down; answers keysRead as told.
class StoppingKeySynth : public RecordingKeySynth {
public:
    int downs = 0;
    int hookAtDown = 0;
    std::function<void()> hook;
    bool read = true;
    void keybdEvent(int vk, int scan, int flags) override {
        RecordingKeySynth::keybdEvent(vk, scan, flags);
        counted(flags);
    }
    void characterEvent(int code, int flags) override {
        RecordingKeySynth::characterEvent(code, flags);
        counted(flags);
    }
    bool keysRead(std::uint64_t, std::chrono::steady_clock::time_point) override { return read; }

private:
    void counted(int flags) {
        if (flags & KEYUP)
            return;
        if (++downs == hookAtDown && hook)
            std::exchange(hook, nullptr)();
    }
};

struct EndScene : PipelineFixture {
    using PipelineFixture::controls;
    using PipelineFixture::debugEntries;
    using PipelineFixture::keyboardQueue;
    using PipelineFixture::run;
    EndScene() {
        registerActionKeywords(keywords);
        clock.setStep(0);
        controls.setValue("SW_OUTPUT", 1, 3);
        controls.get("INP_CHAR_DELAY").setText("0");
        desktop.addWindow(7, "Till");
        desktop.active = 7;
        services.keyboard = &output;
        keyboardQueue.addLineReport([this](const KeyboardQueue::LineDone& done) { reports.push_back(done); });
    }
    void TestBody() override {}
    // The program's end as the loop runs it: no key goes down any more, the queue tells what it drops.
    void end() {
        output.stopTyping();
        keyboardQueue.programEnds();
    }
    std::string outcomes() const {
        std::string out;
        for (const auto& r : reports)
            out += r.from + ":" +
                   (r.outcome == Outcome::Typed     ? "typed"
                    : r.outcome == Outcome::Dropped ? "dropped"
                                                    : "not typed") +
                   "(" + std::to_string(r.typed) + ") ";
        return out;
    }

    StoppingKeySynth synth;
    FakeWindowSystem desktop;
    KeystrokeOutput output{synth, controls, clock, nullptr, &desktop};
    std::vector<KeyboardQueue::LineDone> reports;
};

} // namespace

TEST(KeystrokeOutputEnd, ALineIsCutOnlyWhileItHasKeysLeftToSend) {
    const std::string line = "abcdefghijklm"; // 13 keys
    enum class At { Key, YieldAfterLastKey };
    struct Case {
        const char* name;
        bool engine; // the keystroke engine, else the key sender
        At at;
        int key; // the key down the stop comes with
        bool read;
        std::string outcome;
        std::vector<std::string> told; // "KB dropped:" in the debugger list
    } cases[] = {
        {"engine, first key",
         true,
         At::Key,
         1,
         true,
         "FIL:dropped(1) ",
         {"1 line cut after 1 characters: the program ends"}},
        {"engine, middle",
         true,
         At::Key,
         6,
         true,
         "FIL:dropped(6) ",
         {"1 line cut after 6 characters: the program ends"}},
        {"engine, after the last key", true, At::YieldAfterLastKey, 0, true, "FIL:typed(13) ", {}},
        {"engine, after the last key, not all read",
         true,
         At::YieldAfterLastKey,
         0,
         false,
         "FIL:typed(13) ",
         {"1 line of 13 characters sent, not all read: the program ends"}},
        {"sender, first key",
         false,
         At::Key,
         1,
         true,
         "FIL:dropped(1) ",
         {"1 line cut after 1 characters: the program ends"}},
        {"sender, middle",
         false,
         At::Key,
         6,
         true,
         "FIL:dropped(6) ",
         {"1 line cut after 6 characters: the program ends"}},
        {"sender, after the last key", false, At::YieldAfterLastKey, 0, true, "FIL:typed(13) ", {}},
        {"sender, after the last key, not all read",
         false,
         At::YieldAfterLastKey,
         0,
         false,
         "FIL:typed(13) ",
         {"1 line of 13 characters sent, not all read: the program ends"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndScene t;
        t.controls.setValue("SW_API_KB", c.engine ? 1 : 0);
        t.synth.read = c.read;
        bool ended = false;
        if (c.at == At::Key) {
            // The request to end comes with the key (a signal's flag, read at every key); the
            // loop runs the end once the call is back.
            t.synth.hookAtDown = c.key;
            t.synth.hook = [&t] { t.output.stopTyping(); };
        } else {
            // The first yield once every key of the line is down: the one after its last key.
            setYieldHook([&] {
                if (!ended && t.synth.downs == static_cast<int>(line.size())) {
                    ended = true;
                    t.end();
                }
            });
        }
        t.run(line, "FIL");
        if (c.at == At::Key)
            t.keyboardQueue.programEnds();
        setYieldHook({});
        EXPECT_EQ(t.outcomes(), c.outcome);
        EXPECT_EQ(t.debugEntries("KB dropped:"), c.told);
        if (c.at == At::YieldAfterLastKey) {
            EXPECT_TRUE(ended) << "no yield after the last key";
        }
    }
}
