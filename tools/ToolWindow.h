#pragma once
// The shape every auxiliary window shares: its controls as a model (ControlSet) made from one
// design table, a widget bound to each control and placed in twips inside the window or a
// frame of it, the window's own size in twips, its topmost state, and the close box reported
// as the window's unload.
#include "platform/controls/Control.h"
#include "platform/controls/ControlSet.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>
#include <span>
#include <string>

namespace corvane {

class WindowSystem;

// One control of a window's design table: name and index, kind, design text (caption), place
// in twips inside its parent ("" = the window, else the control of that name), tool tip.
struct ToolControl {
    const char* name;
    int index;
    Control::Kind kind;
    const char* text;
    int left, top, width, height;
    const char* toolTip = "";
    const char* parent = "";
    bool multiLine = false; // text boxes: several lines (with scroll bars)
};

inline constexpr int kTwipsPerPixel = 15;

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    ToolWindow(const std::string& formName, Qt::WindowFlags flags, QWidget* parent = nullptr);
    ~ToolWindow() override;

    ControlSet& controls() { return m_controls; }
    const ControlSet& controls() const { return m_controls; }
    QWidget* widget(const std::string& name, int index = -1) const;

    // The window manager's "always on top" (null: the window's own flag only).
    void setWindowSystem(WindowSystem* windows) { m_windows = windows; }
    // SetWindowPos with HWND_TOPMOST or HWND_NOTOPMOST; "show" shows the window too.
    void setTopmost(bool on, bool show = false);
    bool topmost() const { return m_topmost; }
    // The on-top toggle of the detached panels: its Tag is the state ("0" on top, "1" not on
    // top) and its face the caption of PIC_TOP or PIC_BACK. A press switches the state.
    void topmostToggleClick(const std::string& toggle);
    void showToggleFace(const std::string& toggle);
    // The face the toggle shows: "PIC_TOP" or "PIC_BACK".
    std::string toggleFace(const std::string& toggle) const;

    // The window's size and place in twips (its outer size: what the user drags).
    int widthTwips() const { return m_widthTwips; }
    int heightTwips() const { return m_heightTwips; }
    int leftTwips() const { return m_leftTwips; }
    int topTwips() const { return m_topTwips; }
    void setSizeTwips(int width, int height);
    void moveTwips(int left, int top);

signals:
    // The close box: the window is to be unloaded.
    void closed();

protected:
    // Creates the controls of the table and their widgets.
    void build(std::span<const ToolControl> table);
    // The sign a picture control shows in place of its picture (a label's text or a button's
    // caption); the model's caption stays as it is.
    void showSign(const std::string& name, int index, const QString& sign);
    // The point size that matches the runtime's 8.25-point design font in width (ours is wider).
    void useDesignFont();
    static QPixmap drawToggleFace(bool onTop);
    // Runs after every change of the window's size, with the new size in twips.
    virtual void Form_Resize() {}
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ControlSet m_controls;
    std::map<std::string, QWidget*> m_widgets;
    WindowSystem* m_windows = nullptr;
    bool m_topmost = false;
    int m_leftTwips = 0, m_topTwips = 0, m_widthTwips = 0, m_heightTwips = 0;
    bool m_resizing = false;
};

} // namespace corvane
