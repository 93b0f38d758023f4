#pragma once
// The questionnaire window F_TELNET_QST: a view of TelnetQuestionnaire's controls (the 15
// question rows, the record options and B_INIT_TERM). Created once, at the first configuration
// load; closing it only hides it.
#include <QWidget>

namespace corvane {

class OwnWindows;
class TelnetQuestionnaire;

class TelnetQuestionsWindow : public QWidget {
public:
    TelnetQuestionsWindow(TelnetQuestionnaire& questionnaire, OwnWindows* own, QWidget* parent = nullptr);
    ~TelnetQuestionsWindow() override;

    // B_Telnet_Qst: shown without blocking and kept on top, neither moved nor sized.
    void showOnTop();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace corvane
