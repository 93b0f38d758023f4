#pragma once
// F_BUTTONS_CTRL, "All Buttons control": the list of the whole set (a checked entry is shown
// while editing), and the set-wide changes for the checked buttons, each sent as a command over
// the buttons' channel: colour, font, transparency, title condition, nudges, edit panels and
// numbers; add, delete, save, export, import, view all / hide all, Run. Closing it hides it.
// Its controls are the set's editor controls (ButtonSet::editor()).
#include <QWidget>
#include <functional>
#include <string>

class QListWidget;
class QPushButton;

namespace corvane {

class ButtonSet;
class ControlSet;

class ButtonSetEditor : public QWidget {
    Q_OBJECT
public:
    explicit ButtonSetEditor(ButtonSet& set);

    void B_ADD_Click();
    void B_DELETE_Click();
    void SW_VIEW_CFG_Click();
    void SW_VIEW_NO_Click();
    void B_WIN_TITLE_Click();
    void B_VISIBLE_ONLY_IF_Click();
    void B_IMPORT_Click();
    void B_EXPORT_Click();
    void B_COLOR_Click();
    void B_TRANSPARENT_Click();
    void B_FONT_Click();
    void B_SAVE_CFG_Click();
    void B_VIEW_ALL_Click(int index);
    void B_RUN_Click();
    void B_POS_H_Click(int index);
    void B_POS_V_Click(int index);
    void SCRL_POS_SPEED_Change();
    void B_HLP_POS_Click();
    void LST_BUTTONS_Click();
    // The pointer moving over the list: the window above every other window again (topmost,
    // shown, its place and size unchanged), as another topmost window may have covered it.
    void LST_BUTTONS_MouseMove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void build();
    void buildList();
    // The frame "Buttons Positions": the H: and V: nudges, the speed bar with its gauge and help.
    void buildPositions();
    QPushButton* addButton(const char* name, int index, int x, int y, int w, std::function<void()> handler);
    void addCheck(const char* name, int x, int y, int w);
    void showList();
    void showAgain();
    // A fixed tool window: a title bar that moves it and a close button that hides it, no
    // border handles, no minimize or maximize button.
    void setFrame();

    ButtonSet& m_set;
    ControlSet& m_controls;
    QListWidget* m_list = nullptr;
    bool m_showingList = false;
    uint32_t m_lastColour = 0; // the colour dialog starts from its previous answer
};

} // namespace corvane
