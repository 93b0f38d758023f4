#pragma once
// The face of a button window: paints the back colour, the picture (the pressed picture while
// held down) and the caption, and reports presses, releases and clicks to its window. A
// disabled face (its text is running) refuses new presses but still reports the release of a
// press it took.
#include <QWidget>

namespace corvane {

class ButtonWindow;
class Control;

class ButtonFace : public QWidget {
public:
    ButtonFace(ButtonWindow& window, Control& model);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Buttons as the face's events report them: 1 left, 2 right, 4 middle, else 0.
    static int buttonCode(Qt::MouseButton b);
    ButtonWindow& m_window;
    Control& m_model;
    bool m_held = false;
};

} // namespace corvane
