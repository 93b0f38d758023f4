#include "buttons/ButtonPress.h"

#include "buttons/ButtonContext.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Pause.h"
#include "pipeline/ProgramState.h"
#include "platform/EventLoop.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlSet.h"

#include <deque>

namespace corvane {

namespace {

// Presses run one at a time, in the order they came: a press that comes while another one's run
// yields (on a busy machine the user's next click is often already queued) waits for it, so
// "1", "2", "3" clicked on the keyboard window are typed in that order.
struct Presses {
    std::deque<std::function<void()>> waiting;
    bool running = false;
};

Presses& presses() {
    static Presses p;
    return p;
}

void runPresses() {
    Presses& p = presses();
    if (p.running)
        return; // the run under way takes the next one when it ends
    struct Running {
        explicit Running(bool& flag) : m_flag(flag) { m_flag = true; }
        ~Running() { m_flag = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        bool& m_flag;
    } running(p.running);
    while (!p.waiting.empty()) {
        std::function<void()> run = std::move(p.waiting.front());
        p.waiting.pop_front();
        run();
    }
}

} // namespace

bool configurationMode(const ControlSet& main) {
    const Control* pass = main.find("INP_PASS");
    return pass && pass->backColor() == kUnlockedColour;
}

void P_ACTION_BCLICK(const ButtonContext& context, std::string text, Control* face, PressRun run) {
    Control* tracker = context.main.find("TIM_LST_WIN");
    std::weak_ptr<void> trackerAlive;
    if (tracker) {
        trackerAlive = tracker->lifetime();
        tracker->setInterval(0);
    }
    std::weak_ptr<void> faceAlive;
    if (face) {
        faceAlive = face->lifetime();
        face->setEnabled(false);
    }
    // The rest yields (the target's wait, the command itself): it runs from the event loop, never
    // inside the press or click that asked for it.
    presses().waiting.push_back([context, text = std::move(text), face, faceAlive = std::move(faceAlive), tracker,
                                 trackerAlive = std::move(trackerAlive), run = std::move(run)]() mutable {
        const bool wanted = !run.wanted || run.wanted();
        if (wanted && text.find("{INPUT_BOX[") == std::string::npos) {
            if (context.windows && context.state.LAST_TARGET_HWND != 0)
                context.windows->activate(context.state.LAST_TARGET_HWND);
            yieldToEventLoop();
            PAUSE(context.clock, 0.01);
            yieldToEventLoop();
        }
        if (wanted && run.textAtRun)
            text = run.textAtRun();
        if (wanted && context.receiver)
            context.receiver->GEST_RX_DATA(text, "BUT");
        if (face && !faceAlive.expired())
            face->setEnabled(true);
        if (tracker && !trackerAlive.expired())
            tracker->setInterval(1);
        if (wanted && run.done)
            run.done();
    });
    runFromLoop(nullptr, runPresses);
}

bool pressesWaiting() {
    return !presses().waiting.empty() || presses().running;
}

} // namespace corvane
