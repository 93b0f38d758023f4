#pragma once
// F_MAIN, the main window: one widget per control of MainControls, bound to its model. Controls
// are created hidden; the window's panels place and show the ones they lay out.
#include <QWidget>
#include <map>
#include <string>

namespace corvane {

class MainControls;

class FMain : public QWidget {
    Q_OBJECT
public:
    explicit FMain(MainControls& controls, QWidget* parent = nullptr);

    // The widget of a control, or null.
    QWidget* widget(const std::string& name, int index = -1) const;

private:
    MainControls& m_controls;
    std::map<std::string, QWidget*> m_widgets;
};

} // namespace corvane
