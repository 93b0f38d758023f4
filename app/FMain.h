#pragma once
// F_MAIN, the main window: one widget per control of MainControls, bound to its model. Controls
// are created hidden; the window's panels place and show the ones they lay out.
// The window stays on top and keeps out of the task bar (the tray icon stands for it); closing
// it from the window manager hides it instead of ending the program (closeRequested).
#include <QWidget>
#include <map>
#include <string>

namespace corvane {

class MainControls;

class FMain : public QWidget {
    Q_OBJECT
public:
    explicit FMain(MainControls& controls, QWidget* parent = nullptr);

    // The window's width in twips (fixed), and its height, which the lock sets (twips).
    static constexpr int kWidthTwips = 11655;
    // The top band (1200 twips, the locked window) and Save below it (the diagram's top, 660,
    // plus Save's bottom in it, 630): what windows opened beside the window keep clear of.
    static constexpr int kKeepClearTwips = 660 + 630;
    static constexpr int kTwipsPerPixel = 15;
    void setHeightTwips(int twips);

    // The widget of a control, or null.
    QWidget* widget(const std::string& name, int index = -1) const;

signals:
    void shown();          // each time the window is shown
    void closeRequested(); // the window manager's close: the window stays as it is
    void doubleClicked();  // Form_DblClick
    void gotFocus();       // Form_GotFocus

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    MainControls& m_controls;
    std::map<std::string, QWidget*> m_widgets;
};

} // namespace corvane
