#pragma once
// The received-line pipeline wired to fakes: F_MAIN's controls with their design values, the
// program state, a fake clock (moving 10 ms per read, so the target-window wait ends), the real
// debug log, scripted dialogs, recording channels and keyboard, a fake desktop and a temporary
// drive. run() hands a line to GEST_RX_DATA and returns what reached the output router.
#include "app/MainControls.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/KeywordRegistry.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/RxCallState.h"
#include "platform/Drive.h"
#include "platform/EventLoop.h"
#include "platform/WindowSystem.h"
#include "tests/support/FakeChannelServices.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingKeyboardOutput.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::test {

// The desktop as the target-window step sees it: the titles that activate, and the titles asked. A
// title found activates window 1, the window the recording keyboard has the focus in by default.
class TargetWindows : public WindowSystem {
public:
    std::vector<std::string> titles;      // windows that exist (exact titles)
    std::vector<std::string> activations; // titles asked for, in order
    WindowId foregroundWindow() override { return 0; }
    Activation activateByTitle(const std::string& title) override {
        activations.push_back(title);
        const bool found = std::find(titles.begin(), titles.end(), title) != titles.end();
        return Activation{found ? WindowId(1) : WindowId(0), found};
    }
    std::string windowTitle(WindowId) override { return {}; }
};

// The pipeline with the lines handed to its router recorded.
class RecordingPipeline : public Pipeline {
public:
    using Pipeline::Pipeline;
    struct Routed {
        std::string line;
        std::string idFrom;
    };
    std::vector<Routed> routed;
    void GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom,
                      std::uint64_t keyboardLine = 0) override {
        routed.push_back({line, idFrom});
        Pipeline::GEST_TX_DATA(line, wait, idFrom, keyboardLine);
    }
};

class PipelineFixture : public ::testing::Test {
protected:
    PipelineFixture() {
        clock.setStep(0.01);
        services.main = &controls;
        services.state = &state;
        services.clock = &clock;
        services.debug = &debug;
        services.dialogs = &dialogs;
        services.drive = &drive;
        services.channels = &channels;
        services.keyboard = &keyboard;
        services.keyboardQueue = &keyboardQueue;
        services.windows = &windows;
        services.receiver = &pipeline;
    }
    ~PipelineFixture() override { setYieldHook({}); }

    // Runs the line through GEST_RX_DATA as plain text of the given origin (outside by default,
    // as a channel delivers it); returns the line the router got, empty when none.
    std::string run(std::string line, std::string source = "ALL", Origin origin = Origin::Outside) {
        Line cells(line, origin);
        return runLine(cells, source);
    }
    std::string runConfig(std::string line, std::string source = "ALL") {
        return run(std::move(line), std::move(source), Origin::Config);
    }
    std::string runLine(Line& cells, const std::string& source) {
        const size_t before = pipeline.routed.size();
        pipeline.GEST_RX_DATA(cells, source);
        return pipeline.routed.size() > before ? pipeline.routed.back().line : std::string();
    }
    bool routed() const { return !pipeline.routed.empty(); }

    // Rules and removal list of the search-and-replace panel.
    void addRule(const std::string& pattern, const std::string& replacement) {
        controls.get("LST_TOUCHES", 0).addItem(pattern);
        controls.get("LST_TOUCHES", 1).addItem(replacement);
    }
    // A keyword for the test: its body gets the call.
    void addKeyword(std::string token, KeywordBody body, KeywordClass cls = KeywordClass::Open) {
        keywords.add(std::move(token), cls, std::move(body));
    }

    // The debug list's entries (LST_DEBUG), and those with a label, without the date stamp.
    const std::vector<std::string>& debugList() const { return controls.get("LST_DEBUG").items(); }
    std::vector<std::string> debugEntries(const std::string& label) const {
        std::vector<std::string> out;
        for (const std::string& e : debugList())
            if (e.starts_with(label)) {
                const size_t end = e.find(" = DEC:") != std::string::npos ? e.find(" = DEC:") : e.find(" = HEX:");
                out.push_back(e.substr(label.size(), end - label.size()));
            }
        return out;
    }

    TempDrive tempDrive;
    MainControls controls;
    ProgramState state;
    FakeClock clock;
    DebugLog debug{controls, state, clock};
    ScriptedDialogs dialogs;
    Drive drive{tempDrive.root()};
    FakeChannelServices channels;
    RecordingKeyboardOutput keyboard;
    TargetWindows windows;
    PipelineServices services;
    KeyboardQueue keyboardQueue{services};
    KeywordRegistry keywords;
    RecordingPipeline pipeline{services, keywords};
};

} // namespace corvane::test
