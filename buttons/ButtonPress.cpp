#include "buttons/ButtonPress.h"

#include "pipeline/ProgramState.h"
#include "buttons/ButtonContext.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Pause.h"
#include "platform/ControlSet.h"
#include "platform/EventLoop.h"
#include "platform/WindowSystem.h"

namespace corvane {

bool configurationMode(const ControlSet& main) {
    const Control* pass = main.find("INP_PASS");
    return pass && pass->backColor() == kUnlockedColour;
}

void P_ACTION_BCLICK(const ButtonContext& context, std::string text, Control* face,
                     const std::function<std::string()>& textAtRun) {
    Control* tracker = context.main.find("TIM_LST_WIN");
    if (tracker)
        tracker->setInterval(0);
    std::weak_ptr<void> faceAlive;
    if (face) {
        faceAlive = face->lifetime();
        face->setEnabled(false);
    }
    if (text.find("{INPUT_BOX[") == std::string::npos) {
        if (context.windows && context.state.LAST_TARGET_HWND != 0)
            context.windows->activate(context.state.LAST_TARGET_HWND);
        yieldToEventLoop();
        PAUSE(context.clock, 0.01);
        yieldToEventLoop();
    }
    if (textAtRun)
        text = textAtRun();
    if (context.receiver)
        context.receiver->GEST_RX_DATA(text, "BUT");
    if (face && !faceAlive.expired())
        face->setEnabled(true);
    if (tracker)
        tracker->setInterval(1);
}

} // namespace corvane
