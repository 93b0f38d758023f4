#pragma once
// The keyboard window on the screen: one widget that draws the background picture, the keys
// (fill, border, word-wrapped text), the number tags and the configuration marks of its model,
// and hands the pointer to the model: a press on a number tag or a key goes to that tag or key
// (the key receives its button-up too), a press elsewhere to the window's surface, which then
// receives every move until the button comes up.
//
// In use mode the window takes no focus (an on-screen keyboard leaves the target focused) and
// has a fixed frame; in configuration mode it has a sizable tool frame. It is never closed by
// the user and stays off the task bar.
#include "kbwindow/KeyboardWindow.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace corvane {

class ControlTimer;
class WindowSystem;

class KeyboardWidget : public QWidget {
    Q_OBJECT
public:
    // Owns the model; windows may be null (no desktop).
    KeyboardWidget(std::unique_ptr<KeyboardWindow> model, WindowSystem* windows);
    ~KeyboardWidget() override;

    KeyboardWindow& model() { return *m_model; }
    // Shown (made topmost first when asked), place and size kept.
    void showOnTop(bool topmost);
    // Until releaseShow(), what would show the window only notes it; releaseShow() then shows it
    // once, with the frame, place and stacking it has by then. (Hiding and showing a window again
    // while the window manager is still taking it on can leave it unmapped.)
    void holdShow() { m_showHeld = true; }
    void releaseShow();
    // What lies under a point of the client area (pixels): a number tag, a key or the surface.
    struct Hit {
        enum Kind { Surface, Key, Tag } kind = Surface;
        int index = -1;
    };
    Hit hitAt(QPoint p) const;
    // A key's rectangle in pixels.
    QRect keyRect(int n) const;
    QRect tagRect(int n) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyMode();
    static Qt::WindowFlags modeFlags(bool configuration);
    void prepareFrame();
    bool frameSizable() const;
    void applyPlace();
    void reportPlace();
    void setTopmost(bool on);

    std::unique_ptr<KeyboardWindow> m_model;
    WindowSystem* m_windows;
    std::unique_ptr<ControlTimer> m_timer1;
    std::unique_ptr<ControlTimer> m_marksTimer;
    bool m_topmost = true;
    bool m_showHeld = false;
    bool m_showWanted = false; // shown at releaseShow()
    bool m_applying = false;
    bool m_configFrame = true;
    bool m_placedOnce = false;
    // A layout never saved: where the program last put its window, and whether the user has
    // moved it from there since (then it keeps the user's place).
    std::optional<QPoint> m_programPlace;
    bool m_movedByUser = false;
    Hit m_pressed;        // where the button went down
    int m_downButton = 0; // the button that went down there
};

} // namespace corvane
