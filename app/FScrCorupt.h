#pragma once
// The display notice: shown at start-up, on top, when the display does not run at 96 dots per
// inch (the main window's layout is drawn for it). It only informs; "-CORRUPT" suppresses it.
#include <QWidget>

namespace corvane {

class FScrCorupt : public QWidget {
    Q_OBJECT
public:
    explicit FScrCorupt(QWidget* parent = nullptr);
};

} // namespace corvane
