#pragma once
// The shape the detached copies of main-window panels share (the debugger window F_DEBUG, the
// data-filtering window F_DATA_FILTERING): a tool window the main panel repeats its changes into,
// with its on-top toggle, a minimum outer size that its resize holds, the bottom panel PIC_FR
// kept along the bottom edge, and one unload however it is reached (close box or destruction).
#include "tools/PanelMirror.h"
#include "tools/ToolWindow.h"

#include <functional>

namespace corvane {

class DetachedPanel : public ToolWindow, public PanelMirror {
    Q_OBJECT
public:
    DetachedPanel(const std::string& formName, int minWidth, int minHeight, QWidget* parent);

    bool loaded() const { return m_loaded; }

    // PanelMirror
    void showOnTop() override;
    ControlSet& controls() override { return ToolWindow::controls(); }
    void setEnabled(bool enabled) override { QWidget::setEnabled(enabled); }
    void setFocus(const std::string& control) override;

protected:
    // After the design table is built: the on-top toggle starts on top (Tag "0") showing its
    // face, the two face pictures stay hidden, and the window takes its minimum and design sizes.
    void finishDesign(const std::string& toggle, int widthTwips, int heightTwips);
    // The first steps of every resize: the outer size raised to the minimum in the dimension
    // that was too small, then PIC_FR along the bottom edge at the full width. w and h receive
    // the size the rest of the resize lays out in.
    void holdMinimumAndBottomPanel(int& w, int& h);
    // A click of the named button runs fn.
    void onClicked(const char* name, std::function<void()> fn);
    // The load marks the window open; the unload's own steps run only when this says it was.
    void markLoaded() { m_loaded = true; }
    bool takeLoaded();
    // Runs a forwarder of the main window; an empty one does nothing.
    static void run(const std::function<void()>& fn) {
        if (fn)
            fn();
    }

private:
    int m_minWidth;
    int m_minHeight;
    bool m_loaded = false;
};

} // namespace corvane
