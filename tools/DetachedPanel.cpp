/*
 * Base of the detached windows: a top-level ToolWindow that holds a minimum size in twips, keeps
 * the bottom panel PIC_FR across the window's foot, connects button clicks and tracks whether the
 * window is loaded so its unload acts once. Subclasses call finishDesign at the end of
 * construction and holdMinimumAndBottomPanel at the start of Form_Resize; showOnTop places a
 * window beside the main window the first time it is shown.
 */
#include "tools/DetachedPanel.h"

#include "platform/qt/ScreenFit.h"

#include <QAbstractButton>
#include <algorithm>

namespace corvane {

DetachedPanel::DetachedPanel(const std::string& formName, int minWidth, int minHeight, QWidget* parent)
    : ToolWindow(formName, Qt::Window, parent), m_minWidth(minWidth), m_minHeight(minHeight) {}

void DetachedPanel::finishDesign(const std::string& toggle, int widthTwips, int heightTwips) {
    ControlSet& c = controls();
    c.get(toggle).setTag("0");
    c.get("PIC_TOP").setVisible(false);
    c.get("PIC_BACK").setVisible(false);
    showToggleFace(toggle);
    // The minimum in twips is turned into pixels with kTwipsPerPixel.
    setMinimumSize(m_minWidth / kTwipsPerPixel, m_minHeight / kTwipsPerPixel);
    setSizeTwips(widthTwips, heightTwips);
}

void DetachedPanel::holdMinimumAndBottomPanel(int& w, int& h) {
    w = widthTwips();
    h = heightTwips();
    // A window smaller than the minimum in either direction is resized to it before the layout
    // uses w and h.
    if (w < m_minWidth || h < m_minHeight) {
        w = std::max(w, m_minWidth);
        h = std::max(h, m_minHeight);
        setSizeTwips(w, h);
    }
    Control& panel = controls().get("PIC_FR");
    // The panel keeps its height and spans the width: with h 8220 and a panel 1005 high it starts
    // at 7215.
    panel.setGeometry(0, h - panel.height(), w, panel.height());
}

void DetachedPanel::onClicked(const char* name, std::function<void()> fn) {
    // A control that is not a button is skipped without a connection.
    if (auto* b = qobject_cast<QAbstractButton*>(widget(name)))
        connect(b, &QAbstractButton::clicked, this, std::move(fn));
}

bool DetachedPanel::takeLoaded() {
    // Reports the loaded flag and clears it, so only the first caller after a load gets true.
    const bool was = m_loaded;
    m_loaded = false;
    return was;
}

void DetachedPanel::showOnTop() {
    // Opened from the main window's panel: clear of the main window where the screen has room,
    // and whole on a small screen.
    if (!isVisible())
        placeFirstOpening(*this, {programMainWindow()});
    show();
    raise();
    setTopmost(true, true);
}

void DetachedPanel::setFocus(const std::string& control) {
    if (QWidget* w = widget(control))
        w->setFocus();
}

} // namespace corvane
