#pragma once
// The first-run steps FR_STEP: a panel over the diagram that tells the five steps of a first
// configuration, with a button that opens the documentation. The start-up shows it when the
// instance has no configuration yet, the help button at every click; only its two closers
// hide it.
#include <QObject>
#include <functional>

namespace corvane {

class FMain;
class MainControls;

class FirstRun : public QObject {
    Q_OBJECT
public:
    // openManual opens the manual link (LNK_MANUAL).
    FirstRun(MainControls& controls, std::function<void()> openManual, QObject* parent = nullptr);

    static void applyDesignPlaces(MainControls& controls);
    // Lays the panel out on the main window and wires its closers and its button.
    void attach(FMain& window);

    void B_STEP_CLOSE_Click();
    void B_STEP_CLOSE2_Click() { B_STEP_CLOSE_Click(); }
    void Command3_Click();

private:
    MainControls& m_controls;
    std::function<void()> m_openManual;
};

} // namespace corvane
