#pragma once
// The mouse position window: a small always-on-top tool window that shows where the pointer is,
// on the screen and relative to the last target window, in the twips of the mouse commands
// (pixels x 15). Opened by the service word TWIRL in the password box.
#include "platform/controls/ControlSet.h"

#include <QWidget>
#include <memory>

namespace corvane {

class ControlTimer;
class Mouse;
class OwnWindows;
struct ProgramState;

class MousePositionWindow : public QWidget {
    Q_OBJECT
public:
    // Fixed size in twips.
    static constexpr int WIDTH_TWIPS = 2040;
    static constexpr int HEIGHT_TWIPS = 1095;

    MousePositionWindow(Mouse& mouse, const ProgramState& state, OwnWindows& own, QWidget* parent = nullptr);
    ~MousePositionWindow() override;

    // AFF_POS_SCR(0..1), AFF_POS_WIN(0..1) and TIM_MOUSE_POS.
    ControlSet& controls() { return m_controls; }
    // Shows the window (again, when it was closed) above all others.
    void showOnTop();

    void TIM_MOUSE_POS_Timer();

private:
    Mouse& m_mouse;
    const ProgramState& m_state;
    ControlSet m_controls;
    std::unique_ptr<ControlTimer> m_timer;
};

} // namespace corvane
